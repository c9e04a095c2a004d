/*
 * Checks CPU shares, memory figures, names and application ids read from a fake machine's proc
 * files. A test writes processes with put, samples, advances the machine's clock, rewrites the
 * files and samples again; a share is the growth in CPU time between two reads divided by the time
 * between them. Samplers read through a common ProcessScanner, which decides when a walk is shared
 * and which facts are read again. The later tests call the parsers directly.
 */
#include <gtest/gtest.h>

#include "MachineFixtures.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessUsage.hpp"
#include "MonitorKit/ProcessCPURate.hpp"
#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

// One process as put writes it. The tests use designated initializers, which must follow the order
// of the fields here, so reordering them breaks the build.
struct Proc {
    int pid;
    std::string comm;
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    // In clock ticks. Together with the pid it tells a process from a later one under the same
    // pid, so changing it stands for a reuse.
    std::uint64_t start = 100;
    std::uint64_t residentPages = 10;
    std::uint64_t sharedPages = 5;  ///< file-backed and shmem part of resident
    std::string status = "RssAnon:\t    8 kB\nRssFile:\t  100 kB\nRssShmem:\t    4 kB\nVmSwap:\t   2 kB\n";
    std::string exe = "/usr/bin/tool";
    std::string cgroup = "0::/user.slice/user-1000.slice/session-2.scope\n";
    // Has no kernel-thread bit, so a process counts as a user process unless a test sets other
    // flags.
    std::uint64_t flags = 4194560;
    std::optional<std::uint64_t> schedNanos = std::nullopt;  ///< a schedstat file with this run time
};

// Rewrites all the files, so a field left out of a later put returns to its default instead of
// keeping its earlier value.
void put(TestSupport::FixtureMachine& m, const Proc& p) {
    const std::string folder = "proc/" + std::to_string(p.pid) + "/";
    m.write(folder + "stat", std::to_string(p.pid) + " (" + p.comm + ") R 1 1 1 0 -1 " + std::to_string(p.flags) + " 10 0 0 0 " +
                                 std::to_string(p.utime) + " " + std::to_string(p.stime) + " 0 0 20 0 1 0 " +
                                 std::to_string(p.start) + " 123456 " + std::to_string(p.residentPages) +
                                 " 18446744073709551615\n");
    m.write(folder + "statm",
            "1000 " + std::to_string(p.residentPages) + " " + std::to_string(p.sharedPages) + " 1 0 50 0\n");
    m.write(folder + "status", "Name:\t" + p.comm + "\n" + p.status);
    m.write(folder + "cgroup", p.cgroup);
    // Removed first, so that a process put without schedNanos keeps no file from an earlier put.
    m.remove(folder + "schedstat");
    if (p.schedNanos) m.write(folder + "schedstat", std::to_string(*p.schedNanos) + " 5000 12\n");
    // The old link has to go before one with another target is made; an empty exe leaves the
    // process without a link.
    m.remove(folder + "exe");
    if (!p.exe.empty()) m.link(folder + "exe", p.exe);
}

// Uses the tick rate of the machine running the tests, so the expected shares do not depend on it.
// At 100 ticks a second, 1.5 s is 150; a part of a tick is cut off.
std::uint64_t ticks(double seconds) {
    return static_cast<std::uint64_t>(seconds * static_cast<double>(Platform::clockTicksPerSecond()));
}

// The pointer leads into the given list and dies with it, so on a temporary list it may be used
// only within the same expression. Null means that the pid is not listed.
const ProcessReading* find(const std::vector<ProcessReading>& readings, int pid) {
    for (const auto& r : readings) {
        if (r.pid == pid) return &r;
    }
    return nullptr;
}

class ProcessSamplerTest : public ::testing::Test {
protected:
    // The sample sizes and the availability test count on exactly these three processes; pid 42
    // has a name that imitates the fields of a stat line.
    void SetUp() override {
        put(machine, {.pid = 1, .comm = "init", .exe = "/sbin/init"});
        put(machine, {.pid = 42, .comm = "evil) R 1 (x", .utime = ticks(1), .stime = ticks(1)});
        put(machine, {.pid = 77, .comm = "worker"});
    }
    // Must stay above scanner, which is initialised from its roots and clock.
    TestSupport::FixtureMachine machine;
    ProcessScanner scanner{machine.roots(), machine.clock()};
};

TEST_F(ProcessSamplerTest, FirstPassIsZeroThenRatesFollowTheClock) {
    ProcessSampler sampler(scanner);
    auto first = sampler.sampleAll();
    ASSERT_EQ(first.size(), 3u);
    // A single walk has nothing to subtract from, so even the 2 s pid 42 has already used give no
    // share.
    for (const auto& r : first) EXPECT_EQ(r.cpuFraction, 0) << r.pid;
    const ProcessReading* evil = find(first, 42);
    ASSERT_NE(evil, nullptr);
    EXPECT_EQ(evil->name, "evil) R 1 (x") << "fields are counted from the last \")\"";
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(evil->footprintBytes, (10u - 5u) * page) << "anonymous pages only; no swap in use";
    EXPECT_EQ(evil->residentBytes, 10u * page);
    EXPECT_EQ(evil->path, "/usr/bin/tool");

    machine.advance(2s);
    // The total goes from 1 + 1 = 2 s to 2 + 1.5 = 3.5 s, and 1.5 s over 2 s of clock time is
    // 0.75.
    put(machine, {.pid = 42, .comm = "evil) R 1 (x", .utime = ticks(2), .stime = ticks(1.5)});  // +1.5 s of CPU
    put(machine, {.pid = 77, .comm = "worker", .utime = ticks(0.5)});
    auto second = sampler.sampleAll();
    EXPECT_NEAR(find(second, 42)->cpuFraction, 0.75, 1e-9);
    EXPECT_NEAR(find(second, 77)->cpuFraction, 0.25, 1e-9);
    EXPECT_EQ(second.front().pid, 42) << "busiest first";
    EXPECT_EQ(second.back().pid, 1);
}

TEST_F(ProcessSamplerTest, PidReuseCountersBackwardsAndNoElapsedTimeGiveZero) {
    ProcessSampler sampler(scanner);
    sampler.sampleAll();
    machine.advance(1s);
    // Start 900 instead of 100 makes this another process. Matched by pid alone, its 5 s against
    // the old 2 s would show as a share of 3.
    put(machine, {.pid = 42, .comm = "newcomer", .utime = ticks(5), .start = 900, .exe = "/usr/bin/newcomer"});
    put(machine, {.pid = 77, .comm = "worker", .utime = 0, .stime = 0});
    auto reused = sampler.sampleAll();
    EXPECT_EQ(find(reused, 42)->cpuFraction, 0) << "another start time is another process";
    EXPECT_EQ(find(reused, 42)->name, "newcomer");
    EXPECT_EQ(find(reused, 42)->path, "/usr/bin/newcomer");

    // No time passes between these two walks: a rate of 0, not a division by zero.
    put(machine, {.pid = 77, .comm = "worker", .utime = ticks(1)});
    auto sameInstant = sampler.sampleAll();
    EXPECT_EQ(find(sameInstant, 77)->cpuFraction, 0);
    EXPECT_EQ(scanner.walkCount(), 3u) << "a sampler never gets its own previous walk again";

    machine.advance(1s);
    // Falls from one second to zero. The ticks are unsigned, so a plain subtraction would wrap
    // round to an enormous share.
    put(machine, {.pid = 77, .comm = "worker", .utime = 0});
    EXPECT_EQ(find(sampler.sampleAll(), 77)->cpuFraction, 0) << "a counter that went backwards";
}

// The facts of a process are read once per lifetime while it runs the same program
// under the same name; a rename or an exec (same pid, same start time) is read again
// at the next sample, which names the new program and groups it by its new file.
TEST_F(ProcessSamplerTest, StaticFactsAreReadOnceUntilTheProcessRenamesOrExecs) {
    // The programs are created as real files under the fixture's root, since the executable field
    // has to be set and to differ between two of them.
    const auto root = machine.proc().parent_path();
    const auto file = [&](const std::string& relative) {
        machine.write(relative, "");
        return (root / relative).string();
    };
    const std::string bundled = file("opt/Shown.app/Contents/MacOS/shownprog");
    const std::string other = file("opt/bin/findmeproc");
    const std::string copy = file("opt/copy/findmeproc");
    ProcessSampler sampler(scanner);
    const auto sample = [&] {
        machine.advance(1s);
        return sampler.sampleAll();
    };
    const auto groupOf = [](const std::vector<ProcessReading>& readings, int pid) {
        for (const auto& group : ProcessGrouping::fold(readings))
            for (const auto& member : group.members)
                if (member.pid == pid) return group.id;
        return std::string();
    };
    put(machine, {.pid = 77, .comm = "shownprog", .exe = bundled});
    auto readings = sample();
    EXPECT_EQ(find(readings, 77)->name, "shownprog");
    EXPECT_EQ(groupOf(readings, 77), (root / "opt/Shown.app").string());
    // A copy, because readings is assigned anew further down and a pointer from find does not
    // outlive that.
    const auto shownFile = find(readings, 77)->executable;
    ASSERT_TRUE(shownFile);

    // Nothing about the program changed: what only a fresh read would see (the same
    // file under another name, a hard link) stays as first read, over many samples.
    const std::string alias = (root / "opt/Shown.app/Contents/MacOS/alias").string();
    // Both names lead to the same file, so comparing files shows no change; only reading the path
    // again would reveal the alias.
    std::filesystem::create_hard_link(bundled, alias);
    put(machine, {.pid = 77, .comm = "shownprog", .exe = alias});
    for (int i = 0; i < 8; ++i) EXPECT_EQ(find(sample(), 77)->path, bundled) << i;
    // A move into another application's scope is no work of the process's own, and
    // is read on the process's turn of the rotation alone.
    put(machine, {.pid = 77, .comm = "shownprog", .exe = bundled,
                  .cgroup = "0::/user.slice/user-1000.slice/app-gnome-org.example.Moved-1.scope\n"});
    std::optional<std::string> application;
    // The process's turn comes within scopeCheckEvery samples, so the loop needs no more than that
    // and stops at the first id it sees.
    for (std::uint64_t i = 0; i < ProcessScanner::scopeCheckEvery && !application; ++i)
        application = find(sample(), 77)->applicationId;
    EXPECT_EQ(application, "org.example.Moved");

    // Renamed itself: the next sample names it anew; the same file, the same group.
    put(machine, {.pid = 77, .comm = "renamedprog", .exe = bundled});
    readings = sample();
    EXPECT_EQ(find(readings, 77)->name, "renamedprog");
    EXPECT_EQ(find(readings, 77)->executable, shownFile);
    EXPECT_EQ(groupOf(readings, 77), (root / "opt/Shown.app").string());

    // Exec'd out of the bundle: named and grouped by the new file, no longer the app's.
    put(machine, {.pid = 77, .comm = "findmeproc", .exe = other});
    readings = sample();
    EXPECT_EQ(find(readings, 77)->name, "findmeproc");
    EXPECT_EQ(find(readings, 77)->path, other);
    EXPECT_NE(find(readings, 77)->executable, shownFile);
    // The new file lies in no .app folder and the cgroup names no application, which leaves the
    // pid as the key.
    EXPECT_EQ(groupOf(readings, 77), "pid:77");

    // Exec'd a file of the same short name: the stat line says nothing, the running
    // file is compared within a few samples.
    put(machine, {.pid = 77, .comm = "findmeproc", .exe = copy});
    bool followed = false;
    for (std::uint64_t i = 0; i < ProcessScanner::executableCheckEvery && !followed; ++i)
        followed = find(sample(), 77)->path == copy;
    EXPECT_TRUE(followed);
}

TEST_F(ProcessSamplerTest, SwappedOutMemoryCountsWhileTheMachineSwaps) {
    // Only half the swap is free, so swap is in use and the default VmSwap of 2 kB counts: 5 pages
    // of its own plus 2048 bytes.
    machine.write("proc/meminfo", "MemTotal: 1000 kB\nSwapTotal:\t  100 kB\nSwapFree:\t   50 kB\n");
    ProcessSampler sampler(scanner);
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(find(sampler.sampleAll(), 42)->footprintBytes, 5u * page + 2048u);
    // Free equals total now, so the 2 kB still given in the process's status are no longer added.
    machine.write("proc/meminfo", "MemTotal: 1000 kB\nSwapTotal:\t  100 kB\nSwapFree:\t  100 kB\n");
    machine.advance(1s);
    EXPECT_EQ(find(sampler.sampleAll(), 42)->footprintBytes, 5u * page);
}

TEST_F(ProcessSamplerTest, ProcessesWithoutResidentPagesCostOnlyTheirStat) {
    put(machine, {.pid = 2, .comm = "kthreadd", .residentPages = 0, .sharedPages = 0, .status = "", .exe = ""});
    machine.write("proc/2/statm", "1000 50 5 1 0 50 0\n");  // never asked: stat says nothing is resident
    ProcessSampler sampler(scanner);
    const auto readings = sampler.sampleAll();
    const ProcessReading* kernelThread = find(readings, 2);
    ASSERT_NE(kernelThread, nullptr);
    // Had statm been read, its 50 resident pages would show here.
    EXPECT_EQ(kernelThread->residentBytes, 0u);
    EXPECT_EQ(kernelThread->footprintBytes, 0u);
}

TEST_F(ProcessSamplerTest, MissingFactsAndExitedProcesses) {
    // Every resident page shared: nothing of its own, so the resident size stands in.
    put(machine, {.pid = 90, .comm = "", .residentPages = 7, .sharedPages = 7, .status = "", .exe = ""});
    ProcessSampler sampler(scanner);
    auto readings = sampler.sampleAll();
    const ProcessReading* nameless = find(readings, 90);
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->name, "pid 90");
    EXPECT_FALSE(nameless->path);
    EXPECT_EQ(nameless->footprintBytes, nameless->residentBytes) << "no footprint: the resident size stands in";

    // Only stat goes; the process's folder is still listed.
    machine.remove("proc/77/stat");  // exited between listing and reading
    machine.advance(1s);
    EXPECT_EQ(find(sampler.sampleAll(), 77), nullptr);
    // Measured from the first sample, 3 s of CPU over 2 s would be 1.5. The sample in between,
    // which missed the process, has to have dropped its counters.
    put(machine, {.pid = 77, .comm = "worker", .utime = ticks(3)});
    machine.advance(1s);
    EXPECT_EQ(find(sampler.sampleAll(), 77)->cpuFraction, 0) << "a forgotten process starts again from zero";
}

TEST_F(ProcessSamplerTest, AFailedListingKeepsTheCounters) {
    ProcessSampler sampler(scanner);
    sampler.sampleAll();
    const auto proc = machine.proc();
    // With the folder away the listing itself fails, which must not be taken to mean that every
    // process has exited.
    std::filesystem::rename(proc, proc.string() + ".away");
    machine.advance(1s);
    EXPECT_TRUE(sampler.sampleAll().empty());
    std::filesystem::rename(proc.string() + ".away", proc);
    machine.advance(1s);
    // 1 s of CPU in the 2 s since the first sample is 0.5. Dropped counters would give 0, and
    // measuring from the failed attempt would give 1.0.
    put(machine, {.pid = 77, .comm = "worker", .utime = ticks(1)});
    EXPECT_NEAR(find(sampler.sampleAll(), 77)->cpuFraction, 0.5, 1e-9) << "measured over the whole gap";
}

TEST_F(ProcessSamplerTest, EqualSharesGoByFootprintAndLimitsCut) {
    // 400 pages less 5 shared make the largest footprint, which decides the order because every
    // share is still 0.
    put(machine, {.pid = 5, .comm = "big", .residentPages = 400});
    ProcessSampler sampler(scanner);
    auto readings = sampler.sampleAll();
    EXPECT_EQ(readings.front().pid, 5);
    machine.advance(1s);
    EXPECT_TRUE(sampler.sample(0).empty());
    machine.advance(1s);
    EXPECT_EQ(sampler.sample(100).size(), 4u);
    machine.advance(1s);
    EXPECT_EQ(sampler.sample(1).size(), 1u);
}

TEST_F(ProcessSamplerTest, SamplersCloseTogetherShareOneWalk) {
    ProcessSampler a(scanner), b(scanner);
    a.sampleAll();
    machine.advance(100ms);
    b.sampleAll();
    EXPECT_EQ(scanner.walkCount(), 1u);
    machine.advance(900ms);
    put(machine, {.pid = 77, .comm = "worker", .utime = ticks(0.5)});
    EXPECT_NEAR(find(a.sampleAll(), 77)->cpuFraction, 0.5, 1e-9);
    machine.advance(200ms);
    // b shares a's second walk and measures from the same first walk.
    EXPECT_NEAR(find(b.sampleAll(), 77)->cpuFraction, 0.5, 1e-9);
    EXPECT_EQ(scanner.walkCount(), 2u);
    machine.advance(300ms);
    b.sampleAll();
    EXPECT_EQ(scanner.walkCount(), 3u) << "a walk older than the window is not shared";
}

// A kernel thread's CPU comes from the scheduler's run time, not from stat's ticks
// (which a kernel thread's schedstat replaces after its first read); without a
// schedstat the ticks still count, and no other process reads one.
TEST_F(ProcessSamplerTest, KernelThreadsAreTimedByTheSchedulersRunTime) {
    constexpr std::uint64_t kthread = 0x00208040;  // PF_KTHREAD among others
    // Ticks and run time disagree, so the result shows which was used: run time grows by 0.5 s in
    // 2 s, a share of 0.25, while the ticks would give 41 s in 2 s.
    put(machine, {.pid = 2, .comm = "kthreadd", .utime = ticks(9), .residentPages = 0, .exe = "", .flags = kthread,
                  .schedNanos = 1'000'000'000});
    put(machine, {.pid = 30, .comm = "kworker/0:1", .utime = ticks(1), .residentPages = 0, .exe = "",
                  .flags = kthread});
    put(machine, {.pid = 77, .comm = "worker", .utime = ticks(1), .schedNanos = 1});
    ProcessSampler sampler(scanner);
    sampler.sampleAll();
    machine.advance(2s);
    put(machine, {.pid = 2, .comm = "kthreadd", .utime = ticks(50), .residentPages = 0, .exe = "", .flags = kthread,
                  .schedNanos = 1'500'000'000});
    put(machine, {.pid = 30, .comm = "kworker/0:1", .utime = ticks(2), .residentPages = 0, .exe = "",
                  .flags = kthread});
    // The ticks grow by 1 s in 2 s, hence 0.5; the leap of almost 999 s in run time must leave no
    // trace.
    put(machine, {.pid = 77, .comm = "worker", .utime = ticks(2), .schedNanos = 999'000'000'000});
    const auto second = sampler.sampleAll();
    EXPECT_NEAR(find(second, 2)->cpuFraction, 0.25, 1e-9) << "0.5 s of run time in 2 s; stat's ticks ignored";
    EXPECT_NEAR(find(second, 30)->cpuFraction, 0.5, 1e-9) << "no schedstat: the ticks";
    EXPECT_NEAR(find(second, 77)->cpuFraction, 0.5, 1e-9) << "a user process is timed by stat alone";
    EXPECT_EQ(find(second, 2)->name, "kthreadd");
    EXPECT_TRUE(find(second, 30)->kernelThread);
    EXPECT_FALSE(find(second, 77)->kernelThread);
    EXPECT_EQ(find(second, 2)->footprintBytes, 0u);

    auto usage = Platform::parseProcessUsageStat("2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 7 8 0 0 20 0 1 0 5 0 0\n");
    ASSERT_TRUE(usage);
    EXPECT_TRUE(usage->kernelThread);
    EXPECT_FALSE(Platform::parseProcessUsageStat("9 (x) S 1 1 1 0 -1 4194560 0 0 0 0 7 8 0 0 20 0 1 0 5 0 0\n")
                     ->kernelThread);
}

// A kernel thread that stood still is read at every fourth walk only: a wake is seen
// within four passes, measured over the whole time since its last read (no CPU time
// lost or counted twice), while a user process is read at every pass; a carried
// thread that is no longer listed is gone at once.
TEST_F(ProcessSamplerTest, AnIdleKernelThreadIsReadEveryFewPassesAndMeasuredBetweenItsReads) {
    Proc idle{.pid = 8, .comm = "kworker/R-netns", .residentPages = 0, .exe = "", .flags = 0x00208040,
              .schedNanos = 5'000'000};
    put(machine, idle);
    ProcessSampler sampler(scanner);
    for (int pass = 0; pass < 4; ++pass) {  // read at all four: two to count as idle, then its turn
        EXPECT_EQ(find(sampler.sampleAll(), 8)->cpuFraction, 0);
        machine.advance(1s);
    }
    // The last read was at 3 s and the clock now stands at 4 s. The passes at 4, 5 and 6 s carry
    // the thread along with a share of 0, and the read at 7 s finds 2 s of run time over 4 s,
    // which is 0.5.
    idle.schedNanos = *idle.schedNanos + 2'000'000'000;  // 2 s of CPU from now on
    put(machine, idle);
    put(machine, {.pid = 77, .comm = "worker", .utime = ticks(1)});
    std::vector<double> shares;
    for (int pass = 0; pass < 4; ++pass) {
        const auto readings = sampler.sampleAll();
        shares.push_back(find(readings, 8)->cpuFraction);
        if (pass == 0) {
            EXPECT_NEAR(find(readings, 77)->cpuFraction, 1.0, 1e-9) << "a user process at once";
        }
        machine.advance(1s);
    }
    EXPECT_EQ(shares, (std::vector<double>{0, 0, 0, 0.5})) << "2 s over the 4 s since its last read";

    // These passes let the thread settle again, so that a carried record exists when its folder
    // goes; that record must not keep it listed.
    for (int pass = 0; pass < 3; ++pass) {
        sampler.sampleAll();
        machine.advance(1s);
    }
    machine.remove("proc/8");
    EXPECT_EQ(find(sampler.sampleAll(), 8), nullptr);
}

TEST_F(ProcessSamplerTest, AvailabilityNeedsMoreThanThreeProcesses) {
    EXPECT_FALSE(ProcessSampler::isAvailable(machine.roots()));
    put(machine, {.pid = 200, .comm = "fourth"});
    EXPECT_TRUE(ProcessSampler::isAvailable(machine.roots()));
    EXPECT_FALSE(ProcessSampler::isAvailable({"/nonexistent/proc", "/sys", "/etc"}));
}

TEST(ProcessCPURate, Fraction) {
    EXPECT_EQ(ProcessCPURate::fraction(500, 1000), 0.5);
    EXPECT_EQ(ProcessCPURate::fraction(500, 0), 0);
    // The share is in cores, so it may exceed 1 when several threads run at once.
    EXPECT_EQ(ProcessCPURate::fraction(3000, 1000), 3.0);
}

TEST(ProcessUsage, ParsesHostileStatLines) {
    // The name runs from the first "(" to the last ")" and may hold both signs. The user and
    // system ticks, 7 and 8, add up to 15, and 555 is the start time.
    auto usage = Platform::parseProcessUsageStat(
        "42 (a) b) (c) S 1 1 1 0 -1 0 0 0 0 0 7 8 0 0 20 0 1 0 555 0 0\n");
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->comm, "a) b) (c");
    EXPECT_EQ(usage->cpuTicks, 15u);
    EXPECT_EQ(usage->startTicks, 555u);
    // A line that ends before the start time, one without parentheses and one with a letter in a
    // CPU field each have to fail as a whole, since half-read counters would give false shares.
    EXPECT_FALSE(Platform::parseProcessUsageStat("42 (a) S 1 1 1 0 -1 0 0 0 0 0 7 8"));
    EXPECT_FALSE(Platform::parseProcessUsageStat("42 a S 1"));
    EXPECT_FALSE(Platform::parseProcessUsageStat("42 (a) S 1 1 1 0 -1 0 0 0 0 0 x 8 0 0 20 0 1 0 555 0 0"));
    EXPECT_EQ(Platform::parseStatusSwap("VmRSS:\t 50 kB\nRssAnon:\t 3 kB\nVmSwap:\t 1 kB\n"), 1024u);
    // A kernel thread's status has no VmSwap line, which means 0 and not a failure.
    EXPECT_EQ(Platform::parseStatusSwap("Name:\tkthreadd\n"), 0u);
    EXPECT_TRUE(Platform::parseSwapInUse("SwapTotal:  8 kB\nSwapFree:   4 kB\n"));
    EXPECT_FALSE(Platform::parseSwapInUse("SwapTotal:  0 kB\nSwapFree:   0 kB\n"));
}

TEST(ProcessUsage, DesktopApplicationFromCgroup) {
    struct Case {
        const char* cgroup;
        std::optional<std::string> id;
    };
    // The id is the unit name without "app-", the launcher (gnome, flatpak, kde), the closing
    // number or @ instance and the unit suffix; \x2d is read as a dash. The innermost unit that
    // names an application wins, so gedit counts inside Terminal's slice, while vte-spawn names
    // none and the slice around it is used. The "0::" and "name=systemd" lines both count, but a
    // path under the cpu controller does not.
    for (const Case& c : {
             Case{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-4242.scope\n",
                  "org.gnome.Terminal"},
             Case{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-flatpak-org.mozilla.firefox-77.scope\n",
                  "org.mozilla.firefox"},
             Case{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox-12.scope\n", "firefox"},
             Case{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-kde-my\\x2dapp@abc.service\n", "my-app"},
             Case{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Terminal.slice/"
                  "vte-spawn-1234.scope\n",
                  "org.gnome.Terminal"},
             Case{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Terminal.slice/"
                  "app-gnome-org.gnome.gedit-99.scope\n",
                  "org.gnome.gedit"},
             Case{"12:cpu:/\n1:name=systemd:/user.slice/app-code-5.scope\n", "code"},
             Case{"1:name=systemd:/user.slice/app-code-5.scope\n0::/\n", "code"},
             Case{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-4242.scope"
                  " (deleted)\n",
                  "org.gnome.Terminal"},
             Case{"0:cpu:/user.slice/app-code-5.scope\n", std::nullopt},
             Case{"0::/user.slice/user-1000.slice/session-2.scope\n", std::nullopt},
             Case{"0::/system.slice/cron.service\n", std::nullopt},
             Case{"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-.scope\n", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(Platform::parseDesktopApplicationId(c.cgroup), c.id) << c.cgroup;
    }
}

// Every reader of a process's name (the sampler's identity, the port scan and traffic
// rows and the launch chain through the process record) names it by one rule, over the
// kernel's bytes as they are.
TEST(ProcessUsage, IdentityNamesEveryProcessByTheOneRuleOverItsRawBytes) {
    TestSupport::FixtureMachine machine;
    struct Case {
        const char* what;
        Proc proc;
        std::string cmdline;
        std::string name;
        std::optional<std::string> path;
    };
    // A short name is lengthened only if it fills all 15 bytes and a longer name begins with it.
    // "very-long-scrip" does not fit python3.11, so argv[0] supplies the rest, while "Web Content"
    // is too short to have been cut.
    const std::vector<Case> cases = {
        {"cut name lengthened, deleted mark dropped",
         {.pid = 3, .comm = "gnome-session-b", .exe = "/usr/libexec/gnome-session-binary (deleted)"},
         "",
         "gnome-session-binary",
         "/usr/libexec/gnome-session-binary"},
        {"a name the process chose is kept",
         {.pid = 4, .comm = "Web Content", .exe = "/usr/lib/firefox/firefox"},
         "",
         "Web Content",
         "/usr/lib/firefox/firefox"},
        {"bytes that are not UTF-8 stay as they are",
         {.pid = 5, .comm = "bad\xFF", .exe = "/opt/Bad\xFF.app/bad"},
         "",
         "bad\xFF",
         "/opt/Bad\xFF.app/bad"},
        {"an interpreter's script is named by argv[0]",
         {.pid = 6, .comm = "very-long-scrip", .exe = "/usr/bin/python3.11"},
         std::string("/usr/local/bin/very-long-script-name") + '\0' + "--flag" + '\0',
         "very-long-script-name",
         "/usr/bin/python3.11"},
        {"no name at all", {.pid = 7, .comm = "", .exe = ""}, "", "pid 7", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(machine, c.proc);
        // put writes no cmdline, so each case sets its own, with every argument ended by a NUL as
        // in proc.
        machine.write("proc/" + std::to_string(c.proc.pid) + "/cmdline", c.cmdline);
        // Here the caller supplies the short name, whereas the record below has to find it in the
        // files; both ways must end in the same name.
        const auto identity = Platform::readProcessIdentity(c.proc.pid, c.proc.comm, machine.roots());
        EXPECT_EQ(identity.name, c.name);
        EXPECT_EQ(identity.path, c.path);
        const auto record = Platform::readProcessRecord(c.proc.pid, machine.roots());
        ASSERT_TRUE(record);
        EXPECT_EQ(Platform::processName(*record), c.name);
    }
}

}  // namespace
