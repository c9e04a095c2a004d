// Runs children of its own and reads them through this machine's /proc; the pid
// reuse case re-runs the test binary in a pid namespace of its own (unshare -p).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "CommandKit/CommandRunner.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "Platform/ProcessUsage.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

constexpr const char* namespaceMarker = "ZELKOR_PID_NAMESPACE_SCANNER";

// A child running `program` with its arguments, once its exec is done (its exe
// link names the program) and its stat line counts resident pages (the kernel sums
// its per-CPU page counters lazily, so a process just started may still read 0, and
// its reader then keeps no statm for it); killed and reaped by the destructor.
struct Program {
    pid_t pid = -1;
    explicit Program(std::vector<std::string> argv) {
        pid = ::fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        std::error_code error;
        while (std::chrono::steady_clock::now() < deadline &&
               std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) != argv[0])
            std::this_thread::sleep_for(2ms);
        while (std::chrono::steady_clock::now() < deadline && residentPages() == 0) std::this_thread::sleep_for(2ms);
    }
    // The resident pages its stat line reports (field 24, counted from after the name),
    // which is what a reader looks at before it reads statm at all.
    long residentPages() const {
        std::string line;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        for (int number = 3; number <= 24 && fields >> field; ++number) {
            if (number == 24) return std::atol(field.c_str());
        }
        return 0;
    }
    void end() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Program() { end(); }
};

const ProcessReading* find(const std::vector<ProcessReading>& readings, pid_t pid) {
    for (const auto& reading : readings) {
        if (reading.pid == pid) return &reading;
    }
    return nullptr;
}

bool listed(const std::vector<pid_t>& pids, pid_t pid) { return std::binary_search(pids.begin(), pids.end(), pid); }

// Inside the namespace this process is pid 1 and nothing else runs, so no pid is
// handed out unless the test starts a process, and ns_last_pid chooses the next one.
void pidReuseInOwnNamespace() {
    ASSERT_EQ(::getpid(), 1) << "runs as the namespace's first process";
    ProcessScanner scanner;
    ProcessSampler sampler(scanner);

    Program first({"/usr/bin/sleep", "60"});
    auto before = sampler.sampleAll();
    const ProcessReading* old = find(before, first.pid);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->path, "/usr/bin/sleep");
    const pid_t reused = first.pid;
    const std::uint64_t oldStart = old->startTicks;

    first.end();
    EXPECT_EQ(find(sampler.sampleAll(), reused), nullptr) << "an ended process is dropped, not shown as it was";

    // The pid is handed out again, so the last pid the kernel reports is the one it
    // reported before: the newcomer is found by listing all the same. A later clock
    // tick gives it another start time.
    std::this_thread::sleep_for(30ms);
    { std::ofstream("/proc/sys/kernel/ns_last_pid") << reused - 1; }
    Program second({"/usr/bin/tail", "-f", "/dev/null"});
    ASSERT_EQ(second.pid, reused) << "the kernel did not hand out the freed pid again";
    auto after = sampler.sampleAll();
    const ProcessReading* newcomer = find(after, reused);
    ASSERT_NE(newcomer, nullptr) << "a new process under a known pid is listed";
    EXPECT_EQ(newcomer->path, "/usr/bin/tail") << "its own facts, not the pid's previous owner's";
    EXPECT_EQ(newcomer->name, "tail");
    EXPECT_NE(newcomer->startTicks, oldStart);
    EXPECT_EQ(newcomer->startTicks, Platform::readProcessStartTicks(reused));
    EXPECT_EQ(newcomer->cpuFraction, 0) << "a new lifetime starts from zero";

    // Once more with no pass in between: the last pass knew the pid with the tail's
    // facts and its files open.
    second.end();
    std::this_thread::sleep_for(30ms);
    { std::ofstream("/proc/sys/kernel/ns_last_pid") << reused - 1; }
    Program third({"/usr/bin/sleep", "60"});
    ASSERT_EQ(third.pid, reused);
    const auto last = sampler.sampleAll();
    const ProcessReading* latest = find(last, reused);
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->path, "/usr/bin/sleep");
    EXPECT_EQ(latest->startTicks, Platform::readProcessStartTicks(reused));
    third.end();

    // The reader alone: a process that ends between the listing and its read is
    // absent, whether its files were kept from a pass before or not.
    Platform::ProcessUsageReader reader;
    Program kept({"/usr/bin/sleep", "60"});
    ASSERT_TRUE(listed(reader.listProcessIds(), kept.pid));
    ASSERT_TRUE(reader.read(kept.pid, false));
    EXPECT_EQ(reader.keptFileCount(), 1u) << "its stat; statm is opened only when a page may have moved";
    ASSERT_TRUE(listed(reader.listProcessIds(), kept.pid));
    const pid_t keptPid = kept.pid;
    kept.end();
    EXPECT_FALSE(reader.read(keptPid, false)) << "its kept stat says gone";

    Program fresh({"/usr/bin/sleep", "60"});
    ASSERT_TRUE(listed(reader.listProcessIds(), fresh.pid)) << "a process started since is listed";
    const pid_t freshPid = fresh.pid;
    fresh.end();
    EXPECT_FALSE(reader.read(freshPid, false));
    EXPECT_FALSE(listed(reader.listProcessIds(), freshPid));
    EXPECT_FALSE(listed(reader.listProcessIds(), keptPid));
}


/// A child that, told once, grows by `bytes` of touched anonymous memory, says so and
/// then idles; killed and reaped when this goes. `pid` is -1 when it could not start,
/// `grow()` false when the child did not grow.
class GrowingChild {
public:
    explicit GrowingChild(std::size_t bytes) {
        if (::pipe(m_go) != 0 || ::pipe(m_done) != 0) return;
        pid = ::fork();
        if (pid != 0) {
            // Ready only once the child's own start (its copy-on-write faults right after
            // the fork) is over, so a reading before the growth sees an idle process.
            char ready = 0;
            if (pid < 0 || ::read(m_done[0], &ready, 1) != 1) end();
            return;
        }
        ::alarm(30);  // bounded even if the parent dies
        char byte = 0;
        (void)!::write(m_done[1], "r", 1);
        if (::read(m_go[0], &byte, 1) != 1) ::_exit(1);
        // Every page written through a volatile pointer: a compiler may drop a memset
        // of memory that nobody reads again, and the page would never be touched.
        volatile char* memory = static_cast<char*>(std::malloc(bytes));
        for (std::size_t at = 0; at < bytes; at += 4096) memory[at] = 1;
        (void)!::write(m_done[1], "x", 1);
        // Idle from here on through a call it has already made: a first call of anything
        // else (pause, its lazy binding) would fault in pages after it said it was done,
        // while the test compares two readings of its size.
        for (;;) (void)!::read(m_go[0], &byte, 1);
    }
    ~GrowingChild() { end(); }
    bool grow() {
        char byte = 0;
        return ::write(m_go[1], "x", 1) == 1 && ::read(m_done[0], &byte, 1) == 1;
    }
    void end() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        for (int* fd : {&m_go[0], &m_go[1], &m_done[0], &m_done[1]})
            if (*fd >= 0) ::close(std::exchange(*fd, -1));
    }
    pid_t pid = -1;

private:
    int m_go[2] = {-1, -1};
    int m_done[2] = {-1, -1};
};

}  // namespace

TEST(ProcessScannerLive, AReusedPidGetsFreshFactsAndAnEndedProcessIsDropped) {
    if (std::getenv(namespaceMarker) != nullptr) {
        pidReuseInOwnNamespace();
        return;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace needs root";
    if (::access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "unshare(1) is not installed";
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    auto result = CommandKit::CommandRunner::run(
        "/usr/bin/unshare",
        {"-p", "-f", "--mount-proc", self.string(),
         "--gtest_filter=ProcessScannerLive.AReusedPidGetsFreshFactsAndAnEndedProcessIsDropped", "--gtest_color=no"},
        60.0, CommandKit::CommandRunner::defaultOutputLimit,
        CommandKit::Environment{{namespaceMarker, "1"}, {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}});
    if (result.launchError || (result.exitCode != 0 && result.stdoutText.find("[ RUN") == std::string::npos))
        GTEST_SKIP() << "the kernel refused a pid namespace: " << result.combinedOutput()
                     << result.launchError.value_or("");
    EXPECT_EQ(result.exitCode, 0) << result.combinedOutput();
    EXPECT_NE(result.stdoutText.find("[  PASSED  ] 1 test"), std::string::npos) << result.combinedOutput();
}

// The files kept open between passes are read again in place: a child that grows
// between two passes shows its new size, the one ps(1) reports.
TEST(ProcessScannerLive, KeptFilesFollowAGrowingChildAsPsSeesIt) {
    if (::access("/usr/bin/ps", X_OK) != 0) GTEST_SKIP() << "ps(1) is not installed";
    constexpr std::size_t grown = 64u << 20;
    GrowingChild growing(grown);
    ASSERT_GE(growing.pid, 0);
    const pid_t child = growing.pid;
    ProcessScanner scanner;  // of its own: no walk shared with other tests
    ProcessSampler sampler(scanner);
    auto first = sampler.sampleAll();
    const ProcessReading* small = find(first, child);
    const bool grew = growing.grow();
    auto second = sampler.sampleAll();
    auto ps = CommandKit::CommandRunner::run("/usr/bin/ps", {"-o", "rss=", "-p", std::to_string(child)}, 10.0);
    growing.end();

    ASSERT_TRUE(grew);
    ASSERT_NE(small, nullptr);
    const ProcessReading* large = find(second, child);
    ASSERT_NE(large, nullptr);
    EXPECT_GE(large->residentBytes, small->residentBytes + grown - (1u << 20));
    EXPECT_GE(large->footprintBytes, small->footprintBytes + grown - (1u << 20)) << "anonymous memory";
    ASSERT_EQ(ps.exitCode, 0) << ps.combinedOutput();
    EXPECT_EQ(large->residentBytes, std::stoull(ps.stdoutText) * 1024) << "the child is idle: both read one size";
}

// An idle process costs its stat line alone: its memory split is the last statm's
// while no page comes or goes, a grown process is split afresh at once, and an idle
// one is split afresh again after a bounded number of reads.
TEST(ProcessScannerLive, StatmIsReadOnlyWhenAPageMayHaveMoved) {
    constexpr std::size_t grown = 32u << 20;
    GrowingChild growing(grown);
    ASSERT_GE(growing.pid, 0);
    const pid_t child = growing.pid;
    Platform::ProcessUsageReader reader;
    const auto pass = [&] {
        reader.listProcessIds();
        return reader.read(child, false);
    };
    const auto first = pass();
    const std::size_t split = reader.statmReads();
    const auto idle = pass();
    const std::size_t afterIdle = reader.statmReads();
    const bool grew = growing.grow();
    const auto large = pass();
    const std::size_t afterGrowth = reader.statmReads();
    std::vector<std::size_t> idleReads;
    for (int i = 0; i <= Platform::ProcessUsageReader::splitReuses; ++i) {
        pass();
        idleReads.push_back(reader.statmReads());
    }
    growing.end();

    ASSERT_TRUE(first && idle && large && grew);
    EXPECT_GE(split, 1u);
    EXPECT_EQ(afterIdle, split) << "nothing moved: no statm read";
    EXPECT_EQ(idle->footprintBytes, first->footprintBytes);
    EXPECT_EQ(idle->residentBytes, first->residentBytes);
    EXPECT_EQ(afterGrowth, split + 1) << "the faults of the growth ask for a new split";
    EXPECT_GE(large->footprintBytes, first->footprintBytes + grown - (1u << 20));
    EXPECT_EQ(idleReads.front(), afterGrowth);
    EXPECT_EQ(idleReads.back(), afterGrowth + 1) << "an idle split is taken again after splitReuses reads";
}

// A kernel thread is read whole once and then through its schedstat alone: its CPU
// time is the scheduler's run time the kernel reports around the read, its name and
// start are the ones its stat line gave, and it keeps one file open, not two.
TEST(ProcessScannerLive, KernelThreadsAreReadThroughTheirSchedstatAlone) {
    const auto runTime = [](pid_t pid) -> std::optional<std::uint64_t> {
        std::uint64_t nanos = 0;
        if (std::ifstream("/proc/" + std::to_string(pid) + "/schedstat") >> nanos) return nanos;
        return std::nullopt;
    };
    Platform::ProcessUsageReader reader;
    pid_t kernelThread = 0;
    for (pid_t pid : reader.listProcessIds()) {
        std::string line;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
        auto stat = Platform::parseProcessStatLine(line);
        // A kworker may end between two reads; kthreadd's children that are not
        // workers (ksoftirqd, migration, rcu) live as long as the machine.
        if (stat && stat->number<std::uint64_t>(9).value_or(0) & 0x00200000 && !stat->comm().starts_with("kworker") &&
            runTime(pid)) {
            kernelThread = pid;
            break;
        }
    }
    if (kernelThread == 0) GTEST_SKIP() << "no kernel thread with a schedstat is visible here";

    std::optional<Platform::ProcessUsage> first, second;
    for (auto* usage : {&first, &second}) {
        ASSERT_TRUE(listed(reader.listProcessIds(), kernelThread));
        const auto before = runTime(kernelThread);
        *usage = reader.read(kernelThread, false);
        const auto after = runTime(kernelThread);
        ASSERT_TRUE(*usage && before && after);
        EXPECT_TRUE((*usage)->kernelThread);
        ASSERT_TRUE((*usage)->cpuNanos);
        EXPECT_GE(*(*usage)->cpuNanos, *before);
        EXPECT_LE(*(*usage)->cpuNanos, *after);
        EXPECT_EQ((*usage)->footprintBytes, 0u);
        EXPECT_EQ(reader.keptFileCount(), 1u) << "schedstat alone stays open";
    }
    EXPECT_EQ(second->comm, first->comm);
    EXPECT_EQ(second->startTicks, first->startTicks);
    EXPECT_EQ(second->startTicks, Platform::readProcessStartTicks(kernelThread));
}
