#include "MonitorKit/SystemMonitor.hpp"

#include <algorithm>
#include <mutex>

#include "BaseKit/Sentence.hpp"
#include "MonitorKit/CPUSampler.hpp"
#include "Platform/MemInfo.hpp"
#include "Platform/ProcStat.hpp"

namespace MonitorKit {

// State shared between the owner and the loop threads. The loop holds it weakly, so
// a loop never keeps a discarded monitor alive.
struct SystemMonitor::Core {
    Core(Duration interval, BaseKit::Executor& owner, std::shared_ptr<SystemMonitorSource> source)
        : owner(owner), source(std::move(source)), interval(interval) {}

    BaseKit::Executor& owner;
    std::shared_ptr<SystemMonitorSource> source;

    // Read by the loop, written by the owner.
    mutable std::mutex mutex;
    Duration interval;
    Enabled enabled;
    std::optional<PerCoreTicks> previousTicks;
    // Shared, so that a tick takes it without copying the function and what it holds.
    std::shared_ptr<const Companion> companion;

    // Owner thread only.
    std::optional<SystemSnapshot> current;
    bool running = false;
    ChangeHandler handler;
};

SystemMonitor::SystemMonitor(Duration snapshotInterval, BaseKit::Executor& owner,
                             std::shared_ptr<SystemMonitorSource> source)
    : m_core(std::make_shared<Core>(snapshotInterval, owner, std::move(source))) {}

SystemMonitor::~SystemMonitor() {
    m_loop.stop();
    m_core->source->stopPathObserver();
}

void SystemMonitor::start() {
    if (m_core->running) return;
    m_core->source->startPathObserver();
    // The loop keeps its copy of the previous counters from pass to pass, so that taking
    // them again fills the same vector instead of allocating one.
    auto loopTick = [weakCore = std::weak_ptr<Core>(m_core),
                     previous = std::optional<PerCoreTicks>()]() mutable { return tick(weakCore, previous); };
    if (!m_loop.start(std::move(loopTick))) {
        m_core->source->stopPathObserver();
        return;
    }
    m_core->running = true;
    notify(Change::isRunning);
}

void SystemMonitor::stop() {
    bool wasRunning = m_core->running;
    m_core->running = false;
    m_loop.stop();
    m_core->source->stopPathObserver();
    if (wasRunning) notify(Change::isRunning);
}

bool SystemMonitor::isRunning() const {
    return m_core->running;
}

const std::optional<SystemSnapshot>& SystemMonitor::current() const {
    return m_core->current;
}

SystemMonitor::Duration SystemMonitor::snapshotInterval() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->interval;
}

void SystemMonitor::setSnapshotInterval(Duration interval) {
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->interval == interval) return;
        m_core->interval = interval;
    }
    notify(Change::snapshotInterval);
    if (m_core->running) {
        stop();
        start();
    }
}

SystemMonitor::Enabled SystemMonitor::enabled() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->enabled;
}

void SystemMonitor::setEnabled(Enabled enabled) {
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->enabled == enabled) return;
        m_core->enabled = enabled;
    }
    notify(Change::enabled);
}

void SystemMonitor::setChangeHandler(ChangeHandler handler) {
    m_core->handler = std::move(handler);
}

void SystemMonitor::setCompanion(Companion companion) {
    auto shared = companion ? std::make_shared<const Companion>(std::move(companion)) : nullptr;
    std::lock_guard lock(m_core->mutex);
    m_core->companion = std::move(shared);
}

void SystemMonitor::notify(Change change) {
    if (m_core->handler) m_core->handler(change);
}

std::optional<SystemMonitor::Duration> SystemMonitor::tick(const std::weak_ptr<Core>& weakCore,
                                                          std::optional<PerCoreTicks>& previous) {
    auto core = weakCore.lock();
    if (!core) return std::nullopt;
    Duration pause;
    Enabled enabled;
    std::shared_ptr<const Companion> companion;
    {
        std::lock_guard lock(core->mutex);
        pause = core->interval;
        enabled = core->enabled;
        previous = core->previousTicks;
        companion = core->companion;
    }
    // The tick's own time (its sample and the companion's) comes off the pause: the
    // snapshots keep the cadence of the interval. A tick slower than half the interval
    // still leaves half of it to rest.
    const auto began = std::chrono::steady_clock::now();
    Tick tick = sample(*core->source, enabled, previous);
    if (tick.ticks) {
        std::lock_guard lock(core->mutex);
        core->previousTicks = std::move(tick.ticks);
    }
    BaseKit::Executor::Task along;
    if (companion) along = (*companion)();
    pause = std::max(pause - (std::chrono::steady_clock::now() - began), pause / 2);
    core->owner.post([weakCore, snapshot = std::move(tick.snapshot), along = std::move(along)]() mutable {
        auto owner = weakCore.lock();
        if (!owner) return;
        // The companion's results first: the change handler may read them.
        if (along) along();
        owner->current = std::move(snapshot);
        if (owner->handler) owner->handler(Change::current);
    });
    return pause;
}

SystemMonitor::Tick SystemMonitor::sample(SystemMonitorSource& source, const Enabled& enabled,
                                          const std::optional<PerCoreTicks>& previousTicks) {
    Tick tick;
    SystemSnapshot& snapshot = tick.snapshot;

    if (!enabled.cpu) {
        snapshot.cpu = Reading<CPUSnapshot>::unavailable(ReadingUnavailableReason::disabled());
    } else if (auto ticks = source.sampleTicks()) {
        // The reason texts are made only when needed: they are too long for a string's
        // own room, and a pass that reads would allocate them for nothing. They are the
        // platform readers' own, naming what they could not read; nothing is read here.
        if (auto usage = CPUSampler::usage(previousTicks, *ticks))
            snapshot.cpu = std::move(*usage);
        else
            snapshot.cpu = Reading<CPUSnapshot>::unavailable(Platform::processorTicksUnreadable);
        tick.ticks = std::move(ticks);
    } else {
        snapshot.cpu = Reading<CPUSnapshot>::unavailable(Platform::processorTicksUnreadable);
    }

    if (!enabled.memory)
        snapshot.memory = Reading<MemorySnapshot>::unavailable(ReadingUnavailableReason::disabled());
    else if (auto memory = source.sampleMemory())
        snapshot.memory = std::move(*memory);
    else
        snapshot.memory = Reading<MemorySnapshot>::unavailable(Platform::vmStatisticsUnreadable);

    if (!enabled.network) {
        snapshot.network = Reading<NetworkSnapshot>::unavailable(ReadingUnavailableReason::disabled());
    } else if (auto interfaces = source.sampleInterfaces()) {
        PathStatus status = source.pathStatus();
        // A handful of links: looked up in the list itself, the last entry of a name
        // winning, rather than through a map built every pass.
        const auto resolved = source.pathInterfaces();
        for (auto& stats : *interfaces) {
            const auto last = std::find_if(resolved.rbegin(), resolved.rend(),
                                           [&](const auto& entry) { return entry.name == stats.name; });
            if (last != resolved.rend()) stats.family = last->family;
        }
        snapshot.network = Reading<NetworkSnapshot>(NetworkSnapshot{std::move(*interfaces), status});
    } else {
        snapshot.network = Reading<NetworkSnapshot>::unavailable(
            BaseKit::RunTimeText::marked("rtnetlink could not list the network links"));
    }

    snapshot.timestamp = std::chrono::system_clock::now();
    snapshot.monotonicTime = std::chrono::steady_clock::now();
    return tick;
}

}  // namespace MonitorKit
