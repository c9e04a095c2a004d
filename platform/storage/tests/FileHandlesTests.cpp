// Reopens files through their descriptors and asks the file system's kind, as the disk test does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "Platform/AtomicFile.hpp"
#include "Platform/FileHandles.hpp"
#include "Platform/PathAt.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;

std::string systemFileSystemType(const fs::path& path) {
    const std::string command = "stat -f -c %T '" + path.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return {};
    std::array<char, 128> buffer{};
    std::string out;
    while (std::fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(FileHandles, ReopenFollowsTheOpenFileNotItsName) {
    PlatformTest::TempDir dir;
    const fs::path path = dir.path() / "data";
    std::ofstream(path) << "ours";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Someone puts another file in its place: the reopened handle still reads ours.
    fs::remove(path);
    std::ofstream(path) << "theirs";
    const int again = Platform::reopenThroughDescriptor(fd, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(again, 0);
    std::array<char, 16> text{};
    ASSERT_EQ(::pread(again, text.data(), text.size(), 0), 4);
    EXPECT_EQ(std::string(text.data(), 4), "ours");
    ::close(again);
    ::close(fd);
    EXPECT_EQ(Platform::reopenThroughDescriptor(-1, O_RDONLY), -1);
}

TEST(FileHandles, TheCurrentNameFollowsTheOpenFileThroughRenamesAndNeverNamesAnother) {
    PlatformTest::TempDir dir;
    fs::create_directories(dir.path() / "other");
    const fs::path first = dir.path() / "copy";
    std::ofstream(first) << "ours";
    const int fd = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(Platform::currentNameOf(fd), first);
    // Renamed into another folder, under a name that reads like the kernel's own mark of
    // an unlinked file: still this file, at its new name.
    const fs::path moved = dir.path() / "other" / "copy (deleted)";
    fs::rename(first, moved);
    std::ofstream(first) << "theirs";
    EXPECT_EQ(Platform::currentNameOf(fd), moved);
    // Unlinked: no name leads to it any more, neither its last one nor the one now taken.
    fs::remove(moved);
    EXPECT_EQ(Platform::currentNameOf(fd), std::nullopt);
    ::close(fd);
    EXPECT_EQ(Platform::currentNameOf(-1), std::nullopt);
}

TEST(FileHandles, MemoryFileSystemsAsTheSystemToolNamesThem) {
    PlatformTest::TempDir dir;
    for (const fs::path& folder : {fs::path("/dev/shm"), fs::path("/run"), dir.path(), fs::path("/")}) {
        if (!fs::is_directory(folder)) continue;
        SCOPED_TRACE(folder);
        const std::string type = systemFileSystemType(folder);
        ASSERT_FALSE(type.empty());
        const bool inMemory = type == "tmpfs" || type == "ramfs";
        EXPECT_EQ(Platform::isMemoryFileSystem(folder), inMemory) << type;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Platform::isMemoryFileSystem(fd), inMemory) << type;
        ::close(fd);
    }
    EXPECT_FALSE(Platform::isMemoryFileSystem(dir.path() / "missing")) << "unknown is not memory";
}

TEST(FileHandles, RenameNeverTakesANameInUse) {
    PlatformTest::TempDir dir;
    const fs::path from = dir.path() / "from";
    const fs::path to = dir.path() / "to";
    std::ofstream(from) << "new";
    std::ofstream(to) << "taken";
    errno = 0;
    EXPECT_FALSE(Platform::renameWithoutReplacing(from, to));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Platform::readFile(to), "taken");
    EXPECT_EQ(Platform::readFile(from), "new");
    fs::remove(to);
    EXPECT_TRUE(Platform::renameWithoutReplacing(from, to));
    EXPECT_EQ(Platform::readFile(to), "new");
    EXPECT_FALSE(fs::exists(from));
}

}  // namespace

// A file read by a scan keeps the access time the user left it with; an ordinary open
// of the same file shows the volume does record reads, so the case proves something.
TEST(FileHandles, AFileReadUnnoticedKeepsItsAccessTime) {
    PlatformTest::TempDir dir;
    const fs::path path = dir.path() / "read";
    std::ofstream(path) << "bytes a scan reads";
    const auto accessTime = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_atim.tv_sec;
    };
    const auto readThrough = [&](Platform::UniqueFd fd) {
        ASSERT_TRUE(fd.valid());
        char buffer[64];
        EXPECT_GT(::read(fd.get(), buffer, sizeof buffer), 0);
    };
    // Older than the modification time: even a volume that records reads lazily
    // records the next one.
    const auto setOld = [&] {
        const struct timespec times[2] = {{946684800, 0}, {0, UTIME_OMIT}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    setOld();
    readThrough(Platform::openRegularFile(path.string()));
    if (accessTime() == 946684800) GTEST_SKIP() << "this volume records no reads (noatime)";
    setOld();
    readThrough(Platform::openRegularFileUnnoticed(path.string()));
    EXPECT_EQ(accessTime(), 946684800);
    // What it refuses, it refuses as the ordinary open does.
    EXPECT_FALSE(Platform::openRegularFileUnnoticed((dir.path() / "missing").string()).valid());
    EXPECT_FALSE(Platform::openRegularFileUnnoticed(dir.path().string()).valid());
}
