// Runs children of its own and reads them through this machine's /proc; the pid
// reuse case re-runs the test binary in a pid namespace of its own (unshare -p).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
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
#include "MonitorKit/ProcessActions.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "ZelkorTest/ForkedChild.hpp"
#include "ZelkorTest/HangBound.hpp"
#include "ZelkorTest/TempDir.hpp"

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

/// A child that sleeps in a read of its command pipe and, told, renames itself or
/// maps and touches every page of a shared file it was given; it answers once done.
/// Between two commands it runs nothing at all. Killed and reaped when this goes.
class ObedientChild {
public:
    explicit ObedientChild(int sharedFile) {
        if (::pipe(m_commands) != 0 || ::pipe(m_answers) != 0) return;
        pid = ::fork();
        if (pid != 0) {
            if (pid < 0 || !answered() || !asleep()) end();
            return;
        }
        ::alarm(30);  // bounded even if the parent dies
        (void)!::write(m_answers[1], "r", 1);
        for (;;) {
            char command[17] = {};
            if (::read(m_commands[0], command, 16) <= 0) ::_exit(1);
            if (command[0] == 'n') {
                ZelkorTest::nameForkedChild(command + 1);
            } else if (command[0] == 'm') {
                struct stat file {};
                ::fstat(sharedFile, &file);
                auto* pages = static_cast<volatile char*>(
                    ::mmap(nullptr, static_cast<std::size_t>(file.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, sharedFile, 0));
                if (pages == MAP_FAILED) ::_exit(1);
                for (off_t at = 0; at < file.st_size; at += 4096) pages[at] = 1;
            }
            (void)!::write(m_answers[1], "k", 1);
        }
    }
    ~ObedientChild() { end(); }
    bool rename(const std::string& name) { return tell("n" + name); }
    bool mapTheFile() { return tell("m"); }
    /// Its CPU clock, to the nanosecond.
    std::uint64_t cpuNanos() const {
        clockid_t clock{};
        timespec time{};
        if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &time) != 0) return 0;
        return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(time.tv_nsec);
    }
    /// Its resident bytes as statm gives them now.
    std::uint64_t residentBytes() const {
        std::uint64_t size = 0, resident = 0;
        std::ifstream("/proc/" + std::to_string(pid) + "/statm") >> size >> resident;
        return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    }
    void end() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
        for (int* fd : {&m_commands[0], &m_commands[1], &m_answers[0], &m_answers[1]})
            if (*fd >= 0) ::close(std::exchange(*fd, -1));
    }
    pid_t pid = -1;

private:
    bool tell(std::string command) {
        command.resize(16, '\0');
        return ::write(m_commands[1], command.data(), 16) == 16 && answered() && asleep();
    }
    // It answers before it goes back to its read: until it sleeps there, it still runs.
    bool asleep() const {
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        while (std::chrono::steady_clock::now() < deadline) {
            std::string line;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
            const auto close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    bool answered() {
        char answer = 0;
        return ::read(m_answers[0], &answer, 1) == 1;
    }
    int m_commands[2] = {-1, -1};
    int m_answers[2] = {-1, -1};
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

// A process that does not run is followed through its CPU clock alone on most walks.
// What it could only change by running (its name, its CPU time) is this walk's at
// every walk, whatever the walk's place in the rotation; what may change while it
// sleeps (its resident pages, dropped here with the file they map) is read within the
// rotation of whole reads.
TEST(ProcessScannerLive, AnIdleProcessShowsWhatItDidAtOnceAndItsMemoryWithinTheRotation) {
    ZelkorTest::TempDir scratch("idle-child");
    constexpr off_t mapped = 8 << 20;
    const int file = ::open((scratch / "mapped").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::ftruncate(file, mapped), 0);
    ObedientChild child(file);
    ASSERT_GT(child.pid, 0);
    ProcessScanner scanner;  // of its own: no walk shared with other tests
    ProcessSampler sampler(scanner);
    sampler.sampleAll();

    // Three walks a round, so that over as many rounds as the rotation is long the
    // renaming walk takes every place in it.
    for (std::uint64_t round = 0; round < ProcessScanner::idleFullReadEvery; ++round) {
        const std::string name = "renamed-" + std::to_string(round);
        ASSERT_TRUE(child.rename(name));
        for (int walk = 0; walk < 3; ++walk) {
            const auto readings = sampler.sampleAll();
            const ProcessReading* reading = find(readings, child.pid);
            ASSERT_NE(reading, nullptr);
            EXPECT_EQ(reading->name, name) << "round " << round << ", walk " << walk;
            if (walk > 0) {
                EXPECT_TRUE(reading->cpuMeasured);
                EXPECT_EQ(reading->cpuFraction, 0) << "it ran nothing since the walk before";
            }
        }
    }

    ASSERT_TRUE(child.mapTheFile());
    const ProcessReading* grown = nullptr;
    auto afterMapping = sampler.sampleAll();
    grown = find(afterMapping, child.pid);
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(grown->residentBytes, static_cast<std::uint64_t>(mapped)) << "it ran: read whole at once";
    EXPECT_EQ(grown->residentBytes, child.residentBytes());
    // Walks enough for its running file to be compared once since it ran: from then
    // on nothing but the rotation reads it whole.
    for (std::uint64_t walk = 0; walk < ProcessScanner::executableCheckEvery; ++walk) sampler.sampleAll();

    // Truncating the file takes its pages out of the child's memory while the child
    // sleeps in its read.
    const std::uint64_t clockBefore = child.cpuNanos();
    ASSERT_EQ(::ftruncate(file, 0), 0);
    const std::uint64_t shrunk = child.residentBytes();
    ASSERT_LE(shrunk + static_cast<std::uint64_t>(mapped) / 2, grown->residentBytes);
    std::uint64_t walks = 0;
    std::uint64_t shown = grown->residentBytes;
    while (walks < ProcessScanner::idleFullReadEvery && shown != shrunk) {
        const auto readings = sampler.sampleAll();
        const ProcessReading* reading = find(readings, child.pid);
        ASSERT_NE(reading, nullptr);
        shown = reading->residentBytes;
        ++walks;
    }
    EXPECT_EQ(shown, shrunk) << "within " << ProcessScanner::idleFullReadEvery << " walks";
    EXPECT_EQ(child.cpuNanos(), clockBefore) << "the child never ran: the rotation brought its new size";
    ::close(file);
}

// An exec of another file under the same short name is work the process does: the
// file it now runs is known within the walks that compare the running file, even when
// it sleeps from then on.
TEST(ProcessScannerLive, AnExecUnderTheSameNameIsFoundThoughTheProcessSleepsAfter) {
    const auto shell = std::filesystem::canonical("/bin/sh");
    ZelkorTest::TempDir scratch("same-name");
    std::filesystem::create_directories(scratch / "a");
    std::filesystem::create_directories(scratch / "b");
    const auto first = scratch / "a" / "relay";
    const auto second = scratch / "b" / "relay";
    std::filesystem::copy_file(shell, first);
    std::filesystem::copy_file(shell, second);
    int input[2] = {-1, -1};
    ASSERT_EQ(::pipe(input), 0);
    const std::string script = "read line; exec " + second.string() + " -c 'read line'";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input[0], 0);
        ::close(input[1]);
        ::alarm(30);
        ::execl(first.c_str(), "relay", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ASSERT_GT(pid, 0);
    const auto runs = [&](const std::filesystem::path& file) {
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        std::error_code error;
        while (std::chrono::steady_clock::now() < deadline &&
               std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) != file)
            std::this_thread::sleep_for(2ms);
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == file;
    };
    const auto idOf = [](const std::filesystem::path& file) {
        struct stat status {};
        ::stat(file.c_str(), &status);
        return Platform::ExecutableId{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    };
    const auto end = [&] {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(input[1]);
    };
    if (!runs(first)) {
        end();
        FAIL() << "the first shell did not start";
    }

    const auto asleep = [&] {
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        while (std::chrono::steady_clock::now() < deadline) {
            std::string line;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
            const auto close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    };

    ProcessScanner scanner;
    ProcessSampler sampler(scanner);
    const bool slept = asleep();
    auto before = sampler.sampleAll();
    const ProcessReading* shown = find(before, pid);
    // Walks of the shell asleep in its read, its running file compared meanwhile, up to
    // the place in the rotation where the first walk after the exec is three walks
    // before its next comparison: the last one it may wait for.
    const auto turnOfNextWalk = [&] {
        return (scanner.walkCount() + 1 + static_cast<std::uint64_t>(pid)) % ProcessScanner::executableCheckEvery;
    };
    for (std::uint64_t walk = 0; walk < ProcessScanner::executableCheckEvery || turnOfNextWalk() != 1; ++walk)
        sampler.sampleAll();
    (void)!::write(input[1], "go\n", 3);
    const bool execd = runs(second) && asleep();
    std::optional<Platform::ExecutableId> seen;
    std::uint64_t walks = 0;
    while (execd && walks < ProcessScanner::executableCheckEvery && seen != idOf(second)) {
        const auto readings = sampler.sampleAll();
        const ProcessReading* reading = find(readings, pid);
        if (reading == nullptr) break;
        seen = reading->executable;
        ++walks;
    }
    end();
    ASSERT_TRUE(slept);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->executable, idOf(first));
    ASSERT_TRUE(execd);
    EXPECT_EQ(seen, idOf(second)) << "within " << ProcessScanner::executableCheckEvery << " walks";
}

namespace {

// Where the unified cgroup hierarchy is mounted, when this process may make groups in it.
std::optional<std::filesystem::path> writableUnifiedCgroup() {
    if (::geteuid() != 0) return std::nullopt;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        const auto dash = line.find(" - cgroup2 ");
        if (dash == std::string::npos) continue;
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (root == "/" && ::access(point.c_str(), W_OK) == 0) return std::filesystem::path(point);
    }
    return std::nullopt;
}

// Two application scopes of a group of the test's own, removed with it; the
// processes moved into them are moved back to the hierarchy's root first.
struct Scopes {
    std::filesystem::path top;
    explicit Scopes(const std::filesystem::path& mount)
        : top(mount / ("zelkor-scanner-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(top / "app-gnome-org.example.First-1.scope");
        std::filesystem::create_directories(top / "app-gnome-org.example.Second-2.scope");
    }
    bool move(pid_t pid, const std::string& scope) const {
        std::ofstream procs(top / scope / "cgroup.procs");
        procs << pid << std::flush;
        return procs.good();
    }
    ~Scopes() {
        for (const char* scope : {"app-gnome-org.example.First-1.scope", "app-gnome-org.example.Second-2.scope"}) {
            std::ifstream procs(top / scope / "cgroup.procs");
            std::string pid;
            while (procs >> pid) std::ofstream(top.parent_path() / "cgroup.procs") << pid << std::flush;
            ::rmdir((top / scope).c_str());
        }
        ::rmdir(top.c_str());
    }
};

}  // namespace

// Moving a process into another application's scope takes nothing of its own time:
// a process that sleeps through the move is shown in the application it belongs to
// now within the rotation's whole reads, not in the one it was first seen in; and an
// end of the application it was shown in leaves it alone.
TEST(ProcessScannerLive, AProcessMovedToAnotherApplicationIsShownAndEndedInIt) {
    const auto mount = writableUnifiedCgroup();
    if (!mount) GTEST_SKIP() << "needs root and a writable cgroup2 hierarchy";
    Scopes scopes(*mount);
    Program child({"/usr/bin/sleep", "600"});
    ASSERT_TRUE(scopes.move(child.pid, "app-gnome-org.example.First-1.scope"));
    ProcessScanner scanner;
    ProcessSampler sampler(scanner);
    const auto first = sampler.sampleAll();
    const ProcessReading* before = find(first, child.pid);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->applicationId, "org.example.First");

    ASSERT_TRUE(scopes.move(child.pid, "app-gnome-org.example.Second-2.scope"));
    std::optional<std::string> shown = before->applicationId;
    for (std::uint64_t walk = 0; walk < ProcessScanner::scopeCheckEvery && shown != "org.example.Second"; ++walk) {
        const auto readings = sampler.sampleAll();
        const ProcessReading* reading = find(readings, child.pid);
        ASSERT_NE(reading, nullptr);
        shown = reading->applicationId;
    }
    EXPECT_EQ(shown, "org.example.Second") << "within " << ProcessScanner::scopeCheckEvery << " walks";

    // The first application's group as it was drawn before the move.
    ProcessGroup drawn;
    drawn.id = "app:org.example.First";
    drawn.applicationId = "org.example.First";
    drawn.members = {*before};
    const auto asked = ProcessActions::terminateGroup(drawn, true, 200ms);
    EXPECT_EQ(asked.outcomes, (std::vector<std::pair<std::int32_t, TerminationOutcome>>{
                                  {child.pid, TerminationOutcome::leftGroup}}));
    int status = 0;
    EXPECT_EQ(::waitpid(child.pid, &status, WNOHANG), 0) << "still running";
    // Its row in the application it sits in now ends it.
    const auto now = sampler.sampleAll();
    const ProcessReading* current = find(now, child.pid);
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(accepted(ProcessActions::terminate(ShownProcess::of(*current), true).outcome));
    child.end();
}
