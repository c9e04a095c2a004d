#pragma once

#include "Platform/UniqueFd.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Platform {

/// Unix stream sockets named by a path, and the lock file that serialises taking one
/// over. Every call is a single system call or a short retry loop around one; none keeps
/// state. Safe from any thread.
namespace LocalSocket {

/// Whether `path` fits a socket address (the kernel's limit is 107 bytes).
bool addressable(const std::filesystem::path& path);

/// An exclusive advisory lock (flock) on `path`, created 0600 when missing and never
/// opened through a symbolic link. Waits while another process holds it; the lock lasts
/// as long as the descriptor stays open. Invalid, with `error` set, when the file
/// cannot be opened.
/// The lock is always on the file the path names when it returns: a lock file removed
/// (removeLockFile) while this call waited is opened and locked again.
UniqueFd lockFile(const std::filesystem::path& path, std::string* error);

/// Removes the lock file at `path` while holding its lock, so that nobody who locks it
/// afterwards shares a lock with someone holding the removed file. Nothing when the file
/// is not there.
void removeLockFile(const std::filesystem::path& path);

enum class ConnectOutcome {
    connected,
    nobodyListens,  // nothing at the path, or a socket left by a process that ended
    noSocket,       // no socket could be created at all
    failed,
};

struct Connection {
    ConnectOutcome outcome = ConnectOutcome::failed;
    UniqueFd fd;        // valid when connected
    std::string error;  // the system's text when not connected
};

/// Connects a blocking stream socket to `path`.
Connection connect(const std::filesystem::path& path);

/// Removes whatever is at `path` and listens there on a non-blocking socket that only
/// the user can reach (created 0600). Invalid, with `error` set, on failure.
UniqueFd listen(const std::filesystem::path& path, int backlog, std::string* error);

struct Accepted {
    UniqueFd fd;  // non-blocking; invalid when no connection is pending
    bool sameUser = false;
};

/// Takes the next pending connection of a listening socket; `sameUser` says whether
/// the kernel's record of the connecting process (SO_PEERCRED) shows this user.
Accepted accept(int listenFd);

/// Sends all of `bytes`; false once the peer has gone. Never raises SIGPIPE.
bool sendAll(int fd, std::string_view bytes);

enum class Received {
    data,
    nothingYet,  // the wait ended or a signal came first; ask again
    closed,      // the peer closed its end
    failed,
};

struct Receipt {
    Received status = Received::failed;
    std::size_t bytes = 0;
};

/// One receive into `buffer`, waiting up to `wait` for bytes to arrive (zero: not at
/// all). Never blocks longer than `wait`.
Receipt receive(int fd, std::span<char> buffer, std::chrono::milliseconds wait);

/// The device and inode of the file at a path.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

/// Removes the socket at `path` only while it is still the file `identity` names, so a
/// socket another process put there meanwhile stays.
void removeIfSame(const std::filesystem::path& path, const FileIdentity& identity);

}  // namespace LocalSocket

}  // namespace Platform
