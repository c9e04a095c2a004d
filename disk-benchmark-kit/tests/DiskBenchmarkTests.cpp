// Writes fixture files in temporary folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "DiskBenchmarkKit/DiskBenchmark.hpp"
#include "DiskTestSupport.hpp"
#include "Platform/StorageTraffic.hpp"
#include "TestFile.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace DiskBenchmarkKit;
using BenchmarkKit::WorkloadStatus;

namespace {

// The order matters: result i of a run is compared with name i, so the indices 2, 3 and 8 used
// further down are Random Read, Random Write and Latency (QD1).
const std::vector<std::string> workloadNames = {
    "Sequential Write",    "Sequential Read",    "Random Read",         "Random Write", "Random Read (QD4)",
    "Random Read (QD16)", "Random Write (QD4)", "Random Write (QD16)", "Latency (QD1)"};

// Callers that need other sizes set them after this call, because these values would otherwise
// replace theirs.
void smallSizes(DiskBenchmark& benchmark, const std::string& folder) {
    benchmark.setTargetDirectory(folder);
    benchmark.setSequentialSize(8 << 20);
    benchmark.setSequentialBlockSize(1 << 20);
    benchmark.setRandomOperations(2000);
}

// rfind with position 0 tries only the start of the name, so this is a prefix test. The earlier
// releases' prefixes do not count here.
bool isTestFileName(const std::string& name) {
    return name.rfind(benchFilePrefix, 0) == 0 || name.rfind(randomFilePrefix, 0) == 0;
}

// Score and raw are separate arguments so that a test can give two samples the same score and
// still tell from raw which one was picked.
DiskWorkloadResult sampleWithScore(std::int64_t score, double raw) {
    DiskWorkloadResult sample;
    sample.name = "w";
    sample.unit = "IOPS";
    sample.score = score;
    sample.raw = raw;
    sample.fNoCacheSuccess = true;
    return sample;
}

}  // namespace

TEST(DiskBenchmark, SmallRunMeasuresAllNineAndLeavesNoFiles) {
    Testing::ScratchFolder folder;
    DiskBenchmark benchmark;
    smallSizes(benchmark, folder.path());
    std::vector<DiskBenchmarkState> states;
    // Each state is copied while run() is still going. The observer is called on the run's own
    // thread, so the vector needs no lock.
    benchmark.setStateObserver([&states](const DiskBenchmarkState& s) { states.push_back(s); });
    benchmark.run();

    const auto result = benchmark.lastResult();
    ASSERT_TRUE(result);
    // Kept in a local because as<>() gives a pointer to the alternative held inside the state, and
    // that pointer is used in more than one statement.
    const DiskBenchmarkState finalState = benchmark.state();
    ASSERT_NE(finalState.as<DiskBenchmarkState::Completed>(), nullptr);
    EXPECT_EQ(finalState.as<DiskBenchmarkState::Completed>()->result, *result);
    // An ASSERT, since the loop below indexes up to 8 and must not start on a shorter list.
    ASSERT_EQ(result->workloads.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        const auto& w = result->workloads[i];
        EXPECT_EQ(w.name, workloadNames[i]);
        EXPECT_GT(w.score, 0) << w.name;
        EXPECT_EQ(w.fNoCacheSuccess, true) << w.name;
        EXPECT_TRUE(w.samples.size() == 3 || w.samples.size() == 3u) << w.name;
        // Random Read, Random Write and Latency (QD1) carry percentiles; the sequential and the
        // queued workloads must leave them empty.
        const bool hasLatencies = i == 2 || i == 3 || i == 8;
        EXPECT_EQ(w.latencyP50.has_value(), hasLatencies) << w.name;
        EXPECT_TRUE(w.otherLoad) << w.name;
        // Disk traffic can be measured only where a block device is found behind the folder.
        // Asking the same lookup lets the test hold on either kind of folder.
        EXPECT_EQ(w.otherIo.has_value(), Platform::diskFolderOfPath(folder.path()).has_value()) << w.name;
    }
    // This is the Greek letter mu (U+03BC), not the micro sign (U+00B5). The two look alike but
    // differ in bytes, so swapping them fails the comparison.
    EXPECT_EQ(result->workloads[8].unit, "\u03bcs");
    EXPECT_TRUE(result->failedWorkloadNames.empty());
    EXPECT_GT(result->totalScore, 0);
    EXPECT_EQ(result->benchmarkVersion, "4.1");
    EXPECT_EQ(result->environment.thermalState, result->thermalState);
    EXPECT_TRUE(folder.names().empty());

    // One state for each of the nine workloads and one for the end. Index i of the first nine is
    // therefore workload i, as the two checks below use it.
    ASSERT_EQ(states.size(), 10u);
    EXPECT_EQ(states[3], DiskBenchmarkState::running("Random Write", 0.42));
    EXPECT_EQ(states[8], DiskBenchmarkState::running("Latency (QD1)", 0.86));
}

// Another program writing to the same disk during the run is seen on every workload,
// and the run is not official.
// A run narrowed to one processor for some of its workloads and widened again before it
// ends records the one processor it measured on, not the whole machine of its end. The
// test narrows the run's own thread itself (sched_setaffinity of the calling thread; the
// observer is called on the run's thread), as taskset does to a process.
TEST(DiskBenchmark, AnAllowanceNarrowedForSomeWorkloadsIsTheOneRecorded) {
    cpu_set_t whole;
    CPU_ZERO(&whole);
    ASSERT_EQ(sched_getaffinity(0, sizeof(whole), &whole), 0);
    if (CPU_COUNT(&whole) < 2) GTEST_SKIP() << "needs two processors to narrow from";
    // Searches for the lowest processor this thread may use, since processor 0 may be outside the
    // mask: with 4 to 7 allowed it stops at 4. The count check above guarantees that the loop
    // ends.
    int first = 0;
    while (!CPU_ISSET(first, &whole)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);

    Testing::ScratchFolder folder;
    DiskBenchmark benchmark;
    smallSizes(benchmark, folder.path());
    // Only Sequential Read and Random Read run narrowed; the six workloads from Random Write on
    // have the whole mask again. A count taken just at the end would thus miss the narrowing.
    benchmark.setStateObserver([&](const DiskBenchmarkState& s) {
        const auto* running = s.as<DiskBenchmarkState::Running>();
        if (running && running->workloadName == "Sequential Read") sched_setaffinity(0, sizeof(one), &one);
        if (running && running->workloadName == "Random Write") sched_setaffinity(0, sizeof(whole), &whole);
    });
    benchmark.run();
    // Restored before the other checks, which may return early, and also when the run never
    // reached Random Write. Otherwise later tests in this process would stay on one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof(whole), &whole), 0);
    const auto result = benchmark.lastResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->environment.activeProcessorCount, 1);
    EXPECT_EQ(result->environment.processorLimit, BenchmarkKit::processorLimitAffinity);
    EXPECT_FALSE(result->environment.isOfficial());
}

// A forked child keeps writing to the same disk while the parent runs the benchmark, and each
// workload must report that traffic as not its own.
TEST(DiskBenchmark, AnotherProgramWritingToTheDiskShowsOnEveryWorkload) {
    Testing::ScratchFolder folder;
    // Without a block device there is no otherIo reading to compare, so the test has nothing to
    // check.
    if (!Platform::diskFolderOfPath(folder.path())) GTEST_SKIP() << folder.path() << " is on no block device";
    const std::string noise = folder.path() + "/noise";
    // The child leaves only through _exit or SIGKILL. Neither runs destructors, so its copy of
    // `folder` cannot delete the folder the parent is using.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(noise.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        std::vector<char> block(1 << 20, 'n');
        for (;;) {
            // Writing at offset 0 each time keeps the file at 1 MiB however long the run takes,
            // and fsync forces the data out to the device. Without it the rewrites could stay in
            // the page cache and cause little disk traffic.
            if (fd < 0 || ::pwrite(fd, block.data(), block.size(), 0) < 0 || ::fsync(fd) != 0) ::_exit(1);
            block[0] = static_cast<char>(block[0] + 1);
        }
    }
    DiskBenchmark benchmark;
    smallSizes(benchmark, folder.path());
    benchmark.run();
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running. This tells a writer that
    // gave up early from a benchmark that failed to notice the traffic.
    const bool stillWriting = ::waitpid(writer, &status, WNOHANG) == 0;
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ::unlink(noise.c_str());
    // Checked only after the child is stopped and its file unlinked, because a failing ASSERT
    // leaves the test at once and would skip that cleanup.
    ASSERT_TRUE(stillWriting) << "the writer stopped early";
    const auto result = benchmark.lastResult();
    ASSERT_TRUE(result);
    for (const auto& w : result->workloads) {
        ASSERT_TRUE(w.otherIo) << w.name;
        // Strictly above the limit: a reading equal to it still counts as official, as the result
        // model test below shows.
        EXPECT_GT(*w.otherIo, officialOtherIoLimit) << w.name;
    }
    EXPECT_FALSE(result->isOfficial());
}

// The same object is used for both failures, so the second part also shows that a failed run can
// be followed by another with new settings.
TEST(DiskBenchmark, UnusableTargetsFailBeforeRunningWithAMessage) {
    Testing::ScratchFolder folder;
    const std::string missing = folder.path() + "/missing";
    DiskBenchmark benchmark;
    smallSizes(benchmark, missing);
    benchmark.run();
    const DiskBenchmarkState missingState = benchmark.state();
    const auto* failed = missingState.as<DiskBenchmarkState::Failed>();
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->message.english().find(missing), std::string::npos);

    smallSizes(benchmark, folder.path());
    // The cast comes before the shift because 1 << 52 does not fit in an int.
    benchmark.setSequentialSize(std::int64_t{1} << 52);  // 4 PiB
    benchmark.run();
    const DiskBenchmarkState noRoom = benchmark.state();
    ASSERT_NE(noRoom.as<DiskBenchmarkState::Failed>(), nullptr);
    // A match at position 0 means that the message starts with these words, whatever amounts
    // follow them.
    EXPECT_EQ(noRoom.as<DiskBenchmarkState::Failed>()->message.english().rfind("Not enough free space", 0),
              0u);
    // Neither failure may leave a result or a file behind.
    EXPECT_FALSE(benchmark.lastResult());
    EXPECT_TRUE(folder.names().empty());
}

TEST(DiskBenchmark, ReadOnlyFolderFailsCleanly) {
    Testing::ScratchFolder folder;
    ::chmod(folder.path().c_str(), 0555);
    // Root writes through permission bits; the immutable flag stops it as well.
    bool immutable = false;
    if (::geteuid() == 0) {
        const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The current flags are read first and the immutable bit is added to them, so the folder's
        // other flags survive. Either call fails on a file system without such flags, and
        // `immutable` then stays false.
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0) ::close(fd);
        if (!immutable) GTEST_SKIP() << "running as root on a file system without the immutable flag";
    }
    DiskBenchmark benchmark;
    smallSizes(benchmark, folder.path());
    benchmark.run();
    // Taken before the folder is made writable again, and checked only afterwards, so that a
    // failing check cannot leave an immutable folder behind.
    const DiskBenchmarkState state = benchmark.state();
    if (immutable) {
        const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
        // The flag has to go before the chmod below and before `folder` is destroyed: an immutable
        // folder refuses mode changes and the removal of its entries, even for root.
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    }
    ::chmod(folder.path().c_str(), 0700);
    ASSERT_NE(state.as<DiskBenchmarkState::Failed>(), nullptr);
    EXPECT_NE(state.as<DiskBenchmarkState::Failed>()->message.english().find("cannot be written to"),
              std::string::npos);
    EXPECT_FALSE(benchmark.lastResult());
}

// Cancels at the first, the fourth and the last workload. Each time the run must end idle, with
// its files gone and the result of the uncancelled run still in place.
TEST(DiskBenchmark, CancelEndsIdleRemovesTheFilesAndKeepsTheEarlierResult) {
    Testing::ScratchFolder folder;
    DiskBenchmark benchmark;
    smallSizes(benchmark, folder.path());
    // Replaces the 2000 set by smallSizes, as this test runs the benchmark five times.
    benchmark.setRandomOperations(200);
    benchmark.run();
    const auto earlier = benchmark.lastResult();
    ASSERT_TRUE(earlier);

    for (const std::string cancelAt : {"Sequential Write", "Random Write", "Latency (QD1)"}) {
        bool filesSeen = false;
        // cancel() is called here from inside run(), on the same thread, so it has to work while
        // the run is under way and cannot wait for its end.
        benchmark.setStateObserver([&](const DiskBenchmarkState& s) {
            const auto* running = s.as<DiskBenchmarkState::Running>();
            if (running != nullptr && running->workloadName == cancelAt) {
                // Records that test files existed at the moment of the cancel. Without this, an
                // empty folder afterwards could also mean that none had been created.
                filesSeen = !folder.names().empty();
                benchmark.cancel();
            }
        });
        benchmark.run();
        EXPECT_EQ(benchmark.state(), DiskBenchmarkState::idle()) << cancelAt;
        EXPECT_EQ(benchmark.lastResult(), earlier) << cancelAt;
        EXPECT_TRUE(filesSeen) << cancelAt;
        EXPECT_TRUE(folder.names().empty()) << cancelAt;
    }
    // A cancel with no run under way does not spoil the next run.
    benchmark.setStateObserver(nullptr);
    benchmark.cancel();
    benchmark.run();
    EXPECT_TRUE(std::holds_alternative<DiskBenchmarkState::Completed>(benchmark.state().value()));
}

// SIGKILL gives the child no chance to run destructors, so its test files stay behind as a crash
// would leave them. Files with a live lock and names without a UUID must outlast the sweep.
TEST(DiskBenchmark, FilesOfAKilledRunAreRemovedAtTheNextStartButALiveRunsAreNot) {
    Testing::ScratchFolder folder;
    const pid_t child = ::fork();
    if (child == 0) {
        DiskBenchmark benchmark;
        benchmark.setTargetDirectory(folder.path());
        benchmark.setSequentialSize(64 << 20);
        benchmark.setRandomOperations(5000);
        // The child never leaves this loop, so it cannot carry on into the parent's checks or
        // destroy its copy of `folder`.
        for (;;) benchmark.run();
    }
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    // Waits until both of the run's files exist, looking every 20 ms. The deadline ends the wait
    // if the child died or never got that far.
    while (folder.names().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const auto left = folder.names();
    ASSERT_EQ(left.size(), 2u);
    for (const auto& name : left) {
        EXPECT_TRUE(isTestFileName(name)) << name;
        EXPECT_EQ(name.rfind("zelkor_disk_", 0), 0u) << name;
    }

    std::string error;
    // This process holds the file open and locked, so it stands for another run that is still
    // alive.
    auto live = TestFile::create(folder.path(), benchFilePrefix, &error);
    ASSERT_TRUE(live) << error;
    // An earlier release named its files otherwise; a killed one's are ours to sweep too.
    for (const char* name : {"vexlan_disk_bench_0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9",
                             "vexlan_disk_rand_5d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
                             "vexlan_disk_bench_not-a-uuid", "zelkor_disk_rand_not-a-uuid"})
        ::close(::open((folder.path() + "/" + name).c_str(), O_CREAT | O_WRONLY, 0600));

    // The next start sweeps the killed run's files; a live run's file and a name
    // that is not ours stay.
    DiskBenchmark next;
    smallSizes(next, folder.path());
    next.setRandomOperations(100);
    next.run();
    EXPECT_TRUE(next.lastResult());
    // Seven files were there before the run: two from the killed child, the live one and the four
    // made above. The sweep takes the killed two and the two with a UUID, which leaves three.
    EXPECT_EQ(folder.names().size(), 3u);
    // Destroying the TestFile unlinks it, so only the two names without a UUID remain.
    live.reset();
    auto names = folder.names();
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"vexlan_disk_bench_not-a-uuid", "zelkor_disk_rand_not-a-uuid"}));
}

TEST(DiskBenchmarkSummary, RepresentativeStatusAndTotalScore) {
    const std::vector<DiskWorkloadResult> batch = {sampleWithScore(9, 90), sampleWithScore(5, 51),
                                                   sampleWithScore(5, 52)};
    const auto result = summariseSamples("Random Read", batch, 0.2, false);
    EXPECT_EQ(result.raw, 52);  // stable sort: 5 (2nd), 5 (3rd), 9 (1st); the middle is the 3rd
    EXPECT_EQ(result.name, "Random Read");
    EXPECT_FALSE(result.isOfficial);
    ASSERT_EQ(result.samples.size(), 3u);
    // The samples stay in the order they were measured, although the representative is chosen from
    // a sorted order: the first is still 90.
    EXPECT_EQ(result.samples[0].raw, 90);
    EXPECT_EQ(result.samples[0].elapsedSeconds, 0);

    // Sorted, the scores are 0, 0 and 3, so the middle one is 0 and the whole workload counts as
    // failed despite one good sample.
    const auto failedOne = summariseSamples("w", {sampleWithScore(0, 0), sampleWithScore(0, 0), sampleWithScore(3, 3)}, 1.4, false);
    EXPECT_EQ(failedOne.status, WorkloadStatus::failed);
    EXPECT_EQ(failedOne.samples[0].status, WorkloadStatus::failed);

    for (const bool cancelled : {true, false}) {
        // With no samples at all, the last argument alone decides between cancelled and failed.
        const auto empty = summariseSamples("Sequential Write", {}, 0, cancelled);
        EXPECT_EQ(empty.status, cancelled ? WorkloadStatus::cancelled : WorkloadStatus::failed);
        EXPECT_EQ(empty.unit, "");
        EXPECT_FALSE(empty.fNoCacheSuccess);
        EXPECT_FALSE(empty.isOfficial);
        const auto json = toJson(empty);
        // Values that were not measured are left out of the JSON rather than written as null,
        // while the empty sample list is still written as an array.
        for (const char* key : {"fNoCacheSuccess", "latencyP50", "latencyP95", "latencyP99"})
            EXPECT_FALSE(json.contains(key)) << key;
        EXPECT_EQ(json["samples"], BenchmarkKit::Json::array());
    }

    std::vector<DiskWorkloadResult> nine(9, sampleWithScore(100, 1));
    nine[0].score = 400;
    EXPECT_EQ(diskTotalScore(nine), 117);  // exp(ln(400)/9 + 8 ln(100)/9) = 116.6
    // The total is a geometric mean, so a single zero score makes it 0. An empty list gives 0 as
    // well.
    nine[4].score = 0;
    EXPECT_EQ(diskTotalScore(nine), 0);
    EXPECT_EQ(diskTotalScore({}), 0);
}

TEST(DiskBenchmarkSummary, ScatteredFirstBatchIsMeasuredOnceMore) {
    struct Case {
        std::vector<double> raws;
        int calls;
        double reportedFirst;
    };
    // The first batch of case one agrees within 1 of 100, so three calls are enough. In case two
    // 100, 300 and 50 are scattered, and the second batch 80, 81, 79 is reported instead. The
    // trailing ones would be drawn only by a third batch, which the call count rules out.
    const Case cases[] = {
        {{100, 101, 99}, 3, 100},
        {{100, 300, 50, 80, 81, 79, 1, 1, 1}, 6, 80},
        {{100, 300, 50, 10, 90, 40, 1, 1, 1}, 6, 10},  // still scattered: no third batch
    };
    for (const auto& c : cases) {
        int calls = 0;
        // The counter doubles as the index into `raws`, so the samples are handed out in the order
        // listed.
        const auto result = sampleWorkload(
            "Random Read",
            [&] { return sampleWithScore(10, c.raws[static_cast<std::size_t>(calls++)]); },
            [] { return false; }, nullptr);
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(result.samples.size(), 3u);
        EXPECT_EQ(result.samples[0].raw, c.reportedFirst);
    }
    int calls = 0;
    // The cancel check turns true after the second call, so the third sample is not taken. The
    // raws 10 and 500 are far apart, yet no second batch follows a cancel.
    const auto cancelled = sampleWorkload(
        "Random Read", [&] { return sampleWithScore(10, ++calls == 1 ? 10 : 500); }, [&] { return calls >= 2; },
        nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(cancelled.status, WorkloadStatus::cancelled);
}

TEST(DiskBenchmarkFolder, DefaultFolderIsOnADisk) {
    const char* previous = std::getenv("TMPDIR");
    // Copied at once, because a later setenv may invalidate the text getenv points to. Afterwards
    // `previous` is only compared with null.
    const std::string saved = previous != nullptr ? previous : "";
    Testing::ScratchFolder disk;
    // /dev/shm lies in memory and the last folder does not exist, so both give /var/tmp; a folder
    // on a disk is used as it is.
    const std::pair<const char*, std::string> cases[] = {
        {"/dev/shm", "/var/tmp"}, {disk.path().c_str(), disk.path()}, {"/no/such/folder", "/var/tmp"}};
    for (const auto& [tmpdir, expected] : cases) {
        ::setenv("TMPDIR", tmpdir, 1);
        EXPECT_EQ(DiskBenchmark::defaultFolder(), expected) << tmpdir;
    }
    // A variable that was not set is removed again rather than left empty, since the two are
    // different to code that reads it.
    if (previous != nullptr) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

TEST(DiskResultModel, JsonKeysDecodingAndOfficialRun) {
    DiskWorkloadResult read = sampleWithScore(120, 2400);
    read.name = "Random Read";
    read.latencyP50 = 80;
    read.latencyP95 = 120;
    read.latencyP99 = std::nan("");
    read.samples = {{2400, 0, 120, WorkloadStatus::success}};
    read.otherLoad = 0.04;
    read.otherIo = officialOtherIoLimit;
    const auto encoded = toJson(read);
    // JSON has no number for NaN, so it is written as a string.
    EXPECT_EQ(encoded["latencyP99"], "nan");
    auto withoutP99 = encoded;
    // Taken out before decoding, since NaN is unequal to itself and would break the equality
    // checks on results built from `decoded`. It also shows that a missing percentile is accepted.
    withoutP99.erase("latencyP99");
    const auto decoded = diskWorkloadResultFromJson(withoutP99);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->latencyP99);
    EXPECT_EQ(decoded->latencyP95, 120);
    auto withoutMad = encoded;
    // Unlike a percentile, this key is required: without it the decoding gives nothing.
    withoutMad.erase("sampleMAD");
    EXPECT_FALSE(diskWorkloadResultFromJson(withoutMad));

    DiskBenchmarkResult result;
    result.totalScore = 120;
    result.workloads = {*decoded};
    // The quarter second checks that fractions survive the round trip; .25 is exact in binary, so
    // no rounding blurs the comparison.
    result.timestamp = BenchmarkKit::dateFromSecondsSince2001(800'000'000.25);
    result.thermalState = "fair";
    result.environment.thermalState = "fair";
    const auto back = diskBenchmarkResultFromJson(toJson(result));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, result);
    DiskBenchmarkResult later = result;
    later.timestamp += std::chrono::microseconds(1);
    EXPECT_NE(later, result);
    auto missing = toJson(result);
    missing.erase("benchmarkVersion");
    EXPECT_FALSE(diskBenchmarkResultFromJson(missing));

    // The starting point is official, so each variant below loses that standing through the one
    // thing it changes.
    EXPECT_TRUE(result.isOfficial());
    DiskBenchmarkResult hot = result;
    // Only the environment's thermal state changes; the result's own field still says "fair".
    hot.environment.thermalState = "serious";
    EXPECT_FALSE(hot.isOfficial());
    DiskBenchmarkResult incomplete = result;
    incomplete.failedWorkloadNames = {"Random Write"};
    EXPECT_FALSE(incomplete.isComplete());
    EXPECT_FALSE(incomplete.isOfficial());
    // Speeds through the page cache are the memory's: complete, but not official.
    DiskBenchmarkResult cached = result;
    // Added beside the good workload, so a single cached one is enough to spoil the run.
    cached.workloads.push_back(*decoded);
    cached.workloads.back().fNoCacheSuccess = false;
    EXPECT_TRUE(cached.isComplete());
    EXPECT_FALSE(cached.bypassedCache());
    EXPECT_FALSE(cached.isOfficial());
    // Other work beside the run, or a load nobody could measure, makes it unofficial.
    const std::pair<const char*, void (*)(DiskWorkloadResult&)> shared[] = {
        {"processors busy", [](DiskWorkloadResult& w) { w.otherLoad = 0.2; }},
        {"disk shared", [](DiskWorkloadResult& w) { w.otherIo = 0.11; }},
        {"processor load unmeasured", [](DiskWorkloadResult& w) { w.otherLoad.reset(); }},
        {"disk traffic unmeasured", [](DiskWorkloadResult& w) { w.otherIo.reset(); }},
    };
    // Each case spoils one reading of an added workload. The run stays complete, and the round
    // trip must keep an unmeasured load empty instead of turning it into 0.
    for (const auto& [what, spoil] : shared) {
        DiskBenchmarkResult busy = result;
        busy.workloads.push_back(*decoded);
        spoil(busy.workloads.back());
        EXPECT_TRUE(busy.isComplete()) << what;
        EXPECT_FALSE(busy.isOfficial()) << what;
        EXPECT_EQ(diskBenchmarkResultFromJson(toJson(busy)), busy) << what;
    }
    auto unmeasured = toJson(result);
    // The result has a single workload, so without this key there is no reading left to take a
    // highest value from. The decoding still succeeds.
    unmeasured["workloads"][0].erase("otherIo");
    EXPECT_FALSE(diskBenchmarkResultFromJson(unmeasured)->highestOtherIo());
    // The folder the files were in, and the default it stood in for, are kept.
    DiskBenchmarkResult fellBack = result;
    fellBack.testFolder = "/home/u/.cache";
    fellBack.fallbackFrom = "/tmp";
    EXPECT_EQ(diskBenchmarkResultFromJson(toJson(fellBack)), fellBack);

    // The fraction is part of the comparison, so two states of the same workload differ as it
    // advances.
    EXPECT_NE(DiskBenchmarkState::running("Random Read", 0.28), DiskBenchmarkState::running("Random Read", 0.29));
    EXPECT_EQ(DiskBenchmarkState::running("Random Read", 0.28), DiskBenchmarkState::running("Random Read", 0.28));
    EXPECT_FALSE(DiskBenchmarkState::completed(result).isRunning());
}

TEST(DiskBenchmark, LeftoversInEveryOfferedFolderAreSweptAtStart) {
    Testing::ScratchFolder target;
    Testing::ScratchFolder otherVolume;
    // What a run killed on the other volume leaves: a file of our name, unlocked.
    const std::string leftover = otherVolume.path() + "/" + benchFilePrefix + "0f4e6a52-3c1b-4d2e-9a8f-7b6c5d4e3f21";
    // Made with plain open instead of TestFile::create, so no lock marks it as live and closing it
    // does not remove it.
    const int fd = ::open(leftover.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4 << 20), 0);
    ::close(fd);

    DiskBenchmark benchmark;
    smallSizes(benchmark, target.path());
    benchmark.setRandomOperations(100);
    // The leftover is not in the target folder, so only this list can lead the sweep to it.
    benchmark.setSweepFolders({target.path(), otherVolume.path()});
    benchmark.run();
    EXPECT_TRUE(benchmark.lastResult());
    EXPECT_TRUE(otherVolume.names().empty());
}

namespace {

/// A tmpfs of `megabytes` mounted on a scratch folder for the test's span.
class SmallVolume {
public:
    explicit SmallVolume(int megabytes) {
        const std::string options = "size=" + std::to_string(megabytes) + "m";
        // Mounting needs privileges the test may lack. The reason is then kept as text, so that
        // the caller can skip the test and say why.
        if (::mount("tmpfs", m_folder.path().c_str(), "tmpfs", 0, options.c_str()) == 0)
            m_mounted = true;
        else
            m_error = std::strerror(errno);
    }
    // The body runs before the members are destroyed, so the volume is unmounted before m_folder
    // removes the folder under it. MNT_DETACH lets that work even while a file there is still
    // open.
    ~SmallVolume() {
        if (m_mounted) ::umount2(m_folder.path().c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }
    const std::string& path() const { return m_folder.path(); }
    std::vector<std::string> names() const { return m_folder.names(); }

private:
    Testing::ScratchFolder m_folder;
    bool m_mounted = false;
    std::string m_error;
};

/// Takes every free byte of the volume of `folder` with one file.
void fillVolume(const std::string& folder) {
    const int fd = ::open((folder + "/filler").c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0) return;
    std::vector<char> block(1 << 20, 'x');
    // Near the end a write may store only part of the block and return a smaller positive count.
    // The loop goes on until a write fails, so the last free bytes are taken too.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

}  // namespace

TEST(DiskBenchmark, AVolumeThatFillsDuringTheRunEndsItFailedWithTheReason) {
    SmallVolume volume(100);
    if (!volume.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << volume.error();
    DiskBenchmark benchmark;
    // Room for the two 16 MiB files and the spare at the start...
    smallSizes(benchmark, volume.path());
    benchmark.setSequentialSize(16 << 20);
    benchmark.setRandomOperations(200);
    // ...until something else takes it while the first file is read.
    benchmark.setStateObserver([&](const DiskBenchmarkState& state) {
        // The filler is written just before Random Read starts, so the lack of space shows in
        // Random Write, the workload that comes next and is named in the expected message.
        if (const auto* running = state.as<DiskBenchmarkState::Running>(); running && running->workloadName == "Random Read")
            fillVolume(volume.path());
    });
    benchmark.run();
    const DiskBenchmarkState end = benchmark.state();
    const auto* failed = end.as<DiskBenchmarkState::Failed>();
    ASSERT_TRUE(failed) << "the run did not end failed";
    EXPECT_NE(failed->message.english().find("ran out of space during Random Write"), std::string::npos)
        << failed->message;
    EXPECT_FALSE(benchmark.lastResult());
    // The failed run has removed its own files, and only the filler is left on the volume.
    EXPECT_EQ(volume.names(), std::vector<std::string>{"filler"});
}
