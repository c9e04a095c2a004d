/*
 * Creates, reopens and removes the temporary files the benchmark runs on, and judges the folder
 * that is to hold them. A TestFile owns a descriptor and a path, and its file goes away when the
 * object is destroyed or assigned over. I/O handles come from openForIo, which opens the same file
 * again through that descriptor, uncached where possible. The lock requested at creation marks a
 * file as in use, so the cleanup of leftovers can tell a live run's files from a crashed one's.
 */
#include "TestFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/FileHandles.hpp"
#include "Platform/FileLocks.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/OwnProcess.hpp"
#include "Platform/SecureRandom.hpp"

namespace DiskBenchmarkKit {

namespace {

std::string uuidText() {
    std::array<unsigned char, 16> bytes{};
    (void)Platform::fillSecureRandom(bytes.data(), bytes.size());
    // These two lines set the version and variant bits of a random (version 4) UUID: a byte 0xAB
    // becomes 0x4B, so the third group of the text starts with 4.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The index counts bytes of two digits each, so the dashes land at text positions 8, 13,
        // 18 and 23, the ones isUuidText checks.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

bool isUuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool hasTestFileName(const std::string& name) {
    for (const char* prefix :
         {benchFilePrefix, randomFilePrefix, earlierBenchFilePrefix, earlierRandomFilePrefix}) {
        const std::size_t length = std::strlen(prefix);
        // The rest of the name must be a complete UUID with nothing after it, so a file that
        // merely begins with one of the prefixes is not taken for a leftover.
        if (name.compare(0, length, prefix) == 0 && isUuidText(name.substr(length))) return true;
    }
    return false;
}

}  // namespace

std::optional<TestFile> TestFile::create(const std::string& folder, const char* prefix, std::string* error) {
    const std::string path = folder + "/" + prefix + uuidText();
    // O_EXCL makes the open fail if the name exists in any form, even as a symbolic link, so an
    // existing file is never reused. Mode 0600 limits access to the owner.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error != nullptr) *error = std::strerror(errno);
        return std::nullopt;
    }
    (void)Platform::tryLockExclusively(fd);
    return TestFile(fd, path);
}

TestFile::TestFile(TestFile&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)) {
    // Without this reset, the moved-from object's destructor would unlink and close the file that
    // now belongs to this one.
    other.m_fd = -1;
    other.m_path.clear();
}

TestFile& TestFile::operator=(TestFile&& other) noexcept {
    // The file held so far is removed before the new one is taken over; without this test,
    // self-assignment would delete the very file being kept.
    if (this != &other) {
        remove();
        m_fd = other.m_fd;
        m_path = std::move(other.m_path);
        other.m_fd = -1;
        other.m_path.clear();
    }
    return *this;
}

TestFile::~TestFile() { remove(); }

void TestFile::remove() {
    if (m_fd >= 0) {
        // Unlink only while the name still leads to our file: someone may have
        // replaced it, and theirs is not ours to delete.
        struct stat own {};
        struct stat named {};
        if (!m_path.empty() && ::fstat(m_fd, &own) == 0 && ::lstat(m_path.c_str(), &named) == 0 &&
            own.st_dev == named.st_dev && own.st_ino == named.st_ino) {
            ::unlink(m_path.c_str());
        }
        ::close(m_fd);
    }
    m_fd = -1;
    m_path.clear();
}

IoHandle openForIo(const TestFile& file, bool forWriting, bool wantDirect) {
    if (file.fd() < 0) return {};
    const int access = (forWriting ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
    // A file system in memory may accept an uncached open, but there is no cache to bypass.
    if (Platform::isMemoryFileSystem(file.fd())) wantDirect = false;
    if (wantDirect) {
        const int fd = Platform::reopenUncached(file.fd(), access);
        // The flag tells what was achieved, not what was asked for. A refused uncached open falls
        // through to a cached one marked false.
        if (fd >= 0) return {fd, true};
    }
    // This descriptor may be negative, so callers have to test isOpen() before using the handle.
    const int fd = Platform::reopenThroughDescriptor(file.fd(), access);
    return {fd, false};
}

int removeLeftoverTestFiles(const std::string& folder) {
    // Each file is opened, checked and removed through the folder opened here, never
    // through a path that another folder could take over meanwhile.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return 0;
    int removed = 0;
    for (const std::string& name : Platform::listFolderNames(folder, Platform::HiddenEntries::include)
                                       .value_or(std::vector<std::string>{})) {
        if (!hasTestFileName(name)) continue;
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a pipe with a matching name
        // from hanging the open; the S_ISREG test then discards anything but a regular file.
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        // Device and inode are compared just before the unlink, so a name that has come to mean
        // another file since the open is left alone.
        struct stat named {};
        // A live run holds the lock on its files; a crashed one no longer does.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == Platform::ownEffectiveUserId() && Platform::tryLockExclusively(fd) &&
            ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == info.st_ino &&
            named.st_dev == info.st_dev && ::unlinkat(dirFd, name.c_str(), 0) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}

bool isMemoryFileSystem(const std::string& folder) {
    return Platform::isMemoryFileSystem(std::filesystem::path(folder));
}

std::string defaultBenchmarkFolder() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string candidate = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
    struct stat info {};
    // A folder in memory would measure RAM instead of a disk, so it is passed over just like one
    // that is missing or not a directory.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !isMemoryFileSystem(candidate))
        return candidate;
    return "/var/tmp";
}

std::optional<BaseKit::Sentence> checkTargetFolder(const std::string& folder, std::int64_t bytesNeeded) {
    using BaseKit::Sentence;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return Sentence{BaseKit::RunTimeText::marked("The folder %1 cannot be used: %2"),
                        {folder, std::strerror(errno)}};
    if (!S_ISDIR(info.st_mode))
        return Sentence{BaseKit::RunTimeText::marked("The folder %1 cannot be used: %2"),
                        {folder, std::strerror(ENOTDIR)}};
    // Root passes access(2) on any folder; only creating a file tells for sure.
    std::string error;
    // The probe lives only as long as this if statement; its destructor removes the file before
    // the free space is read.
    if (auto probe = TestFile::create(folder, benchFilePrefix, &error); !probe)
        return Sentence{BaseKit::RunTimeText::marked("The folder %1 cannot be written to: %2"),
                        {folder, error}};
    struct statvfs space {};
    // If the free space cannot be determined, the folder is accepted without this check.
    if (::statvfs(folder.c_str(), &space) == 0) {
        // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks
        // of 4096 bytes are 4,096,000 bytes, shown below as 3 MiB because the shift rounds down.
        const auto available = static_cast<std::int64_t>(space.f_bavail) * static_cast<std::int64_t>(space.f_frsize);
        if (available < bytesNeeded) {
            return Sentence{BaseKit::RunTimeText::marked(
                                "Not enough free space in %1: the test needs %2 MiB, %3 MiB are free"),
                            {folder, std::to_string(bytesNeeded >> 20), std::to_string(available >> 20)}};
        }
    }
    return std::nullopt;
}

}  // namespace DiskBenchmarkKit
