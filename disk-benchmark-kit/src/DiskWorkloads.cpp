/*
 * Measures throughput, operation rates and latency on a test file, one pass per call. The public
 * random workloads only choose a direction and hand over to one of two engines: a single-threaded
 * loop that times each operation, or a group of threads that keeps a queue depth in flight. A pass
 * opens its own handle through openForIo, gets its buffers and offsets ready before it reads the
 * clock, and reports trouble as a result without a score. Random passes take their range from the
 * file's current size, so the file must be filled beforehand. Two process-wide atomics link the
 * passes: the cancellation flag and the first I/O error.
 */
#include "DiskWorkloads.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "BenchmarkKit/ScoreMath.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

namespace DiskBenchmarkKit {

std::atomic<bool> diskBenchCancellation{false};
std::atomic<int> diskBenchIoError{0};

void noteDiskIoError(int error) {
    int none = 0;
    // The exchange succeeds only while the slot still holds 0. When several workers fail at about
    // the same time, one error number stays and the later ones are dropped.
    diskBenchIoError.compare_exchange_strong(none, error, std::memory_order_relaxed);
}

namespace {

std::atomic<std::uint64_t> diskBenchSinkAtomic{0};

constexpr double mib = 1'048'576.0;
// The seeds are compile-time constants, so the written data and the drawn offsets repeat from run
// to run and results stay comparable.
constexpr std::uint64_t patternSeed = BenchmarkKit::benchmarkSeed(0x2001);
constexpr std::uint64_t randomSeed = BenchmarkKit::benchmarkSeed(0x2002);
constexpr std::uint64_t queuedReadSeed = BenchmarkKit::benchmarkSeed(0x2100);
constexpr std::uint64_t queuedWriteSeed = BenchmarkKit::benchmarkSeed(0x2200);
constexpr const char* unitMiB = "MiB/s";
constexpr const char* unitIops = "IOPS";
constexpr const char* unitMicroseconds = "\u03bcs";

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
// The span is floored at one microsecond because callers divide by it: two equal clock readings
// give 0.000001 instead of zero.
double elapsedBetween(double start, double end) { return std::max(end - start, 0.000001); }
bool cancelled() { return diskBenchCancellation.load(std::memory_order_relaxed); }
// Decides whether a pass asks openForIo for direct I/O: a block that is not a positive multiple of
// ioAlignment is measured through the cache.
bool aligned(std::int64_t block) { return block > 0 && block % static_cast<std::int64_t>(ioAlignment) == 0; }

// Score and raw keep their defaults. An empty noCache says that no open handle could tell whether
// the cache was bypassed.
DiskWorkloadResult failure(const std::string& name, const char* unit, std::optional<bool> noCache) {
    DiskWorkloadResult result;
    result.name = name;
    result.unit = unit;
    result.fNoCacheSuccess = noCache;
    return result;
}

DiskWorkloadResult success(const std::string& name, const char* unit, double raw, std::int64_t score, bool noCache) {
    DiskWorkloadResult result;
    result.name = name;
    result.unit = unit;
    result.raw = raw;
    result.score = score;
    result.fNoCacheSuccess = noCache;
    return result;
}

// The size a random workload may draw from; none when it cannot hold more than one block.
std::optional<std::int64_t> usableSize(const TestFile* file, std::int64_t block) {
    struct stat info {};
    // A file of exactly one block is refused too, because offset 0 would be the only choice: with
    // 4096-byte blocks, a size of 4096 yields none and 8192 is accepted.
    if (file == nullptr || ::fstat(file->fd(), &info) != 0 || info.st_size <= block) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

// Sorts the caller's vector in place, since latencyPercentile needs ascending order; the order in
// which the operations ran is lost.
void setLatencies(DiskWorkloadResult& result, std::vector<double>& latencies) {
    std::sort(latencies.begin(), latencies.end());
    result.latencyP50 = latencyPercentile(latencies, 0.5);
    result.latencyP95 = latencyPercentile(latencies, 0.95);
    result.latencyP99 = latencyPercentile(latencies, 0.99);
}

// Writes the whole buffer at `offset`, riding over short writes.
bool writeAll(int fd, const char* data, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        // A short write advances `done`, which moves the source pointer and the file offset
        // together, so the next call goes on exactly where this one stopped.
        const ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        // A call interrupted by a signal before it wrote anything is repeated and not recorded as
        // an error.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that moves nothing with room asked for is a full volume.
            noteDiskIoError(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void diskBenchSink(std::uint64_t value) { diskBenchSinkAtomic.fetch_add(value, std::memory_order_relaxed); }

// aligned_alloc expects a size that is a multiple of the alignment, so the request is rounded up,
// with one whole unit as the minimum. If ioAlignment were 4096, 5000 bytes would allocate 8192 and
// 0 would allocate 4096. m_size keeps the size asked for, which is what the I/O calls use as their
// length.
AlignedBuffer::AlignedBuffer(std::size_t size)
    : m_data(static_cast<char*>(std::aligned_alloc(ioAlignment, std::max<std::size_t>(
                                                                    (size + ioAlignment - 1) / ioAlignment * ioAlignment,
                                                                    ioAlignment)))),
      m_size(size) {
    if (m_data) std::memset(m_data.get(), 0, std::max<std::size_t>(size, 1));
}

AlignedBuffer makeWritePattern(std::int64_t length) {
    AlignedBuffer pattern(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
    BenchmarkKit::BenchmarkRandom random(patternSeed);
    // Only whole words are filled: a length of 20 gets two words, and its last 4 bytes keep the
    // zeros of the buffer. Shifting the bytes out one by one gives the same layout whatever the
    // host's byte order.
    for (std::size_t k = 0; 8 * (k + 1) <= pattern.size(); ++k) {
        const std::uint64_t word = random.next();
        for (int b = 0; b < 8; ++b) pattern.data()[8 * k + b] = static_cast<char>((word >> (8 * b)) & 0xFF);
    }
    return pattern;
}

std::int64_t drawOffset(BenchmarkKit::BenchmarkRandom& random, std::int64_t size, std::int64_t block) {
    // The bound is the number of whole blocks that fit. Size 10000 and block 4096 give 5904 / 4096
    // = 1, plus 1 is 2, so the offset is 0 or 4096 and the last block ends at 8192. The size must
    // be at least one block, which usableSize ensures for the callers here.
    const auto bound = static_cast<std::uint64_t>((size - block) / block) + 1;
    return static_cast<std::int64_t>(random.nextBelow(bound)) * block;
}

double latencyPercentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    // The index is truncated, not interpolated: for ten values, 0.99 × 9 = 8.91 picks element 8,
    // the second largest. The clamp below keeps the index inside the list for a p above 1.
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[std::min(index, sorted.size() - 1)];
}

// A median latency of 150 µs (floored at 1 µs) scores 100: a rate of 150 / p50 against 1.
std::int64_t latencyScore(double p50) { return BenchmarkKit::rateScore(150 / std::max(p50, 1.0), 1); }

std::int64_t workerShare(std::int64_t total, int depth, int w) {
    // The first `total % depth` workers take one operation more: 10 over a depth of 4 gives 3, 3,
    // 2 and 2. The shares add up to the total, and depth must not be 0.
    return total / depth + (w < total % depth ? 1 : 0);
}

DiskWorkloadResult measureSequentialWrite(const TestFile* file, const AlignedBuffer& pattern,
                                          std::int64_t sequentialSize, std::int64_t sequentialBlockSize) {
    const std::string name = "Sequential Write";
    if (file == nullptr) return failure(name, unitMiB, std::nullopt);
    IoHandle handle = openForIo(*file, true, aligned(sequentialBlockSize));
    if (!handle.isOpen()) return failure(name, unitMiB, std::nullopt);
    // Each pass starts from an empty file, as if it had been created anew.
    if (::ftruncate(handle.fd(), 0) != 0) return failure(name, unitMiB, handle.direct());
    const std::int64_t blocks = sequentialSize / sequentialBlockSize;
    const double start = now();
    for (std::int64_t i = 0; i < blocks; ++i) {
        // Polling on each eighth block keeps the check cheap. A cancelled pass returns no rate for
        // the part it has written.
        if (i % 8 == 0 && cancelled()) return failure(name, unitMiB, handle.direct());
        if (!writeAll(handle.fd(), pattern.data(), static_cast<std::size_t>(sequentialBlockSize), i * sequentialBlockSize))
            return failure(name, unitMiB, handle.direct());
    }
    // The flush belongs to the timed span. Without it, blocks still waiting in a cache would count
    // as written and the rate would be too high.
    if (::fsync(handle.fd()) != 0) {
        noteDiskIoError(errno);
        return failure(name, unitMiB, handle.direct());
    }
    // For example, 1 GiB in 4 seconds is 1024 / 4 = 256 MiB/s, which is then scored against a
    // reference of 200.
    const double raw = static_cast<double>(sequentialSize) / mib / elapsedBetween(start, now());
    return success(name, unitMiB, raw, BenchmarkKit::rateScore(raw, 200), handle.direct());
}

DiskWorkloadResult measureSequentialRead(const TestFile* file, std::int64_t sequentialBlockSize) {
    const std::string name = "Sequential Read";
    if (file == nullptr) return failure(name, unitMiB, std::nullopt);
    IoHandle handle = openForIo(*file, false, aligned(sequentialBlockSize));
    if (!handle.isOpen()) return failure(name, unitMiB, std::nullopt);
    AlignedBuffer buffer(static_cast<std::size_t>(sequentialBlockSize));
    const double start = now();
    std::int64_t total = 0;
    // Reads until pread returns 0, so the file's own length sets the amount of work. The offset
    // moves by what each call returned, and the rate counts only those bytes.
    for (;;) {
        if (cancelled()) return failure(name, unitMiB, handle.direct());
        const ssize_t n = ::pread(handle.fd(), buffer.data(), buffer.size(), total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            noteDiskIoError(errno);
            return failure(name, unitMiB, handle.direct());
        }
        if (n == 0) break;
        total += n;
    }
    const double end = now();
    // An empty file ends the loop on the first call; it counts as a failure, not as a measured
    // rate of zero.
    if (total == 0) return failure(name, unitMiB, handle.direct());
    const double raw = static_cast<double>(total) / mib / elapsedBetween(start, end);
    return success(name, unitMiB, raw, BenchmarkKit::rateScore(raw, 200), handle.direct());
}

namespace {

// "Random Read", "Random Write" and "Latency (QD1)": offsets drawn before the clock,
// one operation at a time, each timed.
DiskWorkloadResult measureSingleRandom(const std::string& name, const TestFile* file, const AlignedBuffer* pattern,
                                       std::int64_t operations, std::int64_t block, bool latencyOnly) {
    const char* unit = latencyOnly ? unitMicroseconds : unitIops;
    // The pattern pointer doubles as the direction switch: null means reading, anything else means
    // writing.
    const bool writing = pattern != nullptr;
    const auto size = usableSize(file, block);
    if (!size) return failure(name, unit, std::nullopt);
    IoHandle handle = openForIo(*file, writing, aligned(block));
    if (!handle.isOpen()) return failure(name, unit, std::nullopt);

    // Random reads, random writes and the latency pass share this seed, so with equal sizes and
    // counts they visit the same offsets in the same order.
    BenchmarkKit::BenchmarkRandom random(randomSeed);
    std::vector<std::int64_t> offsets(static_cast<std::size_t>(std::max<std::int64_t>(operations, 0)));
    for (auto& offset : offsets) offset = drawOffset(random, *size, block);
    AlignedBuffer buffer(static_cast<std::size_t>(block));
    // The block is copied so that buffer.size(), the length passed to pwrite, is exactly one
    // block. The pattern must hold at least that many bytes.
    if (writing) std::memcpy(buffer.data(), pattern->data(), static_cast<std::size_t>(block));
    std::vector<double> latencies;
    latencies.reserve(offsets.size());
    std::uint8_t checksum = 0;
    std::int64_t done = 0;
    const double start = now();
    for (const std::int64_t offset : offsets) {
        if (done % 1000 == 0 && cancelled()) return failure(name, unit, handle.direct());
        const double u0 = now();
        const ssize_t n = writing ? ::pwrite(handle.fd(), buffer.data(), buffer.size(), offset)
                                  : ::pread(handle.fd(), buffer.data(), buffer.size(), offset);
        // This ends the loop but not the pass: operations completed so far are still rated, and
        // only a pass with none becomes a failure.
        if (n < 1) {
            if (n < 0) noteDiskIoError(errno);
            break;
        }
        const double u1 = now();
        if (!writing) {
            const auto first = static_cast<std::uint8_t>(buffer.data()[0]);
            // The latency pass hands over each byte here, after u1 has been taken, so the cost
            // stays out of the latencies. The read-rate pass only adds to a local checksum, and
            // sinks it once after the clock has stopped.
            if (latencyOnly) diskBenchSink(first);
            checksum = static_cast<std::uint8_t>(checksum + first);
        }
        latencies.push_back((u1 - u0) * 1'000'000);
        ++done;
    }
    // Inside the timed span; a failure (a full volume taking the delayed blocks) ends the run.
    if (writing && ::fsync(handle.fd()) != 0) noteDiskIoError(errno);
    const double end = now();
    if (!writing && !latencyOnly) diskBenchSink(checksum);
    if (done == 0) return failure(name, unit, handle.direct());
    DiskWorkloadResult result = success(name, unit, 0, 0, handle.direct());
    setLatencies(result, latencies);
    // The latency pass reports its median in microseconds, where lower is better, so latencyScore
    // inverts it. The others report a rate: 10,000 operations in 0.25 seconds make 40,000 IOPS,
    // scored against 20,000.
    if (latencyOnly) {
        result.raw = *result.latencyP50;
        result.score = latencyScore(result.raw);
    } else {
        result.raw = static_cast<double>(done) / elapsedBetween(start, end);
        result.score = BenchmarkKit::rateScore(result.raw, 20'000);
    }
    return result;
}

// Queue depth n is n threads, each with its own description of the file, buffer
// and offsets, all in flight at once. Starting the threads and opening the file (for
// direct I/O, the slow part) happen before the clock: every thread gets ready, and
// the clock starts when the last one is, as fio's jobs do.
DiskWorkloadResult measureQueued(const TestFile* file, const AlignedBuffer* pattern, std::int64_t operations,
                                 std::int64_t block, int queueDepth) {
    const bool writing = pattern != nullptr;
    const std::string name =
        std::string(writing ? "Random Write (QD" : "Random Read (QD") + std::to_string(queueDepth) + ")";
    const auto size = usableSize(file, block);
    // The depth is checked before workerShare divides by it, and the file size before any thread
    // starts.
    if (!size || queueDepth < 1) return failure(name, unitIops, std::nullopt);
    std::atomic<std::int64_t> total{0};
    // Starts true and is only ever cleared, so a single worker that fell back to cached I/O marks
    // the whole workload as cached.
    std::atomic<bool> noCache{true};
    std::atomic<int> opened{0};
    std::mutex gate;
    std::condition_variable gateChanged;
    int ready = 0;
    bool go = false;
    bool abandoned = false;
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(queueDepth));
    for (int w = 0; w < queueDepth; ++w) {
        try {
            // `w` is captured by value because the loop changes it while threads are starting.
            // Everything else is shared by reference, which holds because the workers are joined
            // before these locals go away.
            workers.emplace_back([&, w] {
                const BenchmarkKit::GaugedThread gauged;
                IoHandle handle = openForIo(*file, writing, aligned(block));
                // A worker without a handle gets no operations but must still reach the gate: the
                // starter waits for queueDepth arrivals and would otherwise wait forever.
                const std::int64_t count = handle.isOpen() ? workerShare(operations, queueDepth, w) : 0;
                AlignedBuffer buffer(static_cast<std::size_t>(block));
                if (writing) std::memcpy(buffer.data(), pattern->data(), static_cast<std::size_t>(block));
                // Adding the worker number gives each thread its own offset sequence, still the
                // same on each run.
                BenchmarkKit::BenchmarkRandom random((writing ? queuedWriteSeed : queuedReadSeed) +
                                                     static_cast<std::uint64_t>(w));
                std::vector<std::int64_t> offsets(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
                for (auto& offset : offsets) offset = drawOffset(random, *size, block);
                {
                    // `ready`, `go` and `abandoned` are touched only under this mutex. The
                    // predicate handles spurious wake-ups, and also a `go` that was set before
                    // this thread got here.
                    std::unique_lock lock(gate);
                    ++ready;
                    gateChanged.notify_all();
                    gateChanged.wait(lock, [&] { return go; });
                    if (abandoned) return;
                }
                if (!handle.isOpen()) return;
                ++opened;
                if (!handle.direct()) noCache = false;
                std::uint8_t checksum = 0;
                std::int64_t k = 0;
                for (const std::int64_t offset : offsets) {
                    if (k % 1000 == 0 && cancelled()) break;
                    const ssize_t n = writing ? ::pwrite(handle.fd(), buffer.data(), buffer.size(), offset)
                                              : ::pread(handle.fd(), buffer.data(), buffer.size(), offset);
                    if (n < 1) {
                        if (n < 0) noteDiskIoError(errno);
                        break;
                    }
                    ++k;
                    if (!writing)
                        checksum =
                            static_cast<std::uint8_t>(checksum + static_cast<std::uint8_t>(buffer.data()[0]));
                }
                // Each writer flushes before it ends. The clock stops after the joins, so the
                // flushes are part of the measured time.
                if (writing && ::fsync(handle.fd()) != 0) noteDiskIoError(errno);
                // Adds what was completed, not the share assigned, so a worker stopped by an error
                // or a cancellation does not inflate the rate.
                total += k;
                diskBenchSink(writing ? static_cast<std::uint64_t>(k) : checksum);
            });
        } catch (const std::system_error&) {
            // The machine gives no more threads. Fewer would measure another queue depth,
            // so the workload fails, after the threads made so far are let go.
            {
                std::lock_guard lock(gate);
                // `go` wakes the waiting workers and `abandoned` makes them leave before any I/O.
                // Both must be set before the joins below, which would otherwise never return.
                abandoned = true;
                go = true;
            }
            gateChanged.notify_all();
            for (auto& worker : workers) worker.join();
            return failure(name, unitIops, std::nullopt);
        }
    }
    double start = 0;
    {
        std::unique_lock lock(gate);
        gateChanged.wait(lock, [&] { return ready == queueDepth; });
        // The clock is read under the lock and before `go` is set, so no worker can begin its
        // operations ahead of the start time.
        start = now();
        go = true;
    }
    gateChanged.notify_all();
    for (auto& worker : workers) worker.join();
    const double end = now();
    // With no handle opened, nobody tested for direct I/O, so the flag is reported as unknown. If
    // handles opened but no operation completed, the flag is known and kept.
    if (opened == 0) return failure(name, unitIops, std::nullopt);
    if (total == 0) return failure(name, unitIops, noCache.load());
    const double raw = static_cast<double>(total.load()) / elapsedBetween(start, end);
    return success(name, unitIops, raw, BenchmarkKit::rateScore(raw, writing ? 80'000 : 100'000), noCache.load());
}

}  // namespace

DiskWorkloadResult measureRandomRead(const TestFile* file, std::int64_t operations, std::int64_t block) {
    return measureSingleRandom("Random Read", file, nullptr, operations, block, false);
}

DiskWorkloadResult measureRandomWrite(const TestFile* file, const AlignedBuffer& pattern, std::int64_t operations,
                                      std::int64_t block) {
    return measureSingleRandom("Random Write", file, &pattern, operations, block, false);
}

DiskWorkloadResult measureLatency(const TestFile* file, std::int64_t operations, std::int64_t block) {
    return measureSingleRandom("Latency (QD1)", file, nullptr, operations, block, true);
}

DiskWorkloadResult measureQueuedRandomRead(const TestFile* file, std::int64_t operations, std::int64_t block,
                                           int queueDepth) {
    return measureQueued(file, nullptr, operations, block, queueDepth);
}

DiskWorkloadResult measureQueuedRandomWrite(const TestFile* file, const AlignedBuffer& pattern,
                                            std::int64_t operations, std::int64_t block, int queueDepth) {
    return measureQueued(file, &pattern, operations, block, queueDepth);
}

void prepareRandomFile(const TestFile* file, std::int64_t sequentialSize, std::int64_t sequentialBlockSize,
                       const AlignedBuffer& pattern) {
    // Nothing is returned, so a write or flush error shows up only in diskBenchIoError, while a
    // file that is missing or cannot be opened is skipped silently.
    if (file == nullptr) return;
    IoHandle handle = openForIo(*file, true, aligned(sequentialBlockSize));
    if (!handle.isOpen()) return;
    const std::int64_t blocks = sequentialSize / sequentialBlockSize;
    for (std::int64_t i = 0; i < blocks; ++i)
        if (!writeAll(handle.fd(), pattern.data(), static_cast<std::size_t>(sequentialBlockSize),
                      i * sequentialBlockSize))
            return;
    // Flushing here gets the fill's own write-back done before a later measurement, which would
    // otherwise compete with it for the disk.
    if (::fsync(handle.fd()) != 0) noteDiskIoError(errno);
}

}  // namespace DiskBenchmarkKit
