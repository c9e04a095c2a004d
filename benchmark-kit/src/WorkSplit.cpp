#include "BenchmarkKit/WorkSplit.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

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
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int teamSizeFor(std::int64_t iterations) {
    return static_cast<int>(std::clamp<std::int64_t>(iterations, 1, activeProcessorCount()));
}

struct ParallelTeam::Shared {
    // Workers spin briefly before sleeping so that back-to-back performs (one
    // per pass of a memory stream) do not pay a sleep and wake-up each time.
    static constexpr int spinRounds = 20000;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::atomic<std::uint64_t> generation{0};
    std::atomic<bool> stopping{false};
    const std::function<void(std::int64_t)>* body = nullptr;
    std::int64_t iterations = 0;
    std::atomic<std::int64_t> nextIndex{0};
    std::atomic<int> busyWorkers{0};
    std::vector<std::thread> workers;

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    void drain() {
        for (;;) {
            const std::int64_t i = nextIndex.fetch_add(1, std::memory_order_relaxed);
            if (i >= iterations) return;
            (*body)(i);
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
            if (!ready) {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] {
                    return stopping.load(std::memory_order_acquire) || generation.load(std::memory_order_acquire) != seen;
                });
            }
            if (stopping.load(std::memory_order_acquire)) return;
            seen = generation.load(std::memory_order_acquire);
            drain();
            if (busyWorkers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard lock(mutex);
                done.notify_all();
            }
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
    Shared& s = *m_shared;
    s.body = &body;
    s.iterations = iterations;
    s.nextIndex.store(0, std::memory_order_relaxed);
    s.busyWorkers.store(static_cast<int>(s.workers.size()), std::memory_order_relaxed);
    {
        std::lock_guard lock(s.mutex);
        s.generation.fetch_add(1, std::memory_order_release);
    }
    s.wake.notify_all();
    s.drain();
    for (int k = 0; k < Shared::spinRounds && s.busyWorkers.load(std::memory_order_acquire) != 0; ++k) Shared::pause();
    if (s.busyWorkers.load(std::memory_order_acquire) != 0) {
        std::unique_lock lock(s.mutex);
        s.done.wait(lock, [&] { return s.busyWorkers.load(std::memory_order_acquire) == 0; });
    }
    s.body = nullptr;
}

}  // namespace BenchmarkKit
