#include "Platform/RunName.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "Platform/SecureRandom.hpp"

namespace Platform {

namespace {

namespace fs = std::filesystem;

std::string bootId(const SystemRoots& roots) {
    std::ifstream file(roots.proc / "sys/kernel/random/boot_id");
    std::string id;
    std::getline(file, id);
    // A boot id is a UUID: anything else (a fixture's junk, a missing file) names no boot.
    if (id.size() != 36 || id.find(':') != std::string::npos) return {};
    return id;
}

std::optional<std::string> randomName() {
    unsigned char bytes[16];
    if (!fillSecureRandom(bytes, sizeof bytes)) return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string name;
    for (const unsigned char byte : bytes) {
        name += digits[byte >> 4];
        name += digits[byte & 15];
    }
    return name;
}

bool writeAll(int fd, std::string_view content) {
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return false;
    while (!content.empty()) {
        const ssize_t wrote = ::write(fd, content.data(), content.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

bool readsBack(int fd, std::string_view content) {
    std::string back(content.size() + 1, '\0');
    std::size_t got = 0;
    while (got < back.size()) {
        const ssize_t read = ::pread(fd, back.data() + got, back.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return false;
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    return std::string_view(back.data(), got) == content;
}

}  // namespace

std::optional<HeldFile> HeldFile::make(const fs::path& folder, std::string_view content) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error) return std::nullopt;
        ::chmod(folder.c_str(), 0700);
    }
    const auto name = randomName();
    if (!name) return std::nullopt;
    const fs::path final = folder / *name;
    const fs::path making = folder / ('.' + *name);
    UniqueFd fd(::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return std::nullopt;
    // Locked before it has its name: a reader never finds it unheld while its maker runs.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !writeAll(fd.get(), content) || !readsBack(fd.get(), content) ||
        ::rename(making.c_str(), final.c_str()) != 0) {
        ::unlink(making.c_str());
        return std::nullopt;
    }
    return HeldFile(final, std::move(fd));
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        if (m_fd) ::unlink(m_path.c_str());
        m_path = std::move(other.m_path);
        m_fd = std::move(other.m_fd);
    }
    return *this;
}

HeldFile::~HeldFile() {
    // Removed while still held: nobody finds it unheld and takes its maker for ended
    // before it has.
    if (m_fd) ::unlink(m_path.c_str());
}

bool HeldFile::rewrite(std::string_view content) {
    return m_fd && writeAll(m_fd.get(), content) && readsBack(m_fd.get(), content);
}

void HeldFile::leave() { m_fd.reset(); }

RunState holderState(const fs::path& file, bool removeEnded) {
    if (!file.is_absolute()) return RunState::unknown;
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    // A file that is not there proves nothing: it may have been cleared away under a run
    // still running, or lie in a folder of the same name this process does not see (a
    // sandbox's own state folder, another mount namespace).
    if (!fd) return RunState::unknown;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return RunState::unknown;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? RunState::running : RunState::unknown;
    if (removeEnded) ::unlink(file.c_str());
    return RunState::ended;
}

std::string ownRunName(const fs::path& folder, const SystemRoots& roots) {
    // Held until the process ends, and never dropped: at exit the kernel lets go of its lock
    // and the file stays, for the next run to find unheld and know this one ended.
    static const HeldFile* const held = [&folder]() -> const HeldFile* {
        auto made = HeldFile::make(folder);
        return made ? new HeldFile(std::move(*made)) : nullptr;
    }();
    const std::string boot = bootId(roots);
    if (!held || boot.empty()) return {};
    return boot + ':' + held->path().string();
}

void clearUnheldRuns(const fs::path& folder, const std::set<fs::path>& named) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string leaf = it->path().filename().string();
        // Only run files: one still being made starts with a dot and is held anyway.
        if (leaf.size() != 32 || leaf.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        if (named.count(it->path())) continue;
        (void)holderState(it->path(), true);
    }
}

RunState runState(std::string_view name, const SystemRoots& roots) {
    const std::size_t split = name.find(':');
    if (split != 36) return RunState::unknown;
    const std::string boot = bootId(roots);
    if (boot.empty()) return RunState::unknown;
    // No run of an earlier boot still runs, whatever its name says.
    if (name.substr(0, split) != boot) return RunState::ended;
    const fs::path file(std::string(name.substr(split + 1)));
    if (!file.is_absolute() || file.filename().empty() || file.filename().string().front() == '.')
        return RunState::unknown;
    return holderState(file);
}

}  // namespace Platform
