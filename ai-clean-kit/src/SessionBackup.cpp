// Copies the user's session files byte for byte into the backup: handling them is this Kit's job.
#include "AICleanKit/SessionBackup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/OwnProcess.hpp"
#include "Platform/UniqueFd.hpp"
#include "Platform/Xdg.hpp"

namespace AICleanKit {

namespace fs = std::filesystem;

namespace {

/// Copies one regular file without following a link; true when every byte arrived.
bool copyFile(const fs::path& from, const fs::path& to) {
    Platform::UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) return false;
    struct stat info {};
    if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    Platform::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return false;
    ::fchmod(out.get(), 0600);
    std::vector<char> buffer(1 << 16);
    off_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
        copied += n;
    }
    struct stat written {};
    if (::fsync(out.get()) != 0 || ::fstat(out.get(), &written) != 0) return false;
    // A session file still being appended to would otherwise be saved cut short.
    return copied == info.st_size && written.st_size == copied;
}

/// Copies `from` (not following a link at it) to the new path `to`.
bool copyTree(const fs::path& from, const fs::path& to, int depth) {
    if (depth > 64) return false;
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return false;
    if (S_ISREG(info.st_mode)) return copyFile(from, to);
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t n = ::readlink(from.c_str(), target.data(), target.size() - 1);
        if (n < 0) return false;
        return ::symlink(std::string(target.data(), static_cast<std::size_t>(n)).c_str(), to.c_str()) == 0;
    }
    if (!S_ISDIR(info.st_mode)) return true;  // sockets, FIFOs, devices hold no session data
    if (::mkdir(to.c_str(), 0700) != 0) return false;
    const auto names = Platform::listFolderNames(from, Platform::HiddenEntries::include);
    if (!names) return false;
    for (const std::string& name : *names)
        if (!copyTree(from / name, to / name, depth + 1)) return false;
    return true;
}

void removeOwnCopy(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Staging copies are named ".<name>.partial-<pid>". One whose process is gone was cut
// short (killed mid-copy) and will never be finished; one of a live process may be
// another instance's copy in progress and stays.
void removeStaleStaging(const fs::path& folder) {
    std::vector<std::string> stale;
    for (const std::string& name :
         Platform::listFolderNames(folder, Platform::HiddenEntries::include).value_or(std::vector<std::string>{})) {
        const auto mark = name.rfind(".partial-");
        if (name.empty() || name.front() != '.' || mark == std::string::npos) continue;
        const std::string digits = name.substr(mark + 9);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (pid == Platform::ownProcessId() || pid <= 0) continue;
        if (::kill(pid, 0) == 0 || errno == EPERM) continue;
        stale.push_back(name);
    }
    for (const std::string& name : stale) removeOwnCopy(folder / name);
}

}  // namespace

SessionBackup::SessionBackup() : folder(Platform::Xdg::appDataDir() / "AISessionBackups") {}

std::string SessionBackup::timeStamp(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return text;
}

std::optional<fs::path> SessionBackup::backup(const fs::path& item, const std::string& tool) const {
    if (!Platform::Xdg::ensurePrivateDir(folder)) return std::nullopt;
    removeStaleStaging(folder);
    std::string safeTool = tool;
    for (char& c : safeTool)
        if (c == '/') c = '-';
    const std::string base = timeStamp(now()) + "-" + safeTool + "-" + item.filename().string();
    const fs::path staging = folder / ("." + base + ".partial-" + std::to_string(Platform::ownProcessId()));
    removeOwnCopy(staging);
    if (!copyTree(item, staging, 0)) {
        removeOwnCopy(staging);
        return std::nullopt;
    }
    for (int counter = 1; counter <= 1000; ++counter) {
        const fs::path target = folder / (counter == 1 ? base : base + "-" + std::to_string(counter));
        if (Platform::renameWithoutReplacing(staging, target)) {
            (void)Platform::syncFolder(folder);
            return target;
        }
        if (errno != EEXIST) break;
    }
    removeOwnCopy(staging);
    return std::nullopt;
}

}  // namespace AICleanKit
