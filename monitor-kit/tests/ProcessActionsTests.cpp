// Children of its own signal readiness through pipes; /proc/self/comm names the test.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "MonitorKit/ProcessActions.hpp"
#include "Platform/ProcessStatLine.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

/// A child that sleeps until killed; with `ignoreTerm` it shrugs off SIGTERM.
/// Its start time is read once it is known to run.
struct Sleeper {
    pid_t pid = -1;
    explicit Sleeper(bool ignoreTerm = false) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid = ::fork();
        if (pid == 0) {
            if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
            ::close(ready[0]);
            (void)!::write(ready[1], "x", 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~Sleeper() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    bool alive() const {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }
};

}  // namespace

/// Reaps `pid` as soon as it exits, as a parent with a SIGCHLD handler would.
struct Reaper {
    std::thread thread;
    explicit Reaper(pid_t pid) : thread([pid] { ::waitpid(pid, nullptr, 0); }) {}
    ~Reaper() { thread.join(); }
};

ProcessReading sampled(pid_t pid, const char* name) {
    auto reading = ProcessReading::make(pid, name, 0, 0, {}, {});
    reading.startTicks = Platform::readProcessStartTicks(pid).value_or(0);
    return reading;
}

TEST(ProcessActionsTest, TerminationRefusesInitOwnPidAndStrangersBeforeAnySignal) {
    for (std::int32_t pid : {-7, 0, 1, static_cast<std::int32_t>(::getpid())}) {
        EXPECT_EQ(ProcessActions::terminate(pid, std::nullopt, true), TerminationOutcome::refused) << pid;
    }
    // A process that does not exist, and an empty or init-only group.
    EXPECT_EQ(ProcessActions::terminate(0x3ffffff0, 5, false), TerminationOutcome::gone);
    // A live process without the start time it was seen with: nothing tells it from a
    // newcomer, so nothing is sent.
    Sleeper unknown;
    EXPECT_EQ(ProcessActions::terminate(unknown.pid, std::nullopt, true), TerminationOutcome::unpinned);
    EXPECT_EQ(ProcessActions::terminate(unknown.pid, 0, true), TerminationOutcome::unpinned);
    EXPECT_TRUE(unknown.alive());
    ProcessGroup group;
    EXPECT_FALSE(ProcessActions::terminateGroup(group, false).anyAccepted());
    group.members = {ProcessReading::make(1, "init", 0, 0, {}, {}), ProcessReading::make(0, "idle", 0, 0, {}, {})};
    EXPECT_TRUE(ProcessActions::terminateGroup(group, true).outcomes.empty());
}

// Kernel threads are never signalled: a group member the sampler saw as one is
// refused before anything is opened (our own child, marked so, stays alive), and a
// pid that is one now is refused however the caller came by it.
TEST(ProcessActionsTest, KernelThreadsAreNeverSignalled) {
    Sleeper marked;
    ProcessGroup group;
    group.id = "kernel";
    group.members = {sampled(marked.pid, "kworker/0:1")};
    group.members.front().kernelThread = true;
    const auto outcome = ProcessActions::terminateGroup(group, true, 100ms);
    ASSERT_EQ(outcome.outcomes.size(), 1u);
    EXPECT_EQ(outcome.outcomes.front().second, TerminationOutcome::refused);
    EXPECT_TRUE(marked.alive());

    std::optional<std::pair<std::int32_t, std::uint64_t>> thread;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto stat = Platform::readProcessStateAndStart(std::stoi(name));
        if (stat && stat->kernelThread && std::stoi(name) > 2) {
            thread.emplace(std::stoi(name), stat->startTicks);
            break;
        }
    }
    if (!thread) GTEST_SKIP() << "no kernel thread visible in this pid namespace";
    // As root a SIGKILL would be delivered (and ignored): the refusal is ours.
    EXPECT_EQ(ProcessActions::terminate(thread->first, thread->second, true), TerminationOutcome::refused);
}

TEST(ProcessActionsTest, TermThenKillReachesAChildThatIgnoresTerm) {
    Sleeper stubborn(true);
    const auto start = Platform::readProcessStartTicks(stubborn.pid);
    ASSERT_TRUE(start);
    EXPECT_EQ(ProcessActions::terminate(stubborn.pid, start, false, 200ms), TerminationOutcome::stillRunning);
    EXPECT_TRUE(stubborn.alive());
    {
        Reaper reaper(stubborn.pid);
        EXPECT_EQ(ProcessActions::terminate(stubborn.pid, start, true, 60000ms), TerminationOutcome::exited);
    }
    stubborn.pid = -1;
}

TEST(ProcessActionsTest, AnUnreapedExitIsAZombieNotAnEnd) {
    // Killed while its parent (this test) does not wait: it stays a zombie.
    Sleeper killed;
    const auto start = Platform::readProcessStartTicks(killed.pid);
    EXPECT_EQ(ProcessActions::terminate(killed.pid, start, true, 1000ms), TerminationOutcome::zombie);
    // Already a zombie before the request: ended, still unreaped, with no wait.
    EXPECT_EQ(ProcessActions::terminate(killed.pid, start, false, 1000ms), TerminationOutcome::zombie);
    const auto stat = Platform::readProcessStateAndStart(killed.pid);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->state, 'Z');
}

TEST(ProcessActionsTest, AnotherProcessUnderTheSamePidIsNeverSignalled) {
    Sleeper target;
    const auto start = Platform::readProcessStartTicks(target.pid);
    ASSERT_TRUE(start);
    EXPECT_EQ(ProcessActions::terminate(target.pid, *start + 1, true), TerminationOutcome::changed);
    EXPECT_TRUE(target.alive());

    // Reaped: the pid is free (or, rarely, someone else's): never signalled.
    ::kill(target.pid, SIGKILL);
    ::waitpid(target.pid, nullptr, 0);
    const auto gone = target.pid;
    target.pid = -1;
    const auto outcome = ProcessActions::terminate(gone, start, true);
    EXPECT_TRUE(outcome == TerminationOutcome::gone || outcome == TerminationOutcome::changed);
}

TEST(ProcessActionsTest, GroupSignalsEveryCheckedMemberThenWaitsForAllTogether) {
    Sleeper polite;
    Sleeper stubborn(true);
    Sleeper unsampled;
    ProcessGroup group;
    auto stale = sampled(stubborn.pid, "stale");
    stale.startTicks += 1;
    group.members = {ProcessReading::make(0x3ffffff0, "gone", 0, 0, {}, {}), sampled(polite.pid, "polite"),
                     sampled(stubborn.pid, "stubborn"), stale, ProcessReading::make(unsampled.pid, "x", 0, 0, {}, {})};
    group.members[0].startTicks = 5;
    GroupTermination result;
    {
        Reaper reaper(polite.pid);
        result = ProcessActions::terminateGroup(group, false, 300ms);
    }
    polite.pid = -1;
    const std::vector<std::pair<std::int32_t, TerminationOutcome>> expected = {
        {0x3ffffff0, TerminationOutcome::gone},
        {group.members[1].pid, TerminationOutcome::exited},
        {stubborn.pid, TerminationOutcome::stillRunning},
        {stubborn.pid, TerminationOutcome::changed},
        // Without a sampled start time nothing tells the process from a newcomer.
        {unsampled.pid, TerminationOutcome::unpinned},
    };
    EXPECT_EQ(result.outcomes, expected);
    EXPECT_TRUE(result.anyAccepted());
    EXPECT_TRUE(stubborn.alive());
    EXPECT_TRUE(unsampled.alive());
}

TEST(ProcessActionsTest, AnotherUsersProcessIsNotPermitted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    Sleeper rootOwned;
    const auto start = Platform::readProcessStartTicks(rootOwned.pid);
    const pid_t probe = ::fork();
    if (probe == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        const auto outcome = ProcessActions::terminate(rootOwned.pid, start, true, 200ms);
        ::_exit(outcome == TerminationOutcome::notPermitted ? 0 : 10 + static_cast<int>(outcome));
    }
    int status = 0;
    ::waitpid(probe, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(rootOwned.alive());
}

TEST(ProcessActionsTest, ListeningPortRowsCarryNameProtocolAndAddress) {
    const int tcp6 = ::socket(AF_INET6, SOCK_STREAM, 0);
    const int udp4 = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(tcp6, 0);
    ASSERT_GE(udp4, 0);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    ASSERT_EQ(::bind(tcp6, reinterpret_cast<sockaddr*>(&address6), sizeof address6), 0);
    ASSERT_EQ(::listen(tcp6, 1), 0);
    socklen_t length = sizeof address6;
    ::getsockname(tcp6, reinterpret_cast<sockaddr*>(&address6), &length);
    const int port = ntohs(address6.sin6_port);
    // The same port number over UDP, IPv4, on every address.
    sockaddr_in address4{};
    address4.sin_family = AF_INET;
    address4.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool udpBound = ::bind(udp4, reinterpret_cast<sockaddr*>(&address4), sizeof address4) == 0;

    std::vector<ListeningPortItem> ours;
    for (const auto& item : ProcessActions::scanListeningPorts()) {
        if (item.pid == ::getpid() && item.port == port) ours.push_back(item);
    }
    ::close(tcp6);
    ::close(udp4);
    ASSERT_EQ(ours.size(), udpBound ? 2u : 1u);
    char comm[64] = {};
    FILE* file = std::fopen("/proc/self/comm", "r");
    ASSERT_TRUE(file && std::fgets(comm, sizeof comm, file));
    std::fclose(file);
    std::string name(comm);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    for (const auto& item : ours) {
        EXPECT_EQ(item.command, name);
        EXPECT_EQ(item.id(), std::to_string(::getpid()) + ":" + std::to_string(port));
        EXPECT_EQ(item.bundlePath, std::nullopt);
        if (item.proto == "TCP6") {
            EXPECT_EQ(item.localAddress, "::1");
        } else {
            EXPECT_EQ(item.proto, "UDP");
            EXPECT_EQ(item.localAddress, "*");
        }
    }
}
