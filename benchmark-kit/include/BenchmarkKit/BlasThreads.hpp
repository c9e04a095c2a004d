#pragma once

namespace BenchmarkKit {

/// Runs the OpenBLAS products of one workload on the thread count it states,
/// and gives the process back the count it had.
///
/// OpenBLAS keeps one thread count for the whole process, so a workload that set
/// it and left it would change every later product of any Kit (a Run All would
/// run the AI step on the CPU step's count). Every workload that calls BLAS opens
/// one of these for the span of its products. Scopes asking for the same count
/// may be open on several threads at once (the copies of a multi-core sample):
/// the first one in records the process's count and the last one out restores
/// it. A scope asking for another count nests (a workload inside its runner's
/// scope) and must close before the scope around it. Thread-safe.
class BlasThreadScope {
  public:
    explicit BlasThreadScope(int threads);
    ~BlasThreadScope();
    BlasThreadScope(const BlasThreadScope&) = delete;
    BlasThreadScope& operator=(const BlasThreadScope&) = delete;

    /// The count OpenBLAS would use for the whole machine: its processor count.
    static int machineThreads();
    /// The count BLAS products run on now (the process-wide setting).
    static int currentThreads();
};

}  // namespace BenchmarkKit
