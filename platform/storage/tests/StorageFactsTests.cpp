/*
 * Compares a threaded directory walk and a file's extent map with what the system tools find and
 * filefrag report for the same data. The walk test builds a tree of awkward names and runs the
 * walker over it four times: with a refused folder, limited to folders and files, without spare
 * threads, and cancelled from the start. The extent test lays out written, empty and set-aside
 * blocks, then parses filefrag's text into the same structure the code under test returns. It is
 * skipped where the volume lacks the needed support.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "Platform/BulkDirectoryWalker.hpp"
#include "Platform/FileExtents.hpp"
#include "Platform/UniqueFd.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/WithoutThreads.hpp"

namespace {

namespace fs = std::filesystem;
namespace Bulk = Platform::BulkDirectoryWalker;

// Returns a command's standard output. One that cannot run gives an empty text, which is why the
// callers assert that they got something before comparing.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Appending by length keeps zero bytes, which separate the names in find's output.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Every name a walk may meet: bytes that are not UTF-8, a newline, a leading dash, the
// longest name a folder holds, a link to a folder (never entered), a pipe.
void hostileTree(const fs::path& root) {
    const std::string longName(255, 'n');
    for (const fs::path& folder : {root / "a" / "b" / "c", root / std::string("caf\xe9"), root / "new\nline",
                                   root / "-dash" / longName, root / "refused" / "inside"})
        fs::create_directories(folder);
    for (const fs::path& file :
         {root / "a" / "one", root / "a" / "b" / "c" / ".hidden", root / std::string("caf\xe9") / "x",
          root / "new\nline" / "y", root / "-dash" / longName / longName, root / "refused" / "inside" / "z"})
        std::ofstream(file) << "data";
    // Were this link followed, the contents of "a" would turn up a second time below "link".
    fs::create_directory_symlink(root / "a", root / "link");
    ::mkfifo((root / "pipe").c_str(), 0600);
}

TEST(BulkDirectoryWalker, AWalkOnManyThreadsMeetsWhatFindListsAndEntersOnlyWhatItIsToldTo) {
    PlatformTest::TempDir dir;
    const fs::path root = dir / "tree";
    hostileTree(root);

    std::set<std::string> expected;
    // Names are split at zero bytes because one of them holds a newline; -mindepth 1 leaves out
    // the root, which the walk does not report either.
    const std::string listed = run("find '" + root.string() + "' -mindepth 1 -print0");
    for (std::size_t at = 0, end; (end = listed.find('\0', at)) != std::string::npos; at = end + 1)
        expected.insert(listed.substr(at, end - at));
    ASSERT_FALSE(expected.empty());
    const std::string refused = (root / "refused").string();
    // The slash keeps the refused folder itself in the set: it is reported, but nothing below it
    // may be.
    std::erase_if(expected, [&](const std::string& p) { return p.starts_with(refused + "/"); });

    std::mutex lock;
    std::set<std::string> seen;
    Bulk::WalkOptions options;
    options.workers = 4;
    Bulk::walkBelow(root.string(), options, [&](const std::string& path, const Bulk::Entry& entry) {
        // The callback can run on several workers at once, and the set is shared between them.
        std::lock_guard guard(lock);
        EXPECT_TRUE(seen.insert(path).second) << path << " seen twice";
        EXPECT_EQ(fs::path(path).filename().string(), entry.name);
        // Returning false for a folder stops the walker from entering it; the answer comes after
        // the folder has been recorded.
        return path != refused;
    });
    EXPECT_EQ(seen, expected);

    // Only folders and regular files, when asked: the link and the pipe stay unseen.
    std::set<std::string> plain;
    // The options carry over, so this walk also asks for four workers.
    options.foldersAndFilesOnly = true;
    Bulk::walkBelow(root.string(), options, [&](const std::string& path, const Bulk::Entry& entry) {
        std::lock_guard guard(lock);
        EXPECT_TRUE(entry.isRegular || entry.isDirectory) << path;
        plain.insert(path);
        return true;
    });
    EXPECT_FALSE(plain.count((root / "link").string()));
    EXPECT_FALSE(plain.count((root / "pipe").string()));
    // Nothing is refused this time, so the file two levels below "refused" must be met.
    EXPECT_TRUE(plain.count((root / "refused" / "inside" / "z").string()));

    // A machine that gives no more threads (its process numbers or the user's limit used
    // up) leaves the folders to the caller's own thread: every entry is still met.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    ZelkorTest::inChildWithoutThreads([&] {
        // Atomic, since the callback counts without a lock and eight workers are asked for,
        // whether or not they can be had.
        std::atomic<std::size_t> met{0};
        Bulk::WalkOptions alone;
        alone.workers = 8;
        Bulk::walkBelow(root.string(), alone, [&](const std::string& path, const Bulk::Entry&) {
            ++met;
            return path != refused;
        });
        // The refusal is the same as in the first walk, so the count must match the same expected
        // set.
        EXPECT_EQ(met.load(), expected.size());
    });

    std::atomic<int> afterCancel{0};
    // Cancelled before the walk begins, so the callback must not run even once.
    options.cancelled = [] { return true; };
    Bulk::walkBelow(root.string(), options,
                    [&](const std::string&, const Bulk::Entry&) { return ++afterCancel, true; });
    EXPECT_EQ(afterCancel.load(), 0) << "a cancelled walk reads no folder";
}

TEST(FileExtents, TheMapOfAFileWithAHoleAndASetAsideRangeIsWhatFilefragShows) {
    PlatformTest::TempDir dir;
    const fs::path file = dir / "sparse";
    // The file is laid out in 4096-byte blocks: 0 to 2 written, 3 and 4 a hole, 5 and 6 set aside
    // but unwritten, 7 a hole, 8 written. That makes nine blocks, 36864 bytes.
    const std::string block(4096, 'z');
    {
        const Platform::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd.valid());
        for (int i = 0; i < 3; ++i) ASSERT_EQ(::pwrite(fd.get(), block.data(), block.size(), i * 4096), 4096);
        if (::fallocate(fd.get(), 0, 5 * 4096, 2 * 4096) != 0)
            GTEST_SKIP() << "this volume sets no space aside";
        ASSERT_EQ(::pwrite(fd.get(), block.data(), block.size(), 8 * 4096), 4096);
    }
    const Platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    const auto map = Platform::FileExtents::mapOf(fd.get(), 9 * 4096);
    if (!map) GTEST_SKIP() << "this volume has no extent map";

    // " 1:    20480..   28671: 192755503104..192755511295:   8192: 192755531776: unwritten"
    // The "expected" column is there only for an extent that does not follow on from the
    // one before it, so the flags are whatever follows the length, less a bare number.
    const std::regex line(R"(^\s*\d+:\s*(\d+)\.\.\s*\d+:\s*(\d+)\.\.\s*\d+:\s*(\d+):(?:\s*\d+:)?\s*(\S*)\s*$)");
    // With -b1 filefrag counts in bytes, so its numbers compare directly with the map. From the
    // sample line above the pattern takes 20480, 192755503104, 8192 and "unwritten".
    std::istringstream shown(run("filefrag -s -v -b1 '" + file.string() + "'"));
    std::vector<Platform::FileExtents::MappedExtent> expected;
    for (std::string text; std::getline(shown, text);) {
        std::smatch m;
        // Headings and the summary line do not fit the pattern and are passed over.
        if (!std::regex_match(text, m, line)) continue;
        Platform::FileExtents::MappedExtent e{std::stoull(m[1]), std::stoull(m[2]), std::stoull(m[3]), 0};
        const std::string flags = m[4];
        // Flags can be joined by commas, so each is searched for within the text.
        if (flags.find("unwritten") != std::string::npos) e.flags |= Platform::FileExtents::unwrittenFlag;
        if (flags.find("last") != std::string::npos) e.flags |= Platform::FileExtents::lastFlag;
        expected.push_back(e);
    }
    ASSERT_FALSE(expected.empty()) << "filefrag showed no extent";
    // Must hold before the loop, which indexes the map by the expected count.
    ASSERT_EQ(map->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*map)[i].logical, expected[i].logical) << i;
        EXPECT_EQ((*map)[i].physical, expected[i].physical) << i;
        EXPECT_EQ((*map)[i].length, expected[i].length) << i;
        // The expected entries carry just these two flags, so others the map may report are masked
        // out.
        constexpr std::uint32_t told = Platform::FileExtents::unwrittenFlag | Platform::FileExtents::lastFlag;
        EXPECT_EQ((*map)[i].flags & told, expected[i].flags) << i;
    }
    // Checked without filefrag's help: block 5 starts at byte 20480 and must be marked unwritten.
    EXPECT_TRUE(std::any_of(map->begin(), map->end(), [](const auto& e) {
        return e.logical == 5 * 4096 && (e.flags & Platform::FileExtents::unwrittenFlag);
    })) << "the set-aside range is told apart from written data";
}

}  // namespace
