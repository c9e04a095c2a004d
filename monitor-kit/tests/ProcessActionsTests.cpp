// Children of its own signal readiness through pipes; /proc/self/comm names the test.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CommandKit/CommandRunner.hpp"
#include "MonitorKit/ProcessActions.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "ZelkorTest/ForkedChild.hpp"
#include "ZelkorTest/HangBound.hpp"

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

/// `pid` as a sample shows it: its name, start time and running file read now.
ProcessReading sampled(pid_t pid) {
    auto record = Platform::readProcessRecord(pid);
    auto reading = ProcessReading::make(pid, record ? Platform::processName(*record) : "", 0, 0, {}, {});
    reading.startTicks = Platform::readProcessStartTicks(pid).value_or(0);
    if (record) reading.executable = record->executable;
    return reading;
}

ShownProcess shown(pid_t pid) { return ShownProcess::of(sampled(pid)); }

/// `pid` as a row showed it with the start time `start`.
ShownProcess shownAt(pid_t pid, std::optional<std::uint64_t> start) {
    auto process = shown(pid);
    process.startTicks = start.value_or(0);
    return process;
}

TEST(ProcessActionsTest, TerminationRefusesInitOwnPidAndStrangersBeforeAnySignal) {
    for (std::int32_t pid : {-7, 0, 1, static_cast<std::int32_t>(::getpid())}) {
        EXPECT_EQ(ProcessActions::terminate({pid, 5, "x", std::nullopt}, true).outcome, TerminationOutcome::refused)
            << pid;
    }
    // A process that does not exist, and an empty or init-only group.
    EXPECT_EQ(ProcessActions::terminate({0x3ffffff0, 5, "gone", std::nullopt}, false).outcome,
              TerminationOutcome::gone);
    // A live process without the start time it was seen with: nothing tells it from a
    // newcomer, so nothing is sent.
    Sleeper unknown;
    EXPECT_EQ(ProcessActions::terminate(shownAt(unknown.pid, 0), true).outcome, TerminationOutcome::unpinned);
    // Its start time alone, with neither a name nor a file, does not tell which program
    // the row showed.
    EXPECT_EQ(ProcessActions::terminate({unknown.pid, shown(unknown.pid).startTicks, {}, std::nullopt}, true).outcome,
              TerminationOutcome::unpinned);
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
    group.members = {sampled(marked.pid)};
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
    EXPECT_EQ(ProcessActions::terminate({thread->first, thread->second, "kworker", std::nullopt}, true).outcome,
              TerminationOutcome::refused);
}

TEST(ProcessActionsTest, TermThenKillReachesAChildThatIgnoresTerm) {
    Sleeper stubborn(true);
    const auto start = Platform::readProcessStartTicks(stubborn.pid);
    ASSERT_TRUE(start);
    EXPECT_EQ(ProcessActions::terminate(shownAt(stubborn.pid, start), false, 200ms).outcome,
              TerminationOutcome::stillRunning);
    EXPECT_TRUE(stubborn.alive());
    {
        Reaper reaper(stubborn.pid);
        EXPECT_EQ(ProcessActions::terminate(shownAt(stubborn.pid, start), true, 60000ms).outcome,
                  TerminationOutcome::exited);
    }
    stubborn.pid = -1;
}

TEST(ProcessActionsTest, AnUnreapedExitIsAZombieNotAnEnd) {
    // Killed while its parent (this test) does not wait: it stays a zombie.
    Sleeper killed;
    const auto row = shown(killed.pid);
    EXPECT_EQ(ProcessActions::terminate(row, true, 1000ms).outcome, TerminationOutcome::zombie);
    // Already a zombie before the request: ended, still unreaped, with no wait.
    EXPECT_EQ(ProcessActions::terminate(row, false, 1000ms).outcome, TerminationOutcome::zombie);
    const auto stat = Platform::readProcessStateAndStart(killed.pid);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->state, 'Z');
}

namespace {

alignas(16) char leaderlessStack[64 * 1024];

int sleepForever(void*) {
    for (;;) ::pause();
}

}  // namespace

// A process whose first thread has ended while another thread runs on: its stat
// line reads 'Z' as an unreaped exit does, yet the process lives. One that shrugs
// off the request is still running, not ended; only its real end is an end.
TEST(ProcessActionsTest, AProcessWhoseFirstThreadEndedIsStillRunningUntilItsLastThreadEnds) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGTERM, SIG_IGN);
        ZelkorTest::nameForkedChild("leaderless");
        // A bare thread of the same process (no allocation in a forked child).
        const int flags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
        if (::clone(sleepForever, leaderlessStack + sizeof leaderlessStack, flags, nullptr) < 0) ::_exit(90);
        ::close(ready[0]);
        (void)!::write(ready[1], "x", 1);
        ::syscall(SYS_exit, 0);  // this thread only
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    const auto leaderState = [&] {
        const auto stat = Platform::readProcessStateAndStart(pid);
        return stat ? stat->state : '?';
    };
    while (leaderState() != 'Z' && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(leaderState(), 'Z');
    const auto row = shown(pid);
    ASSERT_EQ(row.name, "leaderless");

    const auto asked = ProcessActions::terminate(row, false, 200ms).outcome;
    EXPECT_EQ(asked, TerminationOutcome::stillRunning);
    EXPECT_FALSE(ended(asked));
    ProcessGroup group;
    group.members = {sampled(pid)};
    EXPECT_EQ(ProcessActions::terminateGroup(group, false, 200ms).outcomes,
              (std::vector<std::pair<std::int32_t, TerminationOutcome>>{{pid, TerminationOutcome::stillRunning}}));
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the process still runs";

    {
        Reaper reaper(pid);
        EXPECT_EQ(ProcessActions::terminate(row, true, std::chrono::milliseconds(ZelkorTest::hangBound)).outcome,
                  TerminationOutcome::exited);
    }
}

namespace {

constexpr const char* foreignTableMarker = "ZELKOR_FOREIGN_PROCESS_TABLE";
constexpr const char* reuseMarker = "ZELKOR_PID_REUSED_WITHIN_A_TICK";

// Runs the test `name` of this binary again as the first process of a pid namespace of
// its own (with `extra` unshare options), `marker` set in its environment.
void runInPidNamespace(const std::string& name, std::vector<std::string> extra,
                       std::pair<std::string, std::string> marker) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    std::vector<std::string> arguments = {"-p", "-f"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {self.string(), "--gtest_filter=" + name, "--gtest_color=no"});
    auto result = CommandKit::CommandRunner::run(
        "/usr/bin/unshare", arguments, 120.0, CommandKit::CommandRunner::defaultOutputLimit,
        CommandKit::Environment{marker, {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}});
    if (result.launchError || (result.exitCode != 0 && result.stdoutText.find("[ RUN") == std::string::npos))
        GTEST_SKIP() << "the kernel refused a pid namespace: " << result.combinedOutput()
                     << result.launchError.value_or("");
    EXPECT_EQ(result.exitCode, 0) << result.combinedOutput();
    if (result.exitCode == 0 && result.stdoutText.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << result.combinedOutput();
    EXPECT_NE(result.stdoutText.find("[  PASSED  ] 1 test"), std::string::npos) << result.combinedOutput();
}

// Run as the first process of a pid namespace that still sees the outer /proc: the
// row names an outer process, and a process of this namespace holds the same number.
void endThroughAForeignTable(const std::string& facts) {
    ASSERT_EQ(::getpid(), 1);
    const auto space = facts.find(' ');
    const pid_t outer = std::stoi(facts.substr(0, space));
    const std::uint64_t start = std::stoull(facts.substr(space + 1));
    const auto row = shownAt(outer, start);
    ASSERT_FALSE(row.name.empty()) << "the outer process is listed here";
    { std::ofstream("/proc/sys/kernel/ns_last_pid") << outer - 1; }
    Sleeper local;
    ASSERT_EQ(local.pid, outer) << "the kernel did not hand out the number asked for";
    EXPECT_EQ(ProcessActions::terminate(row, true, 200ms).outcome, TerminationOutcome::unpinned);
    ProcessGroup group;
    group.members = {sampled(outer)};
    EXPECT_EQ(ProcessActions::terminateGroup(group, true, 200ms).outcomes,
              (std::vector<std::pair<std::int32_t, TerminationOutcome>>{{outer, TerminationOutcome::unpinned}}));
    EXPECT_TRUE(local.alive()) << "another process under the same number";
}

}  // namespace

// A process table of another pid namespace (a host's /proc seen from a container)
// names processes that its numbers do not name here: an end through it would reach a
// process of this namespace under the same number, or none and call the shown one
// gone. Nothing is sent, and the shown process runs on.
TEST(ProcessActionsTest, APidFromAnotherNamespacesTableIsNeverSignalled) {
    if (const char* facts = std::getenv(foreignTableMarker)) {
        endThroughAForeignTable(facts);
        return;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root";
    if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare(1) is not installed";
    Sleeper outer;
    const auto start = Platform::readProcessStartTicks(outer.pid);
    ASSERT_TRUE(start);
    // No --mount-proc: the namespace keeps reading this /proc.
    runInPidNamespace("ProcessActionsTest.APidFromAnotherNamespacesTableIsNeverSignalled", {},
                      {foreignTableMarker, std::to_string(outer.pid) + " " + std::to_string(*start)});
    EXPECT_TRUE(outer.alive());
    // Read from this namespace's own table the same row is ended as usual.
    Reaper reaper(outer.pid);
    EXPECT_EQ(ProcessActions::terminate(shownAt(outer.pid, start), true, std::chrono::milliseconds(ZelkorTest::hangBound))
                  .outcome,
              TerminationOutcome::exited);
    outer.pid = -1;
}

namespace {

// In a pid namespace of its own, where the next pid is set through ns_last_pid: a
// sampled process ends and a newcomer of the same program takes its pid within the
// clock tick of its start, so pid, start time, name and file all agree with the row.
void reuseWithinATick() {
    ASSERT_EQ(::getpid(), 1) << "runs as the namespace's first process";
    // Most tries agree on a quiet machine; one too slow to start a process within a tick
    // never makes the case, and there is nothing to check.
    for (int tries = 0; tries < 200; ++tries) {
        ProcessScanner scanner;
        ProcessSampler sampler(scanner);
        Sleeper first;
        std::optional<ShownProcess> row;
        for (const auto& reading : sampler.sampleAll())
            if (reading.pid == first.pid) row = ShownProcess::of(reading);
        ASSERT_TRUE(row);
        if (!row->lifetime) GTEST_SKIP() << "this kernel's pidfds carry no lifetime number";
        ::kill(first.pid, SIGKILL);
        ::waitpid(first.pid, nullptr, 0);
        { std::ofstream("/proc/sys/kernel/ns_last_pid") << row->pid - 1; }
        first.pid = -1;
        Sleeper newcomer;
        const auto now = shown(newcomer.pid);
        // Another tick, or (rarely) another pid: try again until the two agree.
        if (newcomer.pid != row->pid || now.startTicks != row->startTicks) continue;
        ASSERT_EQ(now.name, row->name);
        ASSERT_EQ(now.executable, row->executable);
        EXPECT_EQ(ProcessActions::terminate(*row, true, 200ms).outcome, TerminationOutcome::changed);
        ProcessGroup group;
        group.members = {ProcessReading::make(row->pid, row->name, 0, 0, {}, {})};
        group.members.front().startTicks = row->startTicks;
        group.members.front().executable = row->executable;
        group.members.front().lifetime = row->lifetime;
        EXPECT_EQ(ProcessActions::terminateGroup(group, true, 200ms).outcomes,
                  (std::vector<std::pair<std::int32_t, TerminationOutcome>>{{row->pid, TerminationOutcome::changed}}));
        EXPECT_TRUE(newcomer.alive()) << "the newcomer was signalled";
        return;
    }
    GTEST_SKIP() << "no pid was handed out again within a clock tick in 200 tries";
}

}  // namespace

// A newcomer under the pid of a process shown a moment ago, started within the same
// clock tick, of the same program: only the kernel's lifetime number of the sampled
// process tells them apart, and the newcomer is never signalled.
TEST(ProcessActionsTest, ANewcomerUnderThePidWithinTheSameTickIsNeverSignalled) {
    if (std::getenv(reuseMarker) != nullptr) {
        reuseWithinATick();
        return;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root";
    if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare(1) is not installed";
    runInPidNamespace("ProcessActionsTest.ANewcomerUnderThePidWithinTheSameTickIsNeverSignalled", {"--mount-proc"},
                      {reuseMarker, "1"});
}

TEST(ProcessActionsTest, AnotherProcessUnderTheSamePidIsNeverSignalled) {
    Sleeper target;
    const auto start = Platform::readProcessStartTicks(target.pid);
    ASSERT_TRUE(start);
    EXPECT_EQ(ProcessActions::terminate(shownAt(target.pid, *start + 1), true).outcome, TerminationOutcome::changed);
    EXPECT_TRUE(target.alive());

    // Reaped: the pid is free (or, rarely, someone else's): never signalled.
    const auto row = shownAt(target.pid, start);
    ::kill(target.pid, SIGKILL);
    ::waitpid(target.pid, nullptr, 0);
    target.pid = -1;
    const auto outcome = ProcessActions::terminate(row, true).outcome;
    EXPECT_TRUE(outcome == TerminationOutcome::gone || outcome == TerminationOutcome::changed);
}

TEST(ProcessActionsTest, GroupSignalsEveryCheckedMemberThenWaitsForAllTogether) {
    Sleeper polite;
    Sleeper stubborn(true);
    Sleeper unsampled;
    ProcessGroup group;
    auto stale = sampled(stubborn.pid);
    stale.startTicks += 1;
    group.members = {ProcessReading::make(0x3ffffff0, "gone", 0, 0, {}, {}), sampled(polite.pid),
                     sampled(stubborn.pid), stale, ProcessReading::make(unsampled.pid, "x", 0, 0, {}, {})};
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
    const auto row = shown(rootOwned.pid);
    const pid_t probe = ::fork();
    if (probe == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        const auto outcome = ProcessActions::terminate(row, true, 200ms).outcome;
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

namespace {

/// A shell that waits for a line on its standard input, then becomes `then` by exec.
struct Shell {
    pid_t pid = -1;
    int input = -1;
    explicit Shell(const std::string& then) {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[0], 0);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            const std::string script = "read line; exec " + then;
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[0]);
        input = pipeFds[1];
    }
    void go() { (void)!::write(input, "\n", 1); }
    ~Shell() {
        if (input >= 0) ::close(input);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

/// Waits until `condition` holds, up to the hang bound.
template <typename Condition>
bool eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

}  // namespace

// The same pid and start time may run another program by the time the user acts: a
// launcher that execs its application, `exec` in a shell. Such a process is refused
// and named by what it runs now, by its running file even where the short name stays;
// a process that only renamed itself still runs the file shown and is ended.
TEST(ProcessActionsTest, AProcessThatExecdAnotherProgramIsNeverSignalled) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("zelkor-exec-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::canonical("/bin/sh"), folder / "sh",
                               std::filesystem::copy_options::overwrite_existing);
    const auto fileId = [](const std::filesystem::path& file) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        return Platform::ExecutableId{static_cast<std::uint64_t>(status.st_dev),
                                      static_cast<std::uint64_t>(status.st_ino)};
    };
    const struct {
        const char* what;
        std::string then;
        std::filesystem::path file;
        std::string nowRuns;
    } cases[] = {
        {"another program", "/bin/sleep 600", "/bin/sleep", "sleep"},
        {"a copy under the same short name", (folder / "sh").string() + " -c 'read again'", folder / "sh", "sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shell shell(c.then);
        // Sampled once the child runs the shell (until its exec it is a copy of this test).
        const auto shellFile = fileId("/bin/sh");
        ASSERT_TRUE(eventually([&] { return Platform::readExecutableId(shell.pid) == shellFile; }));
        const ShownProcess row = shown(shell.pid);
        ASSERT_EQ(row.executable, shellFile);
        shell.go();
        const auto then = fileId(c.file);
        ASSERT_TRUE(eventually([&] { return Platform::readExecutableId(shell.pid) == then; }));
        for (const bool force : {false, true}) {
            const auto single = ProcessActions::terminate(row, force, 200ms);
            EXPECT_EQ(single, (Termination{TerminationOutcome::otherProgram, c.nowRuns}));
            ProcessGroup group;
            group.members = {sampled(shell.pid)};
            group.members.front().executable = row.executable;
            const auto all = ProcessActions::terminateGroup(group, force, 200ms);
            EXPECT_EQ(all.outcomes, (std::vector<std::pair<std::int32_t, TerminationOutcome>>{
                                        {shell.pid, TerminationOutcome::otherProgram}}));
            EXPECT_EQ(all.nowRuns, (std::vector<std::pair<std::int32_t, std::string>>{{shell.pid, c.nowRuns}}));
            EXPECT_FALSE(all.anyAccepted());
        }
        EXPECT_EQ(::waitpid(shell.pid, nullptr, WNOHANG), 0) << "never signalled";
    }
    std::filesystem::remove_all(folder);

    // Renamed after the sample: the same file, so the program shown; ended.
    int command[2];
    ASSERT_EQ(::pipe(command), 0);
    const pid_t renamer = ::fork();
    if (renamer == 0) {
        char byte;
        (void)!::read(command[0], &byte, 1);
        ZelkorTest::nameForkedChild("renamedprog");
        for (;;) ::pause();
    }
    ::close(command[0]);
    const ShownProcess row = shown(renamer);
    (void)!::write(command[1], "r", 1);
    ::close(command[1]);
    ASSERT_TRUE(eventually([&] {
        const auto record = Platform::readProcessRecord(renamer);
        return record && record->stat.comm == "renamedprog";
    }));
    {
        Reaper reaper(renamer);
        EXPECT_EQ(ProcessActions::terminate(row, false, 60000ms), (Termination{TerminationOutcome::exited, {}}));
    }
}

// The rule by itself: the running file decides where both reads have it; the name
// decides where either lacks it; nothing decides for nothing.
TEST(ProcessActionsTest, SameProgramIsTheFileWhereKnownElseTheName) {
    const Platform::ExecutableId a{1, 10};
    const Platform::ExecutableId b{1, 11};
    const struct {
        ShownProcess shown;
        std::string nameNow;
        std::optional<Platform::ExecutableId> fileNow;
        bool same;
    } cases[] = {
        {{7, 1, "app", a}, "app", a, true},
        {{7, 1, "app", a}, "renamed", a, true},   // renamed itself: the same file
        {{7, 1, "app", a}, "app", b, false},      // exec'd another file of the same name
        {{7, 1, "app", a}, "other", b, false},
        {{7, 1, "app", std::nullopt}, "app", b, true},  // the row could not read the file
        {{7, 1, "app", a}, "app", std::nullopt, true},  // nor can we now: the name tells
        {{7, 1, "app", a}, "other", std::nullopt, false},
        {{7, 1, "Bad\xff", std::nullopt}, "Bad\xfe", std::nullopt, false},  // a byte apart
        {{7, 1, "", std::nullopt}, "", std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sameProgram(c.shown, c.nameNow, c.fileNow), c.same) << c.shown.name << " / " << c.nameNow;
}
