#include "MonitorKit/SensorMonitor.hpp"

#include <algorithm>
#include <mutex>

#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "MonitorKit/SensorSampler.hpp"

namespace MonitorKit {

// State shared between the owner and the loop threads. The loop and a driver's pass
// hold it weakly, so neither keeps a discarded monitor alive.
struct SensorMonitor::Core {
    Core(Duration interval, int processLimit, BaseKit::Executor& owner,
         std::shared_ptr<SensorMonitorSource> source)
        : owner(owner),
          source(std::move(source)),
          processLimit(std::max(processLimit, 0)),
          interval(interval) {}

    /// Samples one tick with the settings of the moment; nothing when `forPass` and
    /// the monitor takes no passes. Loop or driver thread.
    std::optional<SensorSnapshot> sampleTick(bool forPass, Duration& pause) {
        bool samples;
        std::shared_ptr<const CoreFrequencyProvider> frequencies;
        std::shared_ptr<const ANEProvider> ane;
        std::shared_ptr<const SensorSnapshot> replaced;
        {
            std::lock_guard lock(mutex);
            // Let go here, outside the lock: the last holder of a snapshot of thousands
            // of processes pays for its release, and the owner's thread should not.
            replaced = std::move(retired);
            if (forPass && !takesPasses) return std::nullopt;
            pause = interval;
            samples = samplesProcesses;
            frequencies = coreFrequencyProvider;
            ane = aneProvider;
        }
        static const CoreFrequencyProvider noFrequencies;
        static const ANEProvider noANE;
        return sample(*source, samples, processLimit, frequencies ? *frequencies : noFrequencies,
                      ane ? *ane : noANE);
    }

    /// Owner thread.
    static void publish(const std::weak_ptr<Core>& weakCore, std::shared_ptr<const SensorSnapshot> snapshot) {
        auto core = weakCore.lock();
        if (!core) return;
        std::shared_ptr<const SensorSnapshot> replaced = std::move(core->current);
        core->current = std::move(snapshot);
        if (core->handler) core->handler(Change::current);
        std::lock_guard lock(core->mutex);
        // Replaced again before a tick took the previous one: that one goes here.
        std::swap(core->retired, replaced);
    }

    BaseKit::Executor& owner;
    std::shared_ptr<SensorMonitorSource> source;
    const int processLimit;

    // Read by the loop and the driver, written by the owner.
    mutable std::mutex mutex;
    Duration interval;
    bool samplesProcesses = true;
    // Shared, so that a pass takes them without copying the functions: absent for none.
    std::shared_ptr<const CoreFrequencyProvider> coreFrequencyProvider;
    std::shared_ptr<const ANEProvider> aneProvider;
    bool takesPasses = false;  // running and driven
    // The snapshot `current` replaced, for the next tick to let go.
    std::shared_ptr<const SensorSnapshot> retired;

    // Owner thread only.
    std::shared_ptr<const SensorSnapshot> current;
    bool running = false;
    bool driven = false;
    ChangeHandler handler;
};

SensorMonitor::SensorMonitor(Duration snapshotInterval, int processLimit, BaseKit::Executor& owner,
                             std::shared_ptr<SensorMonitorSource> source)
    : m_core(std::make_shared<Core>(snapshotInterval, processLimit, owner, std::move(source))) {}

SensorMonitor::~SensorMonitor() {
    m_loop.stop();
    {
        std::lock_guard lock(m_core->mutex);
        m_core->takesPasses = false;
    }
    // A driver's pass that is sampling right now keeps the core alive, and its task may
    // still run on the owner: it must find no handler into the owner that is going.
    m_core->handler = nullptr;
}

bool SensorMonitor::startLoop() {
    return m_loop.start([weakCore = std::weak_ptr<Core>(m_core)] { return tick(weakCore); });
}

void SensorMonitor::updatePasses() {
    std::lock_guard lock(m_core->mutex);
    m_core->takesPasses = m_core->running && m_core->driven;
}

void SensorMonitor::start() {
    if (m_core->running) return;
    if (!m_core->driven && !startLoop()) return;
    m_core->running = true;
    updatePasses();
    notify(Change::isRunning);
}

void SensorMonitor::stop() {
    const bool wasRunning = m_core->running;
    m_core->running = false;
    m_loop.stop();
    updatePasses();
    if (wasRunning) notify(Change::isRunning);
}

void SensorMonitor::setDriven(bool driven) {
    if (driven == m_core->driven) return;
    m_core->driven = driven;
    updatePasses();
    if (!m_core->running) return;
    if (driven) {
        m_loop.stop();
    } else if (!startLoop()) {
        m_core->running = false;
        notify(Change::isRunning);
    }
}

bool SensorMonitor::isDriven() const { return m_core->driven; }

SensorMonitor::Pass SensorMonitor::pass() const {
    return [weakCore = std::weak_ptr<Core>(m_core)]() -> BaseKit::Executor::Task {
        auto core = weakCore.lock();
        if (!core) return nullptr;
        Duration pause;
        auto snapshot = core->sampleTick(true, pause);
        if (!snapshot) return nullptr;
        return [weakCore, shared = std::make_shared<const SensorSnapshot>(std::move(*snapshot))]() mutable {
            Core::publish(weakCore, std::move(shared));
        };
    };
}

bool SensorMonitor::isRunning() const { return m_core->running; }

const std::shared_ptr<const SensorSnapshot>& SensorMonitor::current() const { return m_core->current; }

SensorMonitor::Duration SensorMonitor::snapshotInterval() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->interval;
}

void SensorMonitor::setSnapshotInterval(Duration interval) {
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->interval == interval) return;
        m_core->interval = interval;
    }
    notify(Change::snapshotInterval);
    // A driven monitor has no loop to restart: its driver keeps the cadence.
    if (m_core->running && !m_core->driven) {
        stop();
        start();
    }
}

bool SensorMonitor::samplesProcesses() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->samplesProcesses;
}

void SensorMonitor::setSamplesProcesses(bool samples) {
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->samplesProcesses == samples) return;
        m_core->samplesProcesses = samples;
    }
    notify(Change::samplesProcesses);
}

void SensorMonitor::setCoreFrequencyProvider(CoreFrequencyProvider provider) {
    auto shared = provider ? std::make_shared<const CoreFrequencyProvider>(std::move(provider)) : nullptr;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->coreFrequencyProvider = std::move(shared);
    }
    notify(Change::coreFrequencyProvider);
}

void SensorMonitor::setANEProvider(ANEProvider provider) {
    auto shared = provider ? std::make_shared<const ANEProvider>(std::move(provider)) : nullptr;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->aneProvider = std::move(shared);
    }
    notify(Change::aneProvider);
}

bool SensorMonitor::hasCoreFrequencyProvider() const {
    std::lock_guard lock(m_core->mutex);
    return static_cast<bool>(m_core->coreFrequencyProvider);
}

bool SensorMonitor::hasANEProvider() const {
    std::lock_guard lock(m_core->mutex);
    return static_cast<bool>(m_core->aneProvider);
}

void SensorMonitor::setChangeHandler(ChangeHandler handler) { m_core->handler = std::move(handler); }

void SensorMonitor::notify(Change change) {
    if (m_core->handler) m_core->handler(change);
}

bool SensorMonitor::isSupported() { return SensorSampler::isAvailable() || ProcessSampler::isAvailable(); }

std::optional<SensorMonitor::Duration> SensorMonitor::tick(const std::weak_ptr<Core>& weakCore) {
    auto core = weakCore.lock();
    if (!core) return std::nullopt;
    Duration pause;
    // The sample's own time comes off the pause, so that the snapshots keep the cadence
    // of the interval: the system monitor of the same screens keeps it too, and the two
    // stay as far apart as they started instead of drifting through each other. A sample
    // slower than half the interval (a machine of many thousand processes) still leaves
    // half of it to rest rather than sampling back to back.
    const auto began = std::chrono::steady_clock::now();
    auto snapshot = core->sampleTick(false, pause);
    pause = std::max(pause - (std::chrono::steady_clock::now() - began), pause / 2);
    core->owner.post([weakCore, shared = std::make_shared<const SensorSnapshot>(std::move(*snapshot))]() mutable {
        Core::publish(weakCore, std::move(shared));
    });
    return pause;
}

SensorSnapshot SensorMonitor::sample(SensorMonitorSource& source, bool samplesProcesses, int processLimit,
                                     const CoreFrequencyProvider& coreFrequencyProvider, const ANEProvider& aneProvider) {
    SensorSnapshot snapshot = source.sampleSMC();
    const SensorStatus smcStatus = snapshot.status;

    snapshot.topProcesses.clear();
    snapshot.processGroups.clear();
    if (samplesProcesses) {
        std::vector<ProcessReading> all = source.sampleProcesses();
        const auto keep = std::min(static_cast<std::size_t>(std::max(processLimit, 0)), all.size());
        snapshot.topProcesses.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep));
        // Every reading moves into its group, and every group is kept: a list that
        // draws only the top ones cuts them itself, and a search or a count sees them all.
        snapshot.processGroups = ProcessGrouping::fold(std::move(all));
    }

    snapshot.gpu = source.sampleGPU();

    std::optional<ANEReading> ane;
    if (aneProvider) ane = aneProvider();
    if (!ane) ane = source.sampleANE();
    snapshot.ane = ane;

    std::optional<std::vector<CoreCluster>> clusters;
    if (coreFrequencyProvider) clusters = coreFrequencyProvider();
    snapshot.coreClusters = clusters.value_or(std::vector<CoreCluster>{});

    if (ane) {
        // An unmeasured accelerator figure stays absent; a power reading made only
        // of absent figures is no power reading.
        PowerReading power = snapshot.power.value_or(PowerReading{});
        power.aneWatts = ane->powerWatts;
        if (power.cpuWatts || power.gpuWatts || power.aneWatts || power.totalWatts) snapshot.power = power;
        else snapshot.power.reset();
    }

    SensorStatus& status = snapshot.status;
    status = smcStatus;
    if (snapshot.gpu) status.gpu.reset();
    else status.gpu = source.isSandboxed() ? SensorUnavailableReason::sandboxed : SensorUnavailableReason::notExposedByThisMac;
    if (ane) status.ane.reset();
    else status.ane = SensorUnavailableReason::notPresentOnThisMac;
    if (coreFrequencyProvider && !clusters) status.coreFrequency = SensorUnavailableReason::notExposedByThisMac;
    return snapshot;
}

}  // namespace MonitorKit
