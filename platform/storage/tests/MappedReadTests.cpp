// Reads files through a mapping of their pages, as the duplicate scan hashes large files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "Platform/MappedRead.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;

// Collects what a read hands over. The calls are counted apart from the bytes, so a call with no
// data would still be noticed.
struct Seen {
    std::string bytes;
    int calls = 0;
};

// Appends, so a range handed over in several pieces ends up as one text; context must point to a
// Seen.
void gather(void* context, const unsigned char* data, std::size_t size) {
    auto* seen = static_cast<Seen*>(context);
    ++seen->calls;
    seen->bytes.append(reinterpret_cast<const char*>(data), size);
}

// The factor 131 alone repeats after 256 bytes, which would make all 4096-byte blocks alike.
// Adding i / 4096 shifts each block: byte 0 is 0, byte 4096 is 1. A page read from the wrong
// offset therefore does not compare equal.
std::string patterned(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return out;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the caller opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(MappedRead, HandsOverExactlyTheBytesOfTheRangeAsked) {
    // Offsets must fall on a page boundary, so the cases are built from the running system's page
    // size.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct Case {
        const char* name;
        std::size_t fileSize, offset, length;
    };
    // With 4096-byte pages the fourth case has a file of 12293 bytes, offset 4096 and length 8197,
    // which ends exactly at the end of the file. The last case stops short of it, so bytes after
    // the range must not be handed over.
    const Case cases[] = {
        {"one byte", 1, 0, 1},
        {"a page less one", page - 1, 0, page - 1},
        {"a page and one, whole", page + 1, 0, page + 1},
        {"the second page on, to the odd end", 3 * page + 5, page, 2 * page + 5},
        {"a middle page", 4 * page, 2 * page, page},
    };
    PlatformTest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / "data";
        const std::string bytes = patterned(c.fileSize);
        // The same path serves all cases; opening it for output empties what the previous case
        // left.
        writeFile(path, bytes);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        Seen seen;
        EXPECT_EQ(Platform::readMapped(fd, c.offset, c.length, gather, &seen), Platform::MappedReadResult::read);
        EXPECT_EQ(seen.bytes, bytes.substr(c.offset, c.length));
        ::close(fd);
    }
}

TEST(MappedRead, WhatCannotBeMappedIsRefusedAndNothingIsHandedOver) {
    PlatformTest::TempDir dir;
    const fs::path path = dir.path() / "data";
    writeFile(path, patterned(3 * 4096));
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    ASSERT_GE(folder, 0);
    struct Case {
        const char* name;
        int fd;
        std::uint64_t offset;
    };
    for (const Case& c : {Case{"an offset inside a page", file, 1}, Case{"a folder", folder, 0},
                          Case{"a closed descriptor", -1, 0}}) {
        SCOPED_TRACE(c.name);
        Seen seen;
        // For the regular file, bytes 1 to 4096 lie well inside its 12288, so the offset is the
        // sole reason for refusal.
        EXPECT_EQ(Platform::readMapped(c.fd, c.offset, 4096, gather, &seen), Platform::MappedReadResult::unmapped);
        EXPECT_EQ(seen.calls, 0);
    }
    ::close(file);
    ::close(folder);
}

// The consumer cuts the file to one page, then reads the third: the page is gone from
// under the mapping, which is a fault the read must survive.
struct Cutter {
    // The file is opened again by its path because the descriptor being read is read-only and
    // cannot be used to cut it.
    std::string path;
    unsigned char last = 0;
};

void cutThenRead(void* context, const unsigned char* data, std::size_t size) {
    auto* cutter = static_cast<Cutter*>(context);
    const int fd = ::open(cutter->path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::ftruncate(fd, 4096) != 0) {}
        ::close(fd);
    }
    // Volatile keeps the load from being optimised away, since the load itself causes the fault.
    // With all 12288 bytes in one call it touches byte 12287, past the 4096 that remain.
    cutter->last = *(static_cast<const volatile unsigned char*>(data) + size - 1);
}

TEST(MappedRead, AFileCutShortWhileItIsReadEndsTheReadNotTheProcess) {
    PlatformTest::TempDir dir;
    const fs::path path = dir.path() / "data";
    writeFile(path, patterned(3 * 4096));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Cutter cutter{path.string()};
    // A file that shrank midway has its own result, distinct from one that could not be mapped at
    // all.
    EXPECT_EQ(Platform::readMapped(fd, 0, 3 * 4096, cutThenRead, &cutter), Platform::MappedReadResult::shrank);
    // Confirms that the cut took place, as the consumer does not report a failed open or truncate.
    EXPECT_EQ(fs::file_size(path), 4096u);
    // The thread reads on as before: the next file is read whole.
    const fs::path other = dir.path() / "other";
    // 8199 bytes, ending inside a page, show that recovering from the fault left nothing behind
    // that disturbs a later read.
    writeFile(other, patterned(2 * 4096 + 7));
    const int next = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
    Seen seen;
    EXPECT_EQ(Platform::readMapped(next, 0, 2 * 4096 + 7, gather, &seen), Platform::MappedReadResult::read);
    EXPECT_EQ(seen.bytes, patterned(2 * 4096 + 7));
    ::close(next);
    ::close(fd);
}

TEST(MappedReadDeathTest, AFaultOutsideAGuardedReadStillEndsTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer takes the bus error before the kernel's default would, and reports it";
#endif
    // In this style the child runs the test binary anew instead of going on from a bare fork, so
    // it also repeats the setup above.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PlatformTest::TempDir dir;
    const fs::path path = dir.path() / "data";
    writeFile(path, patterned(3 * 4096));
    // The empty pattern accepts any output; what counts is that the process dies. The file is cut
    // to nothing and byte 8192 is read through a mapping made here, outside readMapped, so the
    // handler must not swallow that fault.
    EXPECT_DEATH(
        {
            // A guarded read first, so that the process's fault handler is ours.
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            Seen seen;
            Platform::readMapped(fd, 0, 4096, gather, &seen);
            auto* map = static_cast<volatile unsigned char*>(::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0));
            if (::ftruncate(fd, 0) != 0) {}
            std::fprintf(stderr, "%d\n", map[2 * 4096]);
        },
        "");
}

}  // namespace
