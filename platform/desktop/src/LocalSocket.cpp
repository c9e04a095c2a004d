/*
 * Wraps Unix stream sockets bound to file paths, along with the lock files and file identity
 * checks used around them. A server listens on a path, accepts peers and learns whether each runs
 * as the same user; a client connects and is told whether anybody was listening. Connected sockets
 * then move bytes through sendAll and receive. Failures come back as values rather than
 * exceptions.
 */
#include "Platform/LocalSocket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/FileLocks.hpp"
#include "Platform/PeerCredentials.hpp"

namespace Platform::LocalSocket {

namespace {

// The path must leave room for the closing zero byte that the memset provides: with the 108 bytes
// of Linux's sun_path, 107 characters fit and 108 do not.
bool socketAddress(const std::filesystem::path& path, sockaddr_un& address) {
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size());
    return true;
}

}  // namespace

bool addressable(const std::filesystem::path& path) {
    sockaddr_un address{};
    return socketAddress(path, address);
}

// A valid result is an open descriptor whose file was still the one at the path after the lock
// call. On a mismatch the next round opens the path again, creating the file if it is gone.
UniqueFd lockFile(const std::filesystem::path& path, std::string* error) {
    for (;;) {
        UniqueFd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!lock.valid()) {
            if (error) *error = std::strerror(errno);
            return lock;
        }
        (void)lockExclusively(lock.get());
        // The holder may have removed the file while this call waited: a lock on the
        // removed file excludes nobody who opens the path now.
        struct stat held {};
        struct stat named {};
        if (::fstat(lock.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            return lock;
        }
    }
}

void removeLockFile(const std::filesystem::path& path) {
    struct stat named {};
    // Checked first because lockFile would create a missing file just for it to be removed.
    if (::lstat(path.c_str(), &named) != 0) return;
    UniqueFd lock = lockFile(path, nullptr);
    // Unlinked while the descriptor from lockFile is still open, so a caller waiting there finds
    // the file gone and starts over.
    if (lock.valid()) ::unlink(path.c_str());
}

Connection connect(const std::filesystem::path& path) {
    Connection result;
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        result.error = std::strerror(ENAMETOOLONG);
        return result;
    }
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        result.outcome = ConnectOutcome::noSocket;
        result.error = std::strerror(errno);
        return result;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        result.outcome = ConnectOutcome::connected;
        result.fd = std::move(socket);
        return result;
    }
    const int why = errno;
    // ENOENT means there is no socket file, ECONNREFUSED that one exists but has no listener.
    result.outcome = why == ECONNREFUSED || why == ENOENT ? ConnectOutcome::nobodyListens : ConnectOutcome::failed;
    result.error = std::strerror(why);
    return result;
}

// Whatever is at the path is unlinked, since bind refuses an existing name, so the caller must
// know beforehand that no live server uses it.
UniqueFd listen(const std::filesystem::path& path, int backlog, std::string* error) {
    sockaddr_un address{};
    if (!socketAddress(path, address)) {
        if (error) *error = std::strerror(ENAMETOOLONG);
        return {};
    }
    ::unlink(path.c_str());
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // The umask, not a chmod after bind, so the socket is never reachable by others.
    const mode_t oldMask = ::umask(0077);
    // The umask belongs to the whole process, so it is narrowed for the bind alone and restored
    // before any return.
    const bool bound =
        listener.valid() && ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(listener.get(), backlog) != 0) {
        if (error) *error = std::strerror(errno);
        return {};
    }
    return listener;
}

Accepted accept(int listenFd) {
    Accepted result;
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0) return result;
        result.fd.reset(fd);
        break;
    }
    const auto peer = peerCredentials(result.fd.get());
    // Unreadable credentials count as another user. The connection is handed over either way, and
    // the caller has to look at this flag.
    result.sameUser = peer && peer->uid == ::getuid();
    return result;
}

// A send may take only part of the bytes, so the rest is offered again. False can follow a partial
// send, also when the buffer of a non-blocking socket is full.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The buffer must not be empty, because a recv of zero bytes is reported as closed. A wait of zero
// or less skips the poll and takes only what is already there.
Receipt receive(int fd, std::span<char> buffer, std::chrono::milliseconds wait) {
    if (wait.count() > 0) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
        if (ready == 0 || (ready < 0 && errno == EINTR)) return {Received::nothingYet, 0};
        if (ready < 0) return {Received::failed, 0};
    }
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) return {Received::data, static_cast<std::size_t>(n)};
    if (n == 0) return {Received::closed, 0};
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return {Received::nothingYet, 0};
    return {Received::failed, 0};
}

std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

void removeIfSame(const std::filesystem::path& path, const FileIdentity& identity) {
    // A path that no longer exists has no identity and so never equals the given one; a different
    // file now at the path is left alone too.
    if (identityOf(path) == identity) ::unlink(path.c_str());
}

}  // namespace Platform::LocalSocket
