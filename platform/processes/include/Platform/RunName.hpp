#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.hpp"
#include "Platform/UniqueFd.hpp"

namespace Platform {

/// What can be told of a run (or any holder of a held file) from another process.
enum class RunState {
    /// It still runs: its file is held locked.
    running,
    /// It has ended: its file is there and no longer held, or it ran on another boot.
    ended,
    /// Nothing can tell: a name that is not one of ours, a file that is not there (cleared
    /// away under its maker, or in a folder this process does not see as its maker does).
    unknown,
};

/// A file this process made and holds locked (flock) while it runs. The lock is the
/// kernel's, on the file itself: it holds whatever PID, time or mount namespace either
/// side runs in, unlike a pid or a start time, which each namespace counts on its own.
/// Dropping it removes the file; a process that ends otherwise (killed, crashed) leaves
/// it unlocked.
class HeldFile {
public:
    /// Makes a new file in `folder` (made, 0700, if missing), holding `content`, under a
    /// name no other process gets. It is locked before it appears under that name, so
    /// nobody can find it unheld while its maker runs. None when it cannot be made.
    static std::optional<HeldFile> make(const std::filesystem::path& folder, std::string_view content = {});
    HeldFile(HeldFile&&) noexcept = default;
    HeldFile& operator=(HeldFile&&) noexcept;
    ~HeldFile();

    const std::filesystem::path& path() const { return m_path; }
    /// Replaces what the file holds (written in place, read back). False when it failed.
    bool rewrite(std::string_view content);
    /// Lets the file go unlocked and leaves it where it is, for others to find.
    void leave();

private:
    HeldFile(std::filesystem::path path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}
    std::filesystem::path m_path;
    UniqueFd m_fd;
};

/// Whether whoever made `file` (a `HeldFile`) still holds it. A file found unheld is
/// removed when `removeEnded` is set.
RunState holderState(const std::filesystem::path& file, bool removeEnded = false);

/// The name of this run of this process, made on the first call: the boot's id and the
/// path of a file in `folder` that this process holds from then until it ends, and leaves
/// there, unheld, when it ends. What another process may store to say "made by that run",
/// and later ask about with `runState`. Empty when no such file could be made: such a run
/// names nothing.
std::string ownRunName(const std::filesystem::path& folder, const SystemRoots& roots = {});

/// Whether the run named `name` (an `ownRunName` of some process, in any namespace) still
/// runs. A name of another boot has ended; one that is not of this form, or whose file
/// this process cannot find, cannot be told. Removes nothing.
RunState runState(std::string_view name, const SystemRoots& roots = {});

/// Removes the run files in `folder` that are no longer held and that nothing in `named`
/// (the files the stored names point to) still needs to tell their run ended. A held one
/// is never touched.
void clearUnheldRuns(const std::filesystem::path& folder, const std::set<std::filesystem::path>& named);

}  // namespace Platform
