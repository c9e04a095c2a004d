#pragma once

#include <cstdint>

namespace BenchmarkKit {

/// Runs the OpenBLAS products of one workload on the thread count it states,
/// and gives the process back the count it had.
///
/// OpenBLAS keeps one thread count for the whole process, so a workload that set
/// it and left it would change every later product of any Kit (a Run All would
/// run the AI step on the CPU step's count). Every workload that calls BLAS opens
/// one of these for the span of its products. Scopes may be open on several
/// threads at once and close in any order: the count in force is always the one
/// the most recently opened scope still open asked for, and once the last one
/// closes the process has the count it had before the first. (Two threads that
/// want different counts at the same time cannot both have theirs: the later one
/// wins until it closes.) Thread-safe.
class BlasThreadScope {
  public:
    explicit BlasThreadScope(int threads);
    ~BlasThreadScope();
    BlasThreadScope(const BlasThreadScope&) = delete;
    BlasThreadScope& operator=(const BlasThreadScope&) = delete;

    /// The count OpenBLAS would use for the whole machine, its processor count, but no
    /// more than a run of this process can keep busy (activeProcessorCount): OpenBLAS
    /// counts the processors of the affinity mask and knows no control-group quota.
    static int machineThreads();
    /// The count BLAS products run on now (the process-wide setting).
    static int currentThreads();

  private:
    std::uint64_t m_id = 0;
};

}  // namespace BenchmarkKit
