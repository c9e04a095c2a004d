// The socket cache over a fixture /proc: each descriptor is a link like the kernel's,
// each process folder an inode of its own, so a folder replaced under the same pid
// stands for a pid taken by a newcomer.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/ProcessSocketInodes.hpp"
#include "TempDir.hpp"

namespace fs = std::filesystem;
using Platform::ProcessSocketInodes;
using Platform::SocketInodeCache;

namespace {

struct FixtureProc {
    PlatformTest::TempDir root;
    fs::path proc = root / "proc";
    void link(int pid, int fd, const std::string& target) const {
        const auto folder = proc / std::to_string(pid) / "fd";
        fs::create_directories(folder);
        fs::remove(folder / std::to_string(fd));
        fs::create_symlink(target, folder / std::to_string(fd));
    }
    Platform::SystemRoots roots() const {
        Platform::SystemRoots roots;
        roots.proc = proc;
        return roots;
    }
};

}  // namespace

TEST(SocketInodeCache, ReadsOnlyWhatChangedAndNeverKeepsAFormerProcesssSockets) {
    FixtureProc fixture;
    fixture.link(100, 0, "socket:[1]");
    fixture.link(100, 1, "/dev/null");
    fixture.link(200, 0, "socket:[2]");
    fixture.link(300, 0, "/dev/null");
    SocketInodeCache cache(fixture.roots());
    const std::vector<ProcessSocketInodes> first = {{100, {1}}, {200, {2}}};
    EXPECT_EQ(cache.read({1, 2}), first);
    EXPECT_EQ(cache.lastFolderReads(), 3u);
    EXPECT_EQ(cache.read({1, 2}), first);
    EXPECT_EQ(cache.lastFolderReads(), 0u) << "nothing changed: no descriptor read";
    // The scan without caching agrees.
    EXPECT_EQ(Platform::readProcessSocketInodes(fixture.roots()), first);

    // Socket 1 closed and socket 3 opened in its place: the same count. Wanted, the new
    // socket is looked for among the processes that hold sockets first.
    fixture.link(100, 0, "socket:[3]");
    EXPECT_EQ(cache.read({2, 3}), (std::vector<ProcessSocketInodes>{{100, {3}}, {200, {2}}}));
    EXPECT_EQ(cache.lastFolderReads(), 2u);

    // Process 300 (no sockets so far) swapped a file for socket 4: only a read of every
    // folder finds it.
    fixture.link(300, 0, "socket:[4]");
    EXPECT_EQ(cache.read({2, 3, 4}), (std::vector<ProcessSocketInodes>{{100, {3}}, {200, {2}}, {300, {4}}}));

    // Pid 200 ended and a newcomer took it, with as many descriptors: its folder is
    // another inode, so socket 2 is never reported as the newcomer's. (The old folder
    // is kept elsewhere so that its inode number is not reused.)
    fs::rename(fixture.proc / "200", fixture.root / "gone-200");
    fixture.link(200, 0, "socket:[5]");
    EXPECT_EQ(cache.read({3, 4, 5}), (std::vector<ProcessSocketInodes>{{100, {3}}, {200, {5}}, {300, {4}}}));
    EXPECT_EQ(cache.lastFolderReads(), 1u);

    // A wanted socket nobody readable holds (another user's) costs one full read, then
    // nothing while it stays wanted.
    EXPECT_EQ(cache.read({3, 9}).size(), 3u);
    EXPECT_EQ(cache.lastFolderReads(), 3u);
    EXPECT_EQ(cache.read({3, 9}).size(), 3u);
    EXPECT_EQ(cache.lastFolderReads(), 0u);
    // A process that ended leaves the list.
    fs::remove_all(fixture.proc / "300");
    EXPECT_EQ(cache.read({3, 9}), (std::vector<ProcessSocketInodes>{{100, {3}}, {200, {5}}}));
}
