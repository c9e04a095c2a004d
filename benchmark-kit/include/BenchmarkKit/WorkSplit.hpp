#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/ProcStat.hpp"
#include "Platform/ProcessorAllowance.hpp"
#include "Platform/RunQueueWait.hpp"

namespace BenchmarkKit {

/// A half-open range [begin, end) of work items.
struct WorkRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::int64_t size() const { return end - begin; }
    friend bool operator==(const WorkRange&, const WorkRange&) = default;
};

/// Chunk `c` of `total` items over `chunks`: the first (total mod chunks) chunks
/// take one item more.
WorkRange spreadSplit(std::int64_t total, std::int64_t chunks, std::int64_t c);

/// Chunk `c` of `total` items over `chunks`: equal chunks of total div chunks,
/// the last one also takes the remainder.
WorkRange tailSplit(std::int64_t total, std::int64_t chunks, std::int64_t c);

/// Runs `iterations` independent calls of `body(index)` in parallel and returns
/// when all have ended. The worker threads are started when the team is built
/// (outside any timed span) and reused by every `perform`; the calling thread
/// works too, so a team of n workers runs on n threads in total.
class ParallelTeam {
  public:
    /// `threads` of 0 or less means one per processor available to the process. Build it
    /// on the thread that calls `perform`: when the team has a thread for every processor
    /// the run may use, each new thread keeps to one of them (processorsForTeam), leaving
    /// the builder's own processor to the builder, whose mask is not touched. A body run
    /// by the team must therefore not size work from its own thread's processors, nor
    /// start threads (a library's pool grown from it included: OpenBLAS's, by raising its
    /// thread count), which would inherit that one processor.
    explicit ParallelTeam(int threads);
    ~ParallelTeam();
    ParallelTeam(const ParallelTeam&) = delete;
    ParallelTeam& operator=(const ParallelTeam&) = delete;

    void perform(std::int64_t iterations, const std::function<void(std::int64_t)>& body);
    int threadCount() const;

  private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

/// The processor each new thread of a team keeps to, in the order the threads are made,
/// when the team holds a thread for every processor the run may use; empty, leaving every
/// thread to the kernel, otherwise. `callerOn` is the processor of a calling thread that
/// works beside the new ones: it keeps that processor and the new threads take the
/// others (absent when the caller only waits for them). None is given a processor when
/// the caller's cannot be told or is not one of the run's, when the team is smaller or
/// larger than the processors left, or when a quota grants less time than the processors
/// could give (such a team must be free to spend its time wherever a processor is free).
std::vector<int> processorsForTeam(int newThreads, const Platform::ProcessorAllowance& allowance,
                                   std::optional<int> callerOn);

/// A team sized for `iterations` chunks: as many threads as chunks, but never
/// more than the processors available to the process.
int teamSizeFor(std::int64_t iterations);

/// The processors a run of this process may use: the ones its affinity mask and its
/// control group's processor set leave it, and the processor time its control groups'
/// quotas grant (the machine's processor count when nothing can be read).
Platform::ProcessorAllowance runProcessorAllowance();

/// Threads a run can keep busy: runProcessorAllowance().count(), at least 1. Under a
/// quota of two processors' worth on a machine of fifteen this is 2, so that a team does
/// not run fifteen threads that the quota throttles in turn.
int activeProcessorCount();

/// Marks the calling thread, while the object lives, as one of a measurement's own
/// threads: the load gauge reads its waits for a processor. Every thread a workload
/// starts to do measured work holds one.
class GaugedThread {
  public:
    GaugedThread();
    ~GaugedThread();
    GaugedThread(const GaugedThread&) = delete;
    GaugedThread& operator=(const GaugedThread&) = delete;

  private:
    int m_id;
    // Its run-queue times when it started, kept with the ended threads' when it ends.
    bool m_started = false;
    std::uint64_t m_startRan = 0;
    std::uint64_t m_startWaited = 0;
};

/// How many threads hold a GaugedThread now: every team's workers and every copy of a
/// task-group measurement that is running.
int gaugedThreadCount();

/// How many of the processors in `allowed` (kernel CPU numbers) a normal-priority thread
/// could have had between two readings of the tick counters: the idle share of each
/// (idle time and the time of tasks with a positive nice value), summed, plus `alsoFree`
/// (processors' worth of time that counts as free although it was busy), rounded to
/// the nearest whole processor, at least 1. A processor missing from either reading,
/// or whose counters did not move, counts as idle (nothing ran there).
int idleProcessorsBetween(const std::vector<Platform::ProcessorTicks>& before,
                          const std::vector<Platform::ProcessorTicks>& after, const std::vector<int>& allowed,
                          double alsoFree = 0);

/// The idle share of the processors in `allowed` between two readings, unrounded
/// (idleProcessorsBetween without its floor of one).
double idleShareBetween(const std::vector<Platform::ProcessorTicks>& before,
                        const std::vector<Platform::ProcessorTicks>& after, const std::vector<int>& allowed);

/// What a load gauge read over one measurement, in processors' worth.
struct GaugeWindow {
    /// The processors the run may run on.
    double processors = 0;
    /// The processors' worth of time it may use (less than `processors` under a quota).
    double worth = 0;
    /// What other normal-priority work kept busy of those processors.
    double otherBusy = 0;
    /// What this process used.
    double ownRate = 0;
    /// The share of its measuring threads' runnable time they waited for a processor;
    /// absent when they were runnable too little of the time to tell.
    std::optional<double> waitedShare;
    /// The share of its measuring threads' runnable time that their control group was
    /// held back by its own quota (its threads wait then, whatever else runs).
    double quotaHeldShare = 0;
};

/// A reading of the measuring threads' run-queue times: the live ones by thread id, and
/// how many gauged threads had ended by then (their times are kept as they end).
struct GaugedThreadTimes {
    std::map<int, Platform::ThreadRunTimes> live;
    std::uint64_t endedSoFar = 0;
};

/// How much of this process's processors other normal-priority work used since it was
/// made (or restarted): processors' worth of busy time in the kernel's tick counters
/// (niced and idle-class tasks, which give way to it, not counted), less this process's
/// own CPU time, over the time passed. Lets a measurement tell that other
/// work came or went while it ran. Absent when the counters cannot be read.
/// The counters miss work that outranks ours by another rule than its nice value (a
/// niced job of another session, which the scheduler weighs as a group equal to ours;
/// a cgroup's weight or quota): the share of their runnable time the measurement's own
/// threads (the one that started the gauge and every team's) spent waiting for a
/// processor tells that, as that share of the processors, once they were runnable for
/// a tenth of the time passed or more; the larger of the two is the answer.
///
/// All of it is measured against the time the run may use (runProcessorAllowance, read at
/// the start): work elsewhere on the machine that leaves that time free takes nothing
/// from it, and waits for its own quota's next period are not other work. A run held by
/// a quota below its processors is judged by its threads' waits alone, once they can be
/// told: busy processors elsewhere take from it only by making them wait.
///
/// The threads counted are those alive at the end and those that held a GaugedThread
/// and ended meanwhile (a task group's copies are joined before the reading).
class OtherWorkGauge {
  public:
    OtherWorkGauge();
    void restart();
    /// Processors' worth of the run's time that other work took.
    std::optional<double> sinceStart() const;
    /// sinceStart as a share (0 to 1) of the processors' worth the run may use.
    std::optional<double> shareSinceStart() const;
    /// What it read since the start, before the rule of otherWorkTook judges it.
    std::optional<GaugeWindow> window() const;

  private:
    Platform::ProcessorAllowance m_allowance;
    std::optional<double> m_quotaHeldSeconds;
    std::optional<std::vector<Platform::ProcessorTicks>> m_ticks;
    std::optional<GaugedThreadTimes> m_threads;
    int m_starter = 0;
    std::optional<double> m_idleClassSeconds;
    double m_ownSeconds = 0;
    std::chrono::steady_clock::time_point m_start;
};

/// The processors' worth of a run's time that other work took over a window (the rule of
/// OtherWorkGauge::sinceStart).
double otherWorkTook(const GaugeWindow& window);

/// Started right before a measurement, gives at its end the share (0 to 1) of this
/// process's processors that other normal-priority work used meanwhile (absent when
/// the counters cannot be read).
using LoadGauge = std::function<std::function<std::optional<double>()>()>;
/// The kernel's tick counters through an OtherWorkGauge.
LoadGauge liveLoadGauge();

/// The processors of this process's set that a normal-priority thread can get now
/// (idle, or held only by niced or idle-class tasks): the kernel's
/// tick counters read `window` apart (the caller waits that long), at most
/// activeProcessorCount(); activeProcessorCount() when the counters cannot be read.
/// A workload sizes its threads with it before its clock starts, so that on a busy
/// machine it measures what the machine can give instead of its threads waiting on
/// one another behind the other work.
///
/// This process's own threads are not other work: OpenBLAS's threads spin for about a
/// tenth of a second after their last product (and after the library loads), and
/// read as busy processors they shrank the next workload's team to one thread. Their
/// time counts as free, and while they still spin another window is read (up to four
/// in all), so that the workload does not start beside them.
int freeProcessorCount(std::chrono::milliseconds window = std::chrono::milliseconds(100));

}  // namespace BenchmarkKit
