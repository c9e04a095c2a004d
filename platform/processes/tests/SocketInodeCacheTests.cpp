// The socket cache over a fixture /proc: each descriptor is a link like the kernel's,
// each process folder an inode of its own, so a folder replaced under the same pid
// stands for a pid taken by a newcomer; and over the real /proc with a child of ours
// that opens sockets when told to.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>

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
    void started(int pid, int ticks) const {
        fs::create_directories(proc / std::to_string(pid));
        std::ofstream(proc / std::to_string(pid) / "stat")
            << pid << " (a b) S 1 1 1 0 -1 4194560 1 0 0 0 0 0 0 0 20 0 1 0 " << ticks << " 1 1\n";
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

    // Socket 1 closed and socket 3 opened under its number: the same descriptors. Wanted,
    // the new socket is looked for among the processes that hold sockets first, and the
    // search stops where it is found.
    fixture.link(100, 0, "socket:[3]");
    EXPECT_EQ(cache.read({2, 3}), (std::vector<ProcessSocketInodes>{{100, {3}}, {200, {2}}}));
    EXPECT_EQ(cache.lastFolderReads(), 1u);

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

// Procfs gives a process's folder a new inode number whenever memory pressure reclaimed
// the cached one (drop_caches shows it): the start time, not the inode, tells whether a
// pid still names the same process.
TEST(SocketInodeCache, AFolderReissuedUnderTheSameProcessIsNotReadWholeAndAReusedPidIs) {
    FixtureProc fixture;
    fixture.started(100, 5000);
    fixture.link(100, 0, "socket:[1]");
    fixture.link(100, 1, "/dev/null");
    SocketInodeCache cache(fixture.roots());
    EXPECT_EQ(cache.read({1}), (std::vector<ProcessSocketInodes>{{100, {1}}}));
    EXPECT_EQ(cache.lastLinkReads(100), 2u);

    const auto reissue = [&] {
        static int generation = 0;
        const auto folder = fixture.proc / "100" / "fd";
        const auto old = fixture.root / ("old-fd-" + std::to_string(++generation));
        fs::rename(folder, old);
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(old))
            fs::create_symlink(fs::read_symlink(entry.path()), folder / entry.path().filename());
    };
    reissue();
    EXPECT_EQ(cache.read({1}), (std::vector<ProcessSocketInodes>{{100, {1}}}));
    EXPECT_EQ(cache.lastLinkReads(100), 1u) << "the same start time: the same process, its wanted socket read again";

    // A newcomer under pid 100 with the same numbers and socket 1 swapped for socket 2:
    // read whole (with nothing wanted, no search for
    // a missing socket does it), so socket 1 is never reported as its.
    fixture.started(100, 7000);
    reissue();
    fixture.link(100, 0, "socket:[2]");
    EXPECT_EQ(cache.read({}), (std::vector<ProcessSocketInodes>{{100, {2}}}));
    EXPECT_EQ(cache.lastLinkReads(100), 2u);
}

namespace {

/// A child that opens one more socket each time it reads a byte, and answers with the
/// socket's inode.
struct SocketChild {
    pid_t pid = -1;
    int ask = -1;
    int answer = -1;
    SocketChild() {
        int toChild[2], fromChild[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(fromChild), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            char byte;
            while (::read(toChild[0], &byte, 1) == 1) {
                const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
                struct stat info {};
                ::fstat(socket, &info);
                const std::uint64_t inode = info.st_ino;
                (void)!::write(fromChild[1], &inode, sizeof inode);
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        ask = toChild[1];
        answer = fromChild[0];
    }
    std::uint64_t openSocket() const {
        (void)!::write(ask, "s", 1);
        std::uint64_t inode = 0;
        EXPECT_EQ(::read(answer, &inode, sizeof inode), static_cast<ssize_t>(sizeof inode));
        return inode;
    }
    ~SocketChild() {
        ::close(ask);
        ::close(answer);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

std::vector<std::uint64_t> socketsOf(const std::vector<ProcessSocketInodes>& all, pid_t pid) {
    for (const auto& process : all)
        if (process.pid == pid) return process.inodes;
    return {};
}

bool holds(const std::vector<ProcessSocketInodes>& all, pid_t pid, std::uint64_t socket) {
    const auto inodes = socketsOf(all, pid);
    return std::find(inodes.begin(), inodes.end(), socket) != inodes.end();
}

}  // namespace

// Whatever the kernel tells of a descriptor folder's size (nothing before Linux 6.2), a
// process whose descriptors did not change costs a link read per wanted socket it holds
// and no other, and a new descriptor one.
TEST(SocketInodeCache, LiveProcessCostsOneLinkReadPerNewDescriptorAndPerWantedSocket) {
    SocketChild child;
    const std::uint64_t first = child.openSocket();
    const std::uint64_t second = child.openSocket();
    SocketInodeCache cache;
    EXPECT_EQ(socketsOf(cache.read({first, second}), child.pid), (std::vector<std::uint64_t>{first, second}));
    const std::size_t descriptors = std::distance(
        fs::directory_iterator("/proc/" + std::to_string(child.pid) + "/fd"), fs::directory_iterator());
    EXPECT_EQ(cache.lastLinkReads(child.pid), descriptors)
        << "a process seen for the first time is read whole";

    EXPECT_EQ(socketsOf(cache.read({first, second}), child.pid), (std::vector<std::uint64_t>{first, second}));
    EXPECT_EQ(cache.lastLinkReads(child.pid), 2u) << "nothing changed: only the wanted sockets read again";
    EXPECT_EQ(socketsOf(cache.read({}), child.pid), (std::vector<std::uint64_t>{first, second}));
    EXPECT_EQ(cache.lastLinkReads(child.pid), 0u) << "nothing changed, nothing wanted: no link read";

    const std::uint64_t third = child.openSocket();
    EXPECT_EQ(socketsOf(cache.read({first, second, third}), child.pid),
              (std::vector<std::uint64_t>{first, second, third}));
    EXPECT_EQ(cache.lastLinkReads(child.pid), 3u) << "the new descriptor and the two wanted sockets kept";
}

// A socket this process shares with a child, then closes and replaces with another file:
// the descriptors keep their count or their numbers, which is all the cache looks at, so
// without reading the wanted socket again this process stays its holder beside the child
// (and a release of its port would end this process too).
TEST(SocketInodeCache, AProcessThatReplacedASharedSocketIsNoLongerItsHolder) {
    struct Case {
        const char* name;
        /// Replaces the socket behind `fd` with something else; returns what to close after.
        std::vector<int> (*replace)(int fd);
    };
    const Case cases[] = {
        {"another file under its number",
         [](int fd) {
             const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
             ::dup2(other, fd);
             ::close(other);
             return std::vector<int>{fd};
         }},
        {"another file under its number, and one more descriptor",
         [](int fd) {
             const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
             ::dup2(other, fd);
             return std::vector<int>{fd, other};
         }},
        {"closed, and another file under another number",
         [](int fd) {
             const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
             ::close(fd);
             return std::vector<int>{other};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        struct stat info {};
        ASSERT_EQ(::fstat(fd, &info), 0);
        const std::uint64_t socket = info.st_ino;
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) ::pause();
        }
        ASSERT_GT(child, 0);
        SocketInodeCache cache;
        const auto before = cache.read({socket});
        EXPECT_TRUE(holds(before, ::getpid(), socket));
        EXPECT_TRUE(holds(before, child, socket));

        const auto opened = c.replace(fd);
        const auto after = cache.read({socket});
        EXPECT_FALSE(holds(after, ::getpid(), socket)) << "held by this process no more";
        EXPECT_TRUE(holds(after, child, socket)) << "the child still holds it";

        for (int other : opened) ::close(other);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}
