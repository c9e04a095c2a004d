#include "BenchmarkKit/WorkSplit.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "Platform/CpuList.hpp"
#include "Platform/IdleClassTime.hpp"
#include "Platform/OwnCpuTime.hpp"
#include "Platform/ThreadPlacement.hpp"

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

Platform::ProcessorAllowance runProcessorAllowance() {
    auto allowance = Platform::readProcessorAllowance();
    if (allowance.processors.empty() && allowance.machineProcessors <= 0)
        allowance.machineProcessors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return allowance;
}

int activeProcessorCount() { return runProcessorAllowance().count(); }

namespace {

std::vector<int> allowedProcessors() { return runProcessorAllowance().processors; }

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

/// CPU time of this process's threads other than the calling one.
double otherOwnThreadsSeconds() { return Platform::ownProcessCpuSeconds() - Platform::ownThreadCpuSeconds(); }

/// Processors' worth of idle-class time used since `since` was read, over `elapsed`
/// seconds: 0 when either reading is missing or the tasks that ran ended meanwhile.
double idleClassShare(const std::optional<double>& since, double elapsed) {
    if (!since || elapsed <= 0) return 0;
    const auto now = Platform::readIdleClassSeconds();
    return now ? std::max(0.0, (*now - *since) / elapsed) : 0.0;
}

bool ownTimeReadsBusy() {
    const auto nice = Platform::ownNiceValue();
    if (!nice) return true;
    return *nice <= 0 && !Platform::ownProcessIsIdleClass();
}

/// The threads of every team alive, by kernel thread id: with the thread that started a
/// gauge, the threads whose waits for a processor are the measurement's. The process
/// has others that wait by choice (OpenBLAS's idle threads yield their processor while
/// they spin), and those say nothing of what the work met.
struct TeamThreads {
    std::mutex lock;
    std::set<int> ids;
    /// Threads that ended, with their run-queue times from their start to their end: a
    /// group of copies is joined before its sample's gauge reads, so the waits of its
    /// threads would be gone with them. Kept for the last few thousand threads, in the
    /// order they ended, numbered by `ended`.
    struct Ended {
        int id = 0;
        Platform::ThreadRunTimes start, end;
    };
    std::deque<Ended> endedThreads;
    std::uint64_t ended = 0;
    static constexpr std::size_t keptEnded = 4096;
};
TeamThreads& teamThreads() {
    static auto* threads = new TeamThreads;  // never destroyed: teams may outlive statics
    return *threads;
}


}  // namespace

GaugedThread::GaugedThread() : m_id(Platform::ownThreadId()) {
    if (const auto times = Platform::readCallingThreadRunTimes()) {
        m_started = true;
        m_startRan = times->ranNs;
        m_startWaited = times->waitedNs;
    }
    const std::lock_guard guard(teamThreads().lock);
    teamThreads().ids.insert(m_id);
}

GaugedThread::~GaugedThread() {
    const auto times = m_started ? Platform::readCallingThreadRunTimes() : std::nullopt;
    auto& all = teamThreads();
    const std::lock_guard guard(all.lock);
    // Leaves the live set and enters the ended list at once, so that a gauge reading
    // meanwhile counts the thread once.
    all.ids.erase(m_id);
    if (!times) return;
    all.endedThreads.push_back({m_id, {m_startRan, m_startWaited}, *times});
    ++all.ended;
    if (all.endedThreads.size() > TeamThreads::keptEnded) all.endedThreads.pop_front();
}

int gaugedThreadCount() {
    const std::lock_guard guard(teamThreads().lock);
    return static_cast<int>(teamThreads().ids.size());
}

namespace {

std::optional<GaugedThreadTimes> measuredThreadTimes(int starter) {
    auto all = Platform::readOwnThreadRunTimes();
    if (!all) return std::nullopt;
    GaugedThreadTimes out;
    const std::lock_guard guard(teamThreads().lock);
    for (const auto& [id, times] : *all)
        if (id == starter || teamThreads().ids.count(id) != 0) out.live.emplace(id, times);
    out.endedSoFar = teamThreads().ended;
    return out;
}

/// What the gauged threads that ended after `since` (a count of GaugedThreadTimes) ran and
/// waited since then: from the reading `before` took of a thread that was live then,
/// else from its own start.
Platform::RunQueueTimes endedThreadTimesSince(std::uint64_t since,
                                              const std::map<int, Platform::ThreadRunTimes>& before) {
    auto& all = teamThreads();
    const std::lock_guard guard(all.lock);
    std::uint64_t ran = 0, waited = 0;
    const std::uint64_t first = all.ended - all.endedThreads.size();
    for (std::uint64_t n = std::max(since, first); n < all.ended; ++n) {
        const auto& e = all.endedThreads[static_cast<std::size_t>(n - first)];
        Platform::ThreadRunTimes start = e.start;
        if (const auto then = before.find(e.id);
            then != before.end() && then->second.ranNs >= e.start.ranNs && then->second.ranNs <= e.end.ranNs &&
            then->second.waitedNs >= e.start.waitedNs && then->second.waitedNs <= e.end.waitedNs)
            start = then->second;
        ran += e.end.ranNs - start.ranNs;
        waited += e.end.waitedNs - start.waitedNs;
    }
    return {static_cast<double>(ran) / 1e9, static_cast<double>(waited) / 1e9};
}

}  // namespace

OtherWorkGauge::OtherWorkGauge() { restart(); }

void OtherWorkGauge::restart() {
    m_allowance = runProcessorAllowance();
    m_quotaHeldSeconds = m_allowance.quota ? Platform::readQuotaThrottledSeconds() : std::nullopt;
    m_idleClassSeconds = Platform::readIdleClassSeconds();
    m_ticks = Platform::readProcessorTicks();
    m_starter = Platform::ownThreadId();
    m_threads = measuredThreadTimes(m_starter);
    m_ownSeconds = Platform::ownProcessCpuSeconds();
    m_start = std::chrono::steady_clock::now();
}

std::optional<double> OtherWorkGauge::sinceStart() const {
    const auto read = window();
    if (!read) return std::nullopt;
    return otherWorkTook(*read);
}

std::optional<GaugeWindow> OtherWorkGauge::window() const {
    const std::vector<int>& allowed = m_allowance.processors;
    const auto now = Platform::readProcessorTicks();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    if (!m_ticks || !now || allowed.empty() || elapsed <= 0) return std::nullopt;
    const double processors = static_cast<double>(allowed.size());
    const double worth = m_allowance.processorsWorth();
    const double busy = processors - idleShareBetween(*m_ticks, *now, allowed);
    const double ownRate = (Platform::ownProcessCpuSeconds() - m_ownSeconds) / elapsed;
    // Our own time is in the busy share only when the kernel booked it as user time: a
    // niced or idle-class run of ours already reads as free there.
    const double own = ownTimeReadsBusy() ? ownRate : 0.0;
    GaugeWindow window;
    window.processors = processors;
    window.worth = worth;
    window.otherBusy = std::max(0.0, busy - own - idleClassShare(m_idleClassSeconds, elapsed));
    window.ownRate = ownRate;
    if (m_threads) {
        if (const auto threads = measuredThreadTimes(m_starter)) {
            // The copies of a task group ended before this reading: their times come from
            // the list of ended threads.
            auto times = Platform::runQueueTimesBetween(m_threads->live, threads->live);
            const auto ended = endedThreadTimesSince(m_threads->endedSoFar, m_threads->live);
            times.ranSeconds += ended.ranSeconds;
            times.waitedSeconds += ended.waitedSeconds;
            // A measurement that mostly slept (on a disk, on a device) tells nothing by its
            // waits: the short wait of each wake-up before a short run can be most of its
            // runnable time on the quietest machine.
            const double runnable = times.ranSeconds + times.waitedSeconds;
            if (runnable >= 0.1 * elapsed) {
                window.waitedShare = times.waitedSeconds / runnable;
                // The group's throttled time is summed over the processors its threads
                // were held on, as their waits are: its share of their runnable time is
                // the part of the waits its own quota made.
                if (m_quotaHeldSeconds)
                    if (const auto held = Platform::readQuotaThrottledSeconds())
                        window.quotaHeldShare = std::clamp((*held - *m_quotaHeldSeconds) / runnable, 0.0, 1.0);
            }
        }
    }
    return window;
}

double otherWorkTook(const GaugeWindow& window) {
    // Other work takes from the run only what leaves it less than the time it may use
    // free: under a quota of two processors, work on ten of fifteen takes nothing.
    const double fromTicks = std::max(0.0, window.worth - (window.processors - window.otherBusy));
    const double shortOf = std::max(0.0, window.worth - window.ownRate);
    const bool quotaBound = window.worth < window.processors;
    if (!window.waitedShare) return quotaBound ? std::min(fromTicks, shortOf) : fromTicks;
    // The share of the time the threads wanted a processor that they waited for one: a
    // team that waits in lockstep sleeps while a straggler waits, so its waits over the
    // time passed would say little, while their share of its runnable time says what a
    // processor gave it. A process that got all the time its control group grants waited
    // for its own quota's next period, not for other work: the waits count only as far
    // as the run fell short of the time it may use.
    // While the quota holds the group back every runnable thread of it waits: that much
    // of the waits is the run's own limit, even below its quota on average (the kernel
    // hands the quota out to processors in slices, and a thread that moved finds its
    // processor's slice spent).
    const double waited = std::max(0.0, *window.waitedShare - window.quotaHeldShare) * window.worth;
    // A run held by a quota below its processors may run on any of them, and all the
    // machine owes it is its quota's time: busy processors elsewhere took from it only
    // as far as its own threads waited for one, which their waits say directly. Read
    // from the tick counters, a machine with one processor free would blame half of a
    // two-processor run that got every moment it asked for.
    if (quotaBound) return std::min(waited, shortOf);
    return std::max(fromTicks, std::min(waited, shortOf));
}

std::optional<double> OtherWorkGauge::shareSinceStart() const {
    const auto other = sinceStart();
    if (!other) return std::nullopt;
    return std::min(1.0, *other / m_allowance.processorsWorth());
}

LoadGauge liveLoadGauge() {
    return [] {
        auto gauge = std::make_shared<OtherWorkGauge>();
        return std::function<std::optional<double>()>([gauge] { return gauge->shareSinceStart(); });
    };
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

std::vector<int> processorsForTeam(int newThreads, const Platform::ProcessorAllowance& allowance,
                                   std::optional<int> callerOn) {
    std::vector<int> places = allowance.processors;
    if (places.empty() || newThreads < 1) return {};
    if (allowance.quota && *allowance.quota < static_cast<double>(places.size())) return {};
    if (callerOn) {
        const auto caller = std::find(places.begin(), places.end(), *callerOn);
        if (caller == places.end()) return {};
        places.erase(caller);
    }
    if (static_cast<int>(places.size()) != newThreads) return {};
    return places;
}

int teamSizeFor(std::int64_t iterations) {
    return static_cast<int>(std::clamp<std::int64_t>(iterations, 1, activeProcessorCount()));
}

struct ParallelTeam::Shared {
    // An idle thread looks for the next perform this long before it sleeps: back to
    // back performs (one per pass of a memory stream, one per layer of a network) then
    // cost no sleep and wake-up each. That matters most beside niced work: a thread
    // that sleeps leaves its processor to the niced task, which then runs its whole
    // time slice before the woken thread gets the processor back, while the rest of
    // the team waits for it. Longer than a scheduler tick (4 ms at 250 Hz): a niced
    // task that takes a teammate's processor keeps it for a tick, and a thread that
    // stopped waiting for that teammate within the tick slept, and met the same wait
    // again on its own wake-up.
    static constexpr std::chrono::microseconds spinFor{5000};
    static constexpr std::uint32_t closed = 0xffffffffU;

    /// The perform now on offer and its next item, in one word so that a thread takes an
    /// item only from the perform it read the body and count of: the high half numbers
    /// the performs, the low half is the next item (`closed` while the caller sets one up).
    /// A thread holds an item of a perform until it has run it, and the perform does not
    /// end before every item has, so the body it runs is alive; a thread that comes late
    /// finds no item, or the next perform, and never touches an ended perform's body.
    /// Without a lock, a thread the system holds back delays nobody but its own item.
    std::atomic<std::uint64_t> slot{closed};
    std::atomic<const std::function<void(std::int64_t)>*> body{nullptr};
    std::atomic<std::uint32_t> iterations{0};
    std::atomic<std::uint32_t> finished{0};
    std::atomic<bool> callerAsleep{false};
    /// Idle threads sleep on `wakeUps` (bumped for each perform they may be missing).
    std::atomic<std::uint32_t> wakeUps{0};
    std::atomic<int> sleepers{0};
    std::atomic<bool> stopping{false};
    std::vector<std::thread> workers;

    static std::uint32_t numberOf(std::uint64_t s) { return static_cast<std::uint32_t>(s >> 32); }
    static std::uint32_t itemOf(std::uint64_t s) { return static_cast<std::uint32_t>(s); }
    static std::uint64_t slotOf(std::uint32_t number, std::uint32_t item) {
        return (static_cast<std::uint64_t>(number) << 32) | item;
    }

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    /// Spins until `ready()`, at most `spinFor`; whether it came.
    template <class Ready>
    static bool spinUntil(const Ready& ready) {
        const auto deadline = std::chrono::steady_clock::now() + spinFor;
        for (unsigned k = 1;; ++k) {
            if (ready()) return true;
            pause();
            if (k % 64 == 0 && std::chrono::steady_clock::now() >= deadline) return ready();
        }
    }

    /// Takes items of perform `number` until none is left; wakes a sleeping caller after
    /// the last one.
    void drain(std::uint32_t number) {
        std::uint64_t s = slot.load(std::memory_order_acquire);
        for (;;) {
            if (numberOf(s) != number) return;
            // Read after the slot: this perform's count and body or a later one's, and a
            // later one's set-up has closed the slot, so the exchange below fails.
            const std::uint32_t count = iterations.load(std::memory_order_acquire);
            const auto* work = body.load(std::memory_order_acquire);
            const std::uint32_t item = itemOf(s);
            if (item >= count) return;
            if (!slot.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            (*work)(item);
            // Sequentially consistent with the caller's store-then-check, so that one of
            // the two always sees the other: no lost wake-up.
            if (finished.fetch_add(1) + 1 == count && callerAsleep.load()) finished.notify_all();
            s = slot.load(std::memory_order_acquire);
        }
    }

    void workerLoop(int processor) {
        if (processor >= 0) Platform::keepCallingThreadOn(processor);
        const GaugedThread entry;
        std::uint32_t seen = 0;
        const auto ready = [&] {
            // Sequentially consistent: the last look before sleeping pairs with the
            // caller's store of the slot and its count of sleepers.
            const std::uint64_t s = slot.load();
            return stopping.load() || (numberOf(s) != seen && itemOf(s) != closed);
        };
        for (;;) {
            if (!spinUntil(ready)) {
                // Counted as asleep before the last look, so that a caller who opens a
                // perform after that look sees this thread asleep and wakes it.
                sleepers.fetch_add(1);
                const std::uint32_t bell = wakeUps.load();
                if (!ready()) wakeUps.wait(bell);
                sleepers.fetch_sub(1);
                continue;
            }
            if (stopping.load()) return;
            seen = numberOf(slot.load());
            drain(seen);
        }
    }

    void wakeSleepers() {
        if (sleepers.load() == 0) return;
        wakeUps.fetch_add(1);
        wakeUps.notify_all();
    }

    void performPart(std::uint32_t count, const std::function<void(std::int64_t)>& work) {
        const std::uint32_t number = numberOf(slot.load()) + 1;
        slot.store(slotOf(number, closed));
        body.store(&work, std::memory_order_release);
        iterations.store(count, std::memory_order_release);
        finished.store(0, std::memory_order_release);
        slot.store(slotOf(number, 0));
        if (!workers.empty()) wakeSleepers();
        // The perform ends when every item has ended, not when every worker has looked
        // in: on a busy machine a worker the system has not run yet would otherwise hold
        // up each step, and the caller takes what nobody else got to.
        drain(number);
        if (spinUntil([&] { return finished.load(std::memory_order_acquire) == count; })) return;
        callerAsleep.store(true);
        for (std::uint32_t done = finished.load(); done != count; done = finished.load()) finished.wait(done);
        callerAsleep.store(false);
    }
};

ParallelTeam::ParallelTeam(int threads) : m_shared(std::make_unique<Shared>()) {
    const auto allowance = runProcessorAllowance();
    const int total = threads > 0 ? threads : allowance.count();
    // A team with a thread for every processor keeps each thread on a processor of its
    // own. Where no processor is ever idle (niced work on every one), nothing pulls a
    // thread away from a processor it came to share with a teammate: the kernel wakes a
    // thread where it slept or beside the thread that woke it, and only its slow balancing
    // of busy processors moves it, so for long stretches two of the team take turns on
    // one processor while another runs only niced work, and every step of the team waits
    // for that pair. Held apart, each thread shares its processor with niced work alone,
    // which gives way to it. A smaller team is left to the kernel, which knows better
    // which processors other work leaves free.
    const auto places = processorsForTeam(total - 1, allowance, Platform::callingThreadProcessor());
    for (int i = 1; i < total; ++i) {
        const int processor = places.empty() ? -1 : places[static_cast<std::size_t>(i - 1)];
        try {
            m_shared->workers.emplace_back([s = m_shared.get(), processor] { s->workerLoop(processor); });
        } catch (const std::system_error&) {
            // A smaller team would be another measurement: the threads made so far stop and
            // the caller hears that the machine gave no more.
            m_shared->stopping.store(true);
            m_shared->wakeUps.fetch_add(1);
            m_shared->wakeUps.notify_all();
            for (auto& t : m_shared->workers) t.join();
            throw;
        }
    }
}

ParallelTeam::~ParallelTeam() {
    m_shared->stopping.store(true);
    m_shared->wakeUps.fetch_add(1);
    m_shared->wakeUps.notify_all();
    for (auto& t : m_shared->workers) t.join();
}

int ParallelTeam::threadCount() const { return static_cast<int>(m_shared->workers.size()) + 1; }

void ParallelTeam::perform(std::int64_t iterations, const std::function<void(std::int64_t)>& body) {
    // The slot counts items in 32 bits: a longer perform runs as several in a row.
    constexpr std::int64_t part = Shared::closed - 1;
    for (std::int64_t begin = 0; begin < iterations; begin += part) {
        const auto count = static_cast<std::uint32_t>(std::min(part, iterations - begin));
        if (begin == 0 && iterations <= part) {
            m_shared->performPart(count, body);
        } else {
            const std::function<void(std::int64_t)> shifted = [&](std::int64_t i) { body(begin + i); };
            m_shared->performPart(count, shifted);
        }
    }
}

}  // namespace BenchmarkKit
