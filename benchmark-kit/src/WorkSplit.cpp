#include "BenchmarkKit/WorkSplit.hpp"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/CpuList.hpp"
#include "Platform/IdleClassTime.hpp"

namespace BenchmarkKit {

WorkRange spreadSplit(std::int64_t total, std::int64_t chunks, std::int64_t c) {
    const std::int64_t q = total / chunks;
    const std::int64_t r = total - chunks * q;
    const std::int64_t begin = c * q + std::min(c, r);
    return {begin, begin + q + (c < r ? 1 : 0)};
}

WorkRange tailSplit(std::int64_t total, std::int64_t chunks, std::int64_t c) {
    const std::int64_t q = total / chunks;
    return {c * q, c == chunks - 1 ? total : (c + 1) * q};
}

int activeProcessorCount() {
    if (const auto allowed = Platform::processorsAllowedToThisProcess(); !allowed.empty())
        return static_cast<int>(allowed.size());
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

std::vector<int> allowedProcessors() {
    return Platform::processorsAllowedToThisProcess();
}

}  // namespace

double idleShareBetween(const std::vector<Platform::ProcessorTicks>& before,
                        const std::vector<Platform::ProcessorTicks>& after, const std::vector<int>& allowed) {
    const auto find = [](const std::vector<Platform::ProcessorTicks>& ticks,
                         int cpu) -> const Platform::ProcessorTicks* {
        for (const auto& t : ticks)
            if (t.processor == cpu) return &t;
        return nullptr;
    };
    double idle = 0;
    for (const int cpu : allowed) {
        const auto* a = find(before, cpu);
        const auto* b = find(after, cpu);
        if (a == nullptr || b == nullptr) {
            idle += 1;
            continue;
        }
        // Unsigned differences, so a counter that wrapped still gives its step. Time of
        // tasks with a positive nice value is there for the taking: a normal-priority
        // thread gets nearly all of such a processor (at nice 19, 98 %).
        const double busy = static_cast<double>((b->user - a->user) + (b->system - a->system));
        const double rest = static_cast<double>((b->idle - a->idle) + (b->nice - a->nice));
        idle += busy + rest > 0 ? rest / (busy + rest) : 1.0;
    }
    return idle;
}

int idleProcessorsBetween(const std::vector<Platform::ProcessorTicks>& before,
                          const std::vector<Platform::ProcessorTicks>& after, const std::vector<int>& allowed,
                          double alsoFree) {
    const double idle = idleShareBetween(before, after, allowed);
    return std::max(1, static_cast<int>(std::lround(idle + std::max(0.0, alsoFree))));
}

namespace {

double cpuSeconds(clockid_t clock) {
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// CPU time of this process's threads other than the calling one.
double otherOwnThreadsSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

/// Processors' worth of idle-class time used since `since` was read, over `elapsed`
/// seconds: 0 when either reading is missing or the tasks that ran ended meanwhile.
double idleClassShare(const std::optional<double>& since, double elapsed) {
    if (!since || elapsed <= 0) return 0;
    const auto now = Platform::readIdleClassSeconds();
    return now ? std::max(0.0, (*now - *since) / elapsed) : 0.0;
}

bool ownTimeReadsBusy() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0) return true;
    return nice <= 0 && !Platform::ownProcessIsIdleClass();
}

}  // namespace

OtherWorkGauge::OtherWorkGauge() { restart(); }

void OtherWorkGauge::restart() {
    m_idleClassSeconds = Platform::readIdleClassSeconds();
    m_ticks = Platform::readProcessorTicks();
    m_ownSeconds = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    m_start = std::chrono::steady_clock::now();
}

std::optional<double> OtherWorkGauge::sinceStart() const {
    const std::vector<int> allowed = allowedProcessors();
    const auto now = Platform::readProcessorTicks();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    if (!m_ticks || !now || allowed.empty() || elapsed <= 0) return std::nullopt;
    const double busy = static_cast<double>(allowed.size()) - idleShareBetween(*m_ticks, *now, allowed);
    // Our own time is in the busy share only when the kernel booked it as user time: a
    // niced or idle-class run of ours already reads as free there.
    const double own = ownTimeReadsBusy() ? (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - m_ownSeconds) / elapsed : 0.0;
    return std::max(0.0, busy - own - idleClassShare(m_idleClassSeconds, elapsed));
}

int freeProcessorCount(std::chrono::milliseconds window) {
    constexpr int windows = 4;
    // Own threads still busy on less than half a processor: quiet enough to start beside.
    constexpr double ownQuiet = 0.5;
    const int active = activeProcessorCount();
    std::vector<int> allowed = allowedProcessors();
    if (allowed.empty()) return active;
    for (int w = 1;; ++w) {
        const auto idleClassBefore = Platform::readIdleClassSeconds();
        const auto before = Platform::readProcessorTicks();
        const double ownBefore = otherOwnThreadsSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (!before) return active;
        std::this_thread::sleep_for(window);
        const auto after = Platform::readProcessorTicks();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!after) return active;
        const double own = elapsed > 0 ? (otherOwnThreadsSeconds() - ownBefore) / elapsed : 0;
        // Idle-class tasks give way to any normal thread: their time is free too.
        const double idleClass = idleClassShare(idleClassBefore, elapsed);
        if (own < ownQuiet || w == windows)
            return std::min(active, idleProcessorsBetween(*before, *after, allowed, own + idleClass));
    }
}

int teamSizeFor(std::int64_t iterations) {
    return static_cast<int>(std::clamp<std::int64_t>(iterations, 1, activeProcessorCount()));
}

struct ParallelTeam::Shared {
    // Workers spin briefly before sleeping so that back-to-back performs (one
    // per pass of a memory stream, one per layer of a network) do not pay a sleep
    // and wake-up each time.
    static constexpr int spinRounds = 20000;

    /// One perform's work. A worker holds the job it joined for as long as it
    /// takes items from it; once every item is taken, a late worker finds none and
    /// never touches the body, which lives only for the perform's span.
    struct Job {
        const std::function<void(std::int64_t)>* body = nullptr;
        std::int64_t iterations = 0;
        std::atomic<std::int64_t> nextIndex{0};
        std::atomic<std::int64_t> finished{0};
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> callerAsleep{false};
    std::shared_ptr<Job> current;  // guarded by mutex
    std::vector<std::thread> workers;

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    /// Takes items until none is left; wakes a sleeping caller after the last one.
    void drain(Job& job) {
        for (;;) {
            const std::int64_t i = job.nextIndex.fetch_add(1, std::memory_order_relaxed);
            if (i >= job.iterations) return;
            (*job.body)(i);
            // Sequentially consistent with the caller's store-then-check below, so that
            // one of the two always sees the other: no lost wake-up.
            if (job.finished.fetch_add(1) + 1 == job.iterations && callerAsleep.load()) {
                std::lock_guard lock(mutex);
                done.notify_all();
            }
        }
    }

    void workerLoop() {
        std::uint64_t seen = 0;
        for (;;) {
            bool ready = false;
            for (int k = 0; k < spinRounds && !ready; ++k) {
                ready = stopping.load(std::memory_order_acquire) || generation.load(std::memory_order_acquire) != seen;
                if (!ready) pause();
            }
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                if (!ready) {
                    wake.wait(lock, [&] {
                        return stopping.load(std::memory_order_acquire) ||
                               generation.load(std::memory_order_acquire) != seen;
                    });
                }
                if (stopping.load(std::memory_order_acquire)) return;
                seen = generation.load(std::memory_order_acquire);
                job = current;
            }
            if (job) drain(*job);
        }
    }
};

ParallelTeam::ParallelTeam(int threads) : m_shared(std::make_unique<Shared>()) {
    const int total = threads > 0 ? threads : activeProcessorCount();
    for (int i = 1; i < total; ++i) m_shared->workers.emplace_back([s = m_shared.get()] { s->workerLoop(); });
}

ParallelTeam::~ParallelTeam() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping.store(true, std::memory_order_release);
    }
    m_shared->wake.notify_all();
    for (auto& t : m_shared->workers) t.join();
}

int ParallelTeam::threadCount() const { return static_cast<int>(m_shared->workers.size()) + 1; }

void ParallelTeam::perform(std::int64_t iterations, const std::function<void(std::int64_t)>& body) {
    if (iterations <= 0) return;
    Shared& s = *m_shared;
    auto job = std::make_shared<Shared::Job>();
    job->body = &body;
    job->iterations = iterations;
    if (!s.workers.empty()) {
        {
            std::lock_guard lock(s.mutex);
            s.current = job;
            s.generation.fetch_add(1, std::memory_order_release);
        }
        s.wake.notify_all();
    }
    // The perform ends when every item has ended, not when every worker has looked
    // in: on a busy machine a worker the system has not run yet would otherwise hold
    // up each step, and the caller takes what nobody else got to.
    s.drain(*job);
    for (int k = 0; k < Shared::spinRounds && job->finished.load(std::memory_order_acquire) != iterations;
         ++k)
        Shared::pause();
    if (job->finished.load(std::memory_order_acquire) != iterations) {
        std::unique_lock lock(s.mutex);
        s.callerAsleep.store(true);
        s.done.wait(lock, [&] { return job->finished.load() == iterations; });
        s.callerAsleep.store(false);
    }
    std::lock_guard lock(s.mutex);
    if (s.current == job) s.current.reset();
}

}  // namespace BenchmarkKit
