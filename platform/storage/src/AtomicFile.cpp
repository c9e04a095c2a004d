#include "Platform/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace Platform {

namespace {

// `what` is a marked template: %1 the path, %2 the system's message.
BaseKit::Sentence failure(const char* what, const std::filesystem::path& path, int error) {
    return {what, {path.string(), std::system_category().message(error)}};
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

std::optional<BaseKit::Sentence> writeFileAtomically(const std::filesystem::path& path,
                                                     std::string_view contents, mode_t mode) {
    if (!path.has_filename())
        return failure(BaseKit::RunTimeText::marked("Could not write %1: %2"), path, EISDIR);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

    // The temporary file must live in the same folder: rename is only atomic
    // within one file system. The leading dot keeps it out of casual listings.
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return failure(BaseKit::RunTimeText::marked("Could not create a temporary file for %1: %2"), path,
                       errno);

    auto abandon = [&](const char* action) {
        int error = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(pattern.c_str());
        return failure(action, path, error);
    };

    if (!writeAll(fd, contents)) return abandon(BaseKit::RunTimeText::marked("Could not write %1: %2"));
    // fchmod is not subject to the umask, so the file gets exactly `mode`.
    if (::fchmod(fd, mode) != 0)
        return abandon(BaseKit::RunTimeText::marked("Could not set the permissions of %1: %2"));
    if (::fsync(fd) != 0) return abandon(BaseKit::RunTimeText::marked("Could not flush %1: %2"));
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return abandon(BaseKit::RunTimeText::marked("Could not close %1: %2"));
    if (::rename(pattern.c_str(), path.c_str()) != 0)
        return abandon(BaseKit::RunTimeText::marked("Could not replace %1: %2"));

    // Without syncing the folder the rename itself may be lost in a crash, leaving
    // the old content; some file systems refuse to sync folders, which is harmless.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        int error = syncFolder(dirFd);
        ::close(dirFd);
        if (error != 0)
            return failure(BaseKit::RunTimeText::marked("Could not flush the folder of %1: %2"), path, error);
    }
    return std::nullopt;
}

int syncFolder(int folderFd) {
    if (::fsync(folderFd) == 0) return 0;
    const int error = errno;
    return error == EINVAL || error == ENOTSUP ? 0 : error;
}

int syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = syncFolder(fd);
    ::close(fd);
    return error;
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

bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace Platform
