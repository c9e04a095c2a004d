#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "DiskBenchmarkKit/DiskResult.hpp"
#include "TestFile.hpp"

namespace DiskBenchmarkKit {

/// Polled by the workloads (relaxed); set by the runner's cancel, cleared at a run's start.
extern std::atomic<bool> diskBenchCancellation;
/// The first error number a workload's read, write or flush met since the run
/// started (0: none): a volume that fills up ends the run with its reason
/// instead of a list of failed workloads. Cleared at a run's start.
extern std::atomic<int> diskBenchIoError;
/// Records `error` unless an earlier one is recorded.
void noteDiskIoError(int error);
/// Absorbs checksums of what the reads returned so they cannot be optimised away.
void diskBenchSink(std::uint64_t value);

/// Zero-filled bytes at an address fit for uncached I/O.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::size_t size);
    char* data() { return m_data.get(); }
    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> m_data;
    std::size_t m_size;
};

/// The data block every writing workload writes: outputs of the seeded generator
/// as little-endian words, a partial last word left zero.
AlignedBuffer makeWritePattern(std::int64_t length);

/// A uniformly drawn block-aligned offset at which a whole block fits in `size`.
std::int64_t drawOffset(BenchmarkKit::BenchmarkRandom& random, std::int64_t size, std::int64_t block);
/// Element ⌊p × (n − 1)⌋ of an ascending list, 0 when empty.
double latencyPercentile(const std::vector<double>& sorted, double p);
std::int64_t latencyScore(double p50);
/// Operations worker `w` of `depth` performs out of `total`.
std::int64_t workerShare(std::int64_t total, int depth, int w);

// One pass each; trouble is a failure sample (score 0), never an exception.
// A null file is a file that could not be created.
DiskWorkloadResult measureSequentialWrite(const TestFile* file, const AlignedBuffer& pattern,
                                          std::int64_t sequentialSize, std::int64_t sequentialBlockSize);
DiskWorkloadResult measureSequentialRead(const TestFile* file, std::int64_t sequentialBlockSize);
DiskWorkloadResult measureRandomRead(const TestFile* file, std::int64_t operations, std::int64_t block);
DiskWorkloadResult measureRandomWrite(const TestFile* file, const AlignedBuffer& pattern, std::int64_t operations,
                                      std::int64_t block);
DiskWorkloadResult measureQueuedRandomRead(const TestFile* file, std::int64_t operations, std::int64_t block,
                                           int queueDepth);
DiskWorkloadResult measureQueuedRandomWrite(const TestFile* file, const AlignedBuffer& pattern,
                                            std::int64_t operations, std::int64_t block, int queueDepth);
DiskWorkloadResult measureLatency(const TestFile* file, std::int64_t operations, std::int64_t block);
/// Fills the random-write file with the pattern; untimed, never cancelled.
void prepareRandomFile(const TestFile* file, std::int64_t sequentialSize, std::int64_t sequentialBlockSize,
                       const AlignedBuffer& pattern);

}  // namespace DiskBenchmarkKit
