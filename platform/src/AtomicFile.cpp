#include "Platform/AtomicFile.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace Platform {

namespace {

std::string failure(const char* action, const std::filesystem::path& path, int error) {
    return std::string("Could not ") + action + " " + path.string() + ": " +
           std::system_category().message(error);
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                               mode_t mode) {
    if (!path.has_filename()) return failure("write", path, EISDIR);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

    // The temporary file must live in the same folder: rename is only atomic
    // within one file system. The leading dot keeps it out of casual listings.
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return failure("create a temporary file for", path, errno);

    auto abandon = [&](const char* action) {
        int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(pattern.c_str());
        return failure(action, path, error);
    };

    if (!writeAll(fd, contents)) return abandon("write");
    // fchmod is not subject to the umask, so the file gets exactly `mode`.
    if (::fchmod(fd, mode) != 0) return abandon("set the permissions of");
    if (::fsync(fd) != 0) return abandon("flush");
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon("close");
    if (::rename(pattern.c_str(), path.c_str()) != 0) return abandon("replace");

    // Without syncing the folder the rename itself may be lost in a crash, leaving
    // the old content; some file systems refuse to sync folders, which is harmless.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        int rc = ::fsync(dirFd);
        int error = errno;
        ::close(dirFd);
        if (rc != 0 && error != EINVAL && error != ENOTSUP) return failure("flush the folder of", path, error);
    }
    return std::nullopt;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string contents;
    char buffer[65536];
    // Read to the end rather than trusting st_size: files in /proc and /sys report 0.
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

}  // namespace Platform
