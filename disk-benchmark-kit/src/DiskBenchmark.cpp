/*
 * Runs the disk benchmark from start to finish and turns its timings into one stored result. A run
 * copies the settings under a lock, clears old test files, settles on a folder with enough room,
 * then passes nine workloads through the sampling helper, which also gauges what other programs
 * did to the disk and processors meanwhile. Between workloads it checks for a cancel and for an
 * I/O error, and either one removes the test files before the new state is published. State,
 * settings and last result share one mutex; a second one, taken first, keeps observer calls in
 * order.
 */
#include "DiskBenchmarkKit/DiskBenchmark.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "BenchmarkKit/BatchSampling.hpp"
#include "BenchmarkKit/ScoreMath.hpp"
#include "BenchmarkKit/ThermalState.hpp"
#include "BenchmarkKit/WorkSplit.hpp"
#include "DiskWorkloads.hpp"
#include "Platform/StorageTraffic.hpp"
#include "TestFile.hpp"

namespace DiskBenchmarkKit {

using BenchmarkKit::WorkloadStatus;

namespace {

// Used for the first batch and for the retake, so a workload body may run up to six times and has
// to be repeatable.
constexpr int batchSize = 3;
// Room beyond the two test files, so the run never fills the volume to the brim.
constexpr std::int64_t spareBytes = 64LL << 20;

// The two sentences number their arguments differently: the out-of-space text takes the folder
// first, the general one the workload. EIO in "Random Read" on /mnt gives "Random Read failed in
// /mnt: " plus the system's error text.
BaseKit::Sentence ioFailureMessage(const std::string& folder, const std::string& workload, int error) {
    if (error == ENOSPC || error == EDQUOT)
        return {BaseKit::RunTimeText::marked("The volume of %1 ran out of space during %2: %3"),
                {folder, workload, std::strerror(error)}};
    return {BaseKit::RunTimeText::marked("%1 failed in %2: %3"), {workload, folder, std::strerror(error)}};
}

/// The share of a disk's traffic since the gauge started that was not this process's
/// own; absent when the disk or this process's count cannot be read. Beneath a stacked
/// device (a loop device, LVM, dm-crypt) the physical disks count too: another program
/// that saturates them shares their queue, and the device above never sees its traffic.
class OtherTrafficGauge {
  public:
    // The starting counts are read here, so the gauge has to be built right before the work it
    // covers. Members are initialised in declaration order, and `m_beneathBefore` sums
    // `m_beneath`, so `m_beneath` must stay declared ahead of it.
    explicit OtherTrafficGauge(const std::optional<std::filesystem::path>& disk)
        : m_disk(disk),
          m_beneath(disk ? Platform::physicalDisksBeneath(*disk) : std::vector<std::filesystem::path>{}),
          m_diskBefore(disk ? Platform::readDiskBytes(*disk) : std::nullopt),
          m_beneathBefore(sumOf(m_beneath)),
          m_ownBefore(Platform::readOwnStorageBytes()) {}

    // Reads the counters again and compares them with the starting ones, leaving those untouched.
    // An absent reading gives an absent share, not 0, because 0 would claim that the disk was
    // undisturbed.
    std::optional<double> share() const {
        if (!m_diskBefore || !m_ownBefore) return std::nullopt;
        const auto disk = Platform::readDiskBytes(*m_disk);
        const auto own = Platform::readOwnStorageBytes();
        if (!disk || !own) return std::nullopt;
        const double moved = movedBetween(*m_diskBefore, *disk);
        const double ours = movedBetween(*m_ownBefore, *own);
        // With 1000 bytes moved on the disk and 900 of them ours, the share is 0.1. The clamp
        // gives 0 when our own count exceeds the disk's, and a disk that moved nothing gives 0
        // without dividing by zero.
        double share = moved > 0 ? std::clamp((moved - ours) / moved, 0.0, 1.0) : 0.0;
        // What the disks beneath moved beyond what the device above passed down to them.
        const bool stacked = m_beneath.size() != 1 || m_beneath.front() != *m_disk;
        // An empty list of disks beneath also counts as stacked, but `sumOf` returned nothing for
        // it, so the branch is skipped. The size test comes first above, which keeps `front()`
        // from being called on an empty list.
        if (stacked && m_beneathBefore) {
            const auto beneath = sumOf(m_beneath);
            if (!beneath) return std::nullopt;
            const double below = movedBetween(*m_beneathBefore, *beneath);
            // Subtracts the larger of the upper device's traffic and our own, so neither is blamed
            // on others. With 1500 bytes below, 1000 above and 900 ours, this gives 500 / 1500,
            // about 0.33, which replaces the 0.1 found above. The higher share wins.
            if (below > 0) share = std::max(share, std::clamp((below - std::max(moved, ours)) / below, 0.0, 1.0));
        }
        return share;
    }

  private:
    static double movedBetween(const Platform::StorageBytes& before, const Platform::StorageBytes& after) {
        // Unsigned differences, as the kernel's counters wrap.
        return static_cast<double>((after.read - before.read) + (after.written - before.written));
    }
    // One unreadable disk makes the whole sum absent: a partial total would understate the traffic
    // beneath.
    static std::optional<Platform::StorageBytes> sumOf(const std::vector<std::filesystem::path>& disks) {
        if (disks.empty()) return std::nullopt;
        Platform::StorageBytes total;
        for (const auto& disk : disks) {
            const auto bytes = Platform::readDiskBytes(disk);
            if (!bytes) return std::nullopt;
            total.read += bytes->read;
            total.written += bytes->written;
        }
        return total;
    }

    std::optional<std::filesystem::path> m_disk;
    std::vector<std::filesystem::path> m_beneath;
    std::optional<Platform::StorageBytes> m_diskBefore;
    std::optional<Platform::StorageBytes> m_beneathBefore;
    std::optional<Platform::StorageBytes> m_ownBefore;
};

}  // namespace

std::int64_t diskTotalScore(const std::vector<DiskWorkloadResult>& workloads) {
    std::vector<std::int64_t> scores;
    for (const auto& w : workloads) scores.push_back(w.score);
    return BenchmarkKit::roundedGeometricMean(scores);
}

DiskWorkloadResult summariseSamples(const std::string& name, const std::vector<DiskWorkloadResult>& batch, double cv,
                                    bool cancelled) {
    // A workload without samples keeps score 0, so a finished run lists it among the failed names.
    // The status tells a cancel from a failure.
    if (batch.empty()) {
        DiskWorkloadResult empty;
        empty.name = name;
        empty.status = cancelled ? WorkloadStatus::cancelled : WorkloadStatus::failed;
        empty.isOfficial = false;
        return empty;
    }
    DiskWorkloadResult result = BenchmarkKit::summariseResultBatch(batch, cv, cancelled);
    // Set after the summary, so the reported name is the caller's whatever name the samples
    // carried.
    result.name = name;
    return result;
}

DiskWorkloadResult sampleWorkload(const std::string& name, const std::function<DiskWorkloadResult()>& body,
                                  const std::function<bool()>& cancelled,
                                  const std::function<void()>& afterSample,
                                  const std::optional<std::filesystem::path>& disk) {
    BenchmarkKit::BatchSampler<DiskWorkloadResult> sampler;
    // Another program's reads and writes on the same disk share its queue with the
    // sample, and a busy processor slows the submitting threads: each sample says both.
    const auto loadGauge = BenchmarkKit::liveLoadGauge();
    // Both gauges start anew for each sample and are read straight after `body`, so the figures
    // cover that sample alone and not the pauses between samples.
    sampler.measure = [&] {
        const OtherTrafficGauge traffic(disk);
        const auto load = loadGauge();
        DiskWorkloadResult sample = body();
        sample.otherLoad = load();
        sample.otherIo = traffic.share();
        return sample;
    };
    sampler.rawOf = [](const DiskWorkloadResult& sample) { return sample.raw; };
    sampler.cancelled = cancelled;
    sampler.afterSample = afterSample;
    sampler.batchSize = batchSize;
    sampler.retakeSize = batchSize;
    const auto kept = BenchmarkKit::sampleInBatches(sampler);
    // Asks about the cancel once more, so one that arrived during the last sample still reaches
    // the summary.
    return summariseSamples(name, kept.samples, kept.cv, cancelled());
}

DiskBenchmarkState DiskBenchmark::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::optional<DiskBenchmarkResult> DiskBenchmark::lastResult() const {
    std::lock_guard lock(m_mutex);
    return m_lastResult;
}

// Getters return copies and setters replace the whole value under the lock. `run()` copies the
// settings once at its start, so a change made during a run applies to the next one. Nothing is
// checked here; `run()` refuses sizes it cannot use.
#define ZELKOR_DISK_PROPERTY(Type, getter, setter, member) \
    Type DiskBenchmark::getter() const {                   \
        std::lock_guard lock(m_mutex);                     \
        return member;                                     \
    }                                                      \
    void DiskBenchmark::setter(Type value) {               \
        std::lock_guard lock(m_mutex);                     \
        member = std::move(value);                         \
    }
ZELKOR_DISK_PROPERTY(std::int64_t, sequentialSize, setSequentialSize, m_sequentialSize)
ZELKOR_DISK_PROPERTY(std::int64_t, sequentialBlockSize, setSequentialBlockSize, m_sequentialBlockSize)
ZELKOR_DISK_PROPERTY(std::int64_t, randomOperations, setRandomOperations, m_randomOperations)
ZELKOR_DISK_PROPERTY(std::int64_t, randomBlockSize, setRandomBlockSize, m_randomBlockSize)
ZELKOR_DISK_PROPERTY(std::optional<std::string>, targetDirectory, setTargetDirectory, m_targetDirectory)
ZELKOR_DISK_PROPERTY(std::vector<std::string>, sweepFolders, setSweepFolders, m_sweepFolders)
ZELKOR_DISK_PROPERTY(std::vector<std::string>, fallbackFolders, setFallbackFolders, m_fallbackFolders)
#undef ZELKOR_DISK_PROPERTY

void DiskBenchmark::setStateObserver(StateObserver observer) {
    // Waiting for the notify mutex means that an observer call in progress ends first, and the old
    // observer is not called after this returns. An observer must therefore not call this itself:
    // its thread already holds the mutex. The lock order matches `publish()`, which prevents a
    // deadlock between the two.
    std::lock_guard notify(m_notifyMutex);
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

std::string DiskBenchmark::defaultFolder() { return defaultBenchmarkFolder(); }

void DiskBenchmark::publish(const DiskBenchmarkState& state) {
    // Held through the observer call, so states reach the observer in the order they were stored.
    std::lock_guard notify(m_notifyMutex);
    StateObserver observer;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == state) return;
        m_state = state;
        observer = m_observer;
    }
    // Called with `m_mutex` released, so the observer may use `state()`, the settings or
    // `cancel()` without blocking itself.
    if (observer) observer(state);
}

// Sets two flags: the member that `run()` asks between steps, and the atomic one outside this
// object, which `run()` resets along with it.
void DiskBenchmark::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    diskBenchCancellation.store(true, std::memory_order_relaxed);
}

void DiskBenchmark::run() {
    std::int64_t sequentialSize = 0;
    std::int64_t sequentialBlock = 0;
    std::int64_t operations = 0;
    std::int64_t randomBlock = 0;
    std::string folder;
    std::vector<std::string> sweep;
    std::vector<std::string> fallbacks;
    {
        std::lock_guard lock(m_mutex);
        // Clears an earlier cancel, so one made before this point does not stop the new run.
        m_cancelled = false;
        sequentialSize = m_sequentialSize;
        sequentialBlock = m_sequentialBlockSize;
        operations = m_randomOperations;
        randomBlock = m_randomBlockSize;
        folder = m_targetDirectory.value_or(defaultBenchmarkFolder());
        sweep = m_sweepFolders;
        // Fallbacks are taken only without a chosen target. With one, the list stays empty and the
        // search below finds nothing, so the run fails instead of moving elsewhere.
        if (!m_targetDirectory) fallbacks = m_fallbackFolders;
    }
    diskBenchCancellation.store(false, std::memory_order_relaxed);
    diskBenchIoError.store(0, std::memory_order_relaxed);
    auto isCancelled = [this] {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    };

    // Random writes take their data from the pattern buffer, which is one sequential block long,
    // so a larger random block would reach past its end. Zero operations are let through.
    if (sequentialSize <= 0 || sequentialBlock <= 0 || randomBlock <= 0 || operations < 0 ||
        randomBlock > sequentialBlock) {
        publish(DiskBenchmarkState::failed(BaseKit::RunTimeText::marked("The test sizes are not usable")));
        return;
    }
    // A killed run leaves its two files (up to twice the sequential size) wherever it
    // ran; the next run may be started on another volume.
    removeLeftoverTestFiles(folder);
    // Cleaning comes before the room check, so the space that leftovers held counts as free again.
    for (const auto& other : sweep)
        if (other != folder) removeLeftoverTestFiles(other);
    std::string fallbackFrom;
    // At the default size this asks for 2 × 536,870,912 + 67,108,864 = 1,140,850,688 bytes.
    if (auto problem = checkTargetFolder(folder, 2 * sequentialSize + spareBytes)) {
        // The default place is only a default: the first volume on offer that takes the
        // files stands in for it, and the result says so. A chosen folder is not replaced.
        const auto usable = std::find_if(fallbacks.begin(), fallbacks.end(), [&](const std::string& other) {
            return other != folder && !checkTargetFolder(other, 2 * sequentialSize + spareBytes);
        });
        if (usable == fallbacks.end()) {
            publish(DiskBenchmarkState::failed(*problem));
            return;
        }
        fallbackFrom = std::exchange(folder, *usable);
    }

    std::string thermal = BenchmarkKit::thermalStateString();
    // The processors the run is held to, read on its own thread at the start and after
    // every sample: the record keeps the narrowest, also one that was widened again.
    BenchmarkKit::ProcessorWatch processors(BenchmarkKit::BenchmarkEnvironment::captureProcessors);
    // Keeps the worst thermal state seen, so a disk or processor that cooled down before the end
    // does not hide an earlier hot spell.
    auto noteThermal = [&thermal, &processors] {
        thermal = BenchmarkKit::worstThermalState(thermal, BenchmarkKit::thermalStateString());
        processors.look();
    };

    const auto disk = Platform::diskFolderOfPath(folder);
    std::string error;
    std::optional<TestFile> bench = TestFile::create(folder, benchFilePrefix, &error);
    std::optional<TestFile> random;
    const AlignedBuffer pattern = makeWritePattern(sequentialBlock);
    // Stays null when the file could not be created; the workloads are still called with it.
    const TestFile* benchFile = bench ? &*bench : nullptr;

    std::vector<DiskWorkloadResult> results;
    // A loop device without direct I/O reads and writes its backing file through the page
    // cache, whatever the file system above it was asked: every speed then includes it.
    const bool cachedBeneath = disk && !Platform::stackBypassesPageCache(*disk);
    auto runWorkload = [&](const std::string& name, double fraction, const std::function<DiskWorkloadResult()>& body) {
        publish(DiskBenchmarkState::running(name, fraction));
        results.push_back(sampleWorkload(name, body, isCancelled, noteThermal, disk));
        // Tests whether the flag is present, not whether it is true: a known answer becomes false,
        // while an absent one stays absent. A false flag keeps the whole run from being official.
        if (cachedBeneath && results.back().fNoCacheSuccess) results.back().fNoCacheSuccess = false;
    };
    // Every way out below drops the files with the optionals.
    auto abandon = [&] {
        // The files go before the state is published, so whoever sees `idle` finds them already
        // removed.
        bench.reset();
        random.reset();
        publish(DiskBenchmarkState::idle());
    };
    // An I/O error stops the run: what follows would only measure a full volume.
    auto ioFailed = [&](const std::string& during) {
        const int error = diskBenchIoError.load(std::memory_order_relaxed);
        // A cancel outranks an I/O error: this returns false and the next cancel check ends the
        // run in `idle` instead of `failed`.
        if (error == 0 || isCancelled()) return false;
        bench.reset();
        random.reset();
        publish(DiskBenchmarkState::failed(ioFailureMessage(folder, during, error)));
        return true;
    };

    // Comes first because the read workloads use the same file. The fraction is the progress shown
    // when a workload starts, not when it ends.
    runWorkload("Sequential Write", 0.0,
                [&] { return measureSequentialWrite(benchFile, pattern, sequentialSize, sequentialBlock); });
    if (isCancelled()) return abandon();
    if (ioFailed("Sequential Write")) return;
    runWorkload("Sequential Read", 0.14, [&] { return measureSequentialRead(benchFile, sequentialBlock); });
    if (isCancelled()) return abandon();
    if (ioFailed("Sequential Read")) return;
    runWorkload("Random Read", 0.28, [&] { return measureRandomRead(benchFile, operations, randomBlock); });
    if (isCancelled()) return abandon();
    if (ioFailed("Random Read")) return;
    random = TestFile::create(folder, randomFilePrefix, &error);
    const TestFile* randomFile = random ? &*random : nullptr;
    // Prepared before "Random Write" is announced, so the state still shows "Random Read"
    // meanwhile. An error here is reported under "Random Write", the workload it was for.
    prepareRandomFile(randomFile, sequentialSize, sequentialBlock, pattern);
    if (ioFailed("Random Write")) return;
    runWorkload("Random Write", 0.42, [&] { return measureRandomWrite(randomFile, pattern, operations, randomBlock); });
    if (isCancelled()) return abandon();
    if (ioFailed("Random Write")) return;
    runWorkload("Random Read (QD4)", 0.57, [&] { return measureQueuedRandomRead(benchFile, operations, randomBlock, 4); });
    if (isCancelled()) return abandon();
    if (ioFailed("Random Read (QD4)")) return;
    runWorkload("Random Read (QD16)", 0.65,
                [&] { return measureQueuedRandomRead(benchFile, operations, randomBlock, 16); });
    if (isCancelled()) return abandon();
    if (ioFailed("Random Read (QD16)")) return;
    // The queued writes go back to the first file; the separate random file serves only the
    // unqueued random write.
    runWorkload("Random Write (QD4)", 0.72,
                [&] { return measureQueuedRandomWrite(benchFile, pattern, operations, randomBlock, 4); });
    if (isCancelled()) return abandon();
    if (ioFailed("Random Write (QD4)")) return;
    runWorkload("Random Write (QD16)", 0.79,
                [&] { return measureQueuedRandomWrite(benchFile, pattern, operations, randomBlock, 16); });
    if (isCancelled()) return abandon();
    if (ioFailed("Random Write (QD16)")) return;
    runWorkload("Latency (QD1)", 0.86, [&] { return measureLatency(benchFile, operations, randomBlock); });
    if (ioFailed("Latency (QD1)")) return;
    // Both files are removed before the last cancel check, so a finished run also publishes its
    // result with no test files left. A cancel after that check no longer has an effect.
    bench.reset();
    random.reset();
    if (isCancelled()) return abandon();

    DiskBenchmarkResult result;
    result.totalScore = diskTotalScore(results);
    result.thermalState = BenchmarkKit::worstThermalState(thermal, BenchmarkKit::thermalStateString());
    // One name in this list makes the result incomplete and so not official.
    for (const auto& w : results)
        if (w.score == 0) result.failedWorkloadNames.push_back(w.name);
    result.environment = BenchmarkKit::BenchmarkEnvironment::capture();
    // Must follow `capture()`, which describes the machine as it is now; this applies the
    // narrowest processor set seen during the run.
    processors.narrow(result.environment);
    // Replaces the state captured at the end with the worst one of the run, so the result and its
    // environment agree.
    result.environment.thermalState = result.thermalState;
    result.timestamp = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    result.benchmarkVersion = benchmarkVersion;
    result.workloads = std::move(results);
    result.testFolder = folder;
    result.fallbackFrom = fallbackFrom;
    {
        // Does the work of `publish()` by hand, so that the last result and the completed state
        // change under one lock. Otherwise a reader could see `Completed` while `lastResult()`
        // still returned the previous run.
        std::lock_guard notify(m_notifyMutex);
        StateObserver observer;
        const DiskBenchmarkState completed = DiskBenchmarkState::completed(result);
        {
            std::lock_guard lock(m_mutex);
            m_lastResult = result;
            m_state = completed;
            observer = m_observer;
        }
        if (observer) observer(completed);
    }
}

}  // namespace DiskBenchmarkKit
