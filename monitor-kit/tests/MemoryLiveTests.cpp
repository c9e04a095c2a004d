// Touches memory and files of its own to compare live figures with the system's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "CommandKit/CommandRunner.hpp"
#include "MonitorKit/MemorySampler.hpp"

// "used" on this machine, checked against what free(1) says and against memory
// that a child process really takes.

using namespace MonitorKit;

namespace {

constexpr std::uint64_t MiB = 1024 * 1024;

struct FreeFigures {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
};

// free(1) of procps 4 prints used = total − available.
std::optional<FreeFigures> runFree() {
    for (const char* path : {"/usr/bin/free", "/bin/free"}) {
        if (::access(path, X_OK) != 0) continue;
        auto result = CommandKit::CommandRunner::run(path, {"-b"}, 10.0, CommandKit::CommandRunner::defaultOutputLimit,
                                                     CommandKit::Environment{{"LC_ALL", "C"}});
        if (!result.succeeded()) return std::nullopt;
        std::istringstream lines(result.stdoutText);
        std::string word;
        while (lines >> word) {
            if (word != "Mem:") continue;
            FreeFigures figures;
            if (lines >> figures.total >> figures.used) return figures;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::uint64_t usedNow() {
    auto snapshot = MemorySampler::sample();
    return snapshot ? snapshot->used : 0;
}

void expectCloseToFree(const char* when) {
    // Other processes allocate and free while free(1) starts, so free's figure is
    // bracketed by a sample before and after it, and a few tries are allowed for a
    // machine whose use swings by more than the tolerance in that moment.
    std::uint64_t lastOurs = 0;
    std::uint64_t lastTheirs = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto before = MemorySampler::sample();
        auto theirs = runFree();
        auto after = MemorySampler::sample();
        ASSERT_TRUE(before && after);
        ASSERT_TRUE(theirs) << "free(1) did not answer";
        EXPECT_EQ(before->active + before->wired + before->compressed, before->used);
        const std::uint64_t tolerance = theirs->used / 50;
        const std::uint64_t low = std::min(before->used, after->used);
        const std::uint64_t high = std::max(before->used, after->used);
        if (low <= theirs->used + tolerance && theirs->used <= high + tolerance) return;
        lastOurs = after->used;
        lastTheirs = theirs->used;
    }
    ADD_FAILURE() << when << ": ours " << lastOurs / MiB << " MiB, free " << lastTheirs / MiB << " MiB";
}

}  // namespace

TEST(MemoryLiveTest, UsedFollowsAChildsAllocation) {
    const std::size_t size = 512 * MiB;
    // Other work on the machine moves "used" too (a build beside the suite frees and
    // takes gigabytes within the time the child needs to touch its block), so a rise of
    // an anonymous allocation is looked for in up to ten tries: one quiet moment is enough.
    std::uint64_t bestRise = 0;
    for (int attempt = 0; attempt < 10 && bestRise < 400 * MiB; ++attempt) {
        int ready[2];
        int release[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
        const std::uint64_t before = usedNow();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(release[1]);  // so that the parent's close reaches us as end of file
            void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) ::_exit(1);
            std::memset(block, 0x5a, size);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            [[maybe_unused]] auto ignored = ::read(release[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char byte = 0;
        const bool touched = ::read(ready[0], &byte, 1) == 1;
        const std::uint64_t after = usedNow();
        ::close(release[1]);
        ::close(ready[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(touched) << "the child could not allocate";
        if (after > before) bestRise = std::max(bestRise, after - before);
    }
    EXPECT_GE(bestRise, 400 * MiB) << "rise seen: " << bestRise / MiB << " MiB";
}

TEST(MemoryLiveTest, UsedAgreesWithFreeAndLeavesTheCacheOut) {
    expectCloseToFree("at rest");

    // A file larger than the allowed difference, read twice so that its pages land
    // on the active list: counted as used, it would push us well past free's figure
    // (within 2 % of it at rest and after).
    auto snapshot = MemorySampler::sample();
    ASSERT_TRUE(snapshot);
    const std::uint64_t fileSize = std::clamp<std::uint64_t>(snapshot->total / 10, 512 * MiB, 3072 * MiB);
    const auto path = std::filesystem::temp_directory_path() / ("zelkor-memory-live-" + std::to_string(::getpid()));
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::vector<char> buffer(8 * MiB, 'z');
    bool complete = true;
    for (std::uint64_t written = 0; written < fileSize && complete; written += buffer.size())
        complete = ::write(fd, buffer.data(), buffer.size()) == static_cast<ssize_t>(buffer.size());
    for (int pass = 0; pass < 2 && complete; ++pass) {
        ::lseek(fd, 0, SEEK_SET);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
    }
    if (complete) expectCloseToFree("after reading a large file twice");
    ::close(fd);
    std::filesystem::remove(path);
    if (!complete) GTEST_SKIP() << "no room for a " << fileSize / MiB << " MiB file in " << path.parent_path();
}
