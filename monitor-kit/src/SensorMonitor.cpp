#include "MonitorKit/SensorMonitor.hpp"

#include <algorithm>
#include <mutex>

#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "MonitorKit/SensorSampler.hpp"

namespace MonitorKit {

// State shared between the owner and the loop threads. The loop holds it weakly,
// so a loop never keeps a discarded monitor alive.
struct SensorMonitor::Core {
    Core(Duration interval, int processLimit, Platform::Executor& owner, std::shared_ptr<SensorMonitorSource> source)
        : owner(owner), source(std::move(source)), processLimit(std::max(processLimit, 0)), interval(interval) {}

    Platform::Executor& owner;
    std::shared_ptr<SensorMonitorSource> source;
    const int processLimit;

    // Read by the loop, written by the owner.
    mutable std::mutex mutex;
    Duration interval;
    bool samplesProcesses = true;
    CoreFrequencyProvider coreFrequencyProvider;
    ANEProvider aneProvider;

    // Owner thread only.
    std::optional<SensorSnapshot> current;
    bool running = false;
    ChangeHandler handler;
};

SensorMonitor::SensorMonitor(Duration snapshotInterval, int processLimit, Platform::Executor& owner,
                             std::shared_ptr<SensorMonitorSource> source)
    : m_core(std::make_shared<Core>(snapshotInterval, processLimit, owner, std::move(source))) {}

SensorMonitor::~SensorMonitor() { m_loop.stop(); }

void SensorMonitor::start() {
    if (m_core->running) return;
    if (!m_loop.start([weakCore = std::weak_ptr<Core>(m_core)] { return tick(weakCore); })) return;
    m_core->running = true;
    notify(Change::isRunning);
}

void SensorMonitor::stop() {
    const bool wasRunning = m_core->running;
    m_core->running = false;
    m_loop.stop();
    if (wasRunning) notify(Change::isRunning);
}

bool SensorMonitor::isRunning() const { return m_core->running; }

const std::optional<SensorSnapshot>& SensorMonitor::current() const { return m_core->current; }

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
    if (m_core->running) {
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
    {
        std::lock_guard lock(m_core->mutex);
        m_core->coreFrequencyProvider = std::move(provider);
    }
    notify(Change::coreFrequencyProvider);
}

void SensorMonitor::setANEProvider(ANEProvider provider) {
    {
        std::lock_guard lock(m_core->mutex);
        m_core->aneProvider = std::move(provider);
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
    bool samplesProcesses;
    CoreFrequencyProvider coreFrequencyProvider;
    ANEProvider aneProvider;
    {
        std::lock_guard lock(core->mutex);
        pause = core->interval;
        samplesProcesses = core->samplesProcesses;
        coreFrequencyProvider = core->coreFrequencyProvider;
        aneProvider = core->aneProvider;
    }
    SensorSnapshot snapshot =
        sample(*core->source, samplesProcesses, core->processLimit, coreFrequencyProvider, aneProvider);
    core->owner.post([weakCore, snapshot = std::move(snapshot)]() mutable {
        auto owner = weakCore.lock();
        if (!owner) return;
        owner->current = std::move(snapshot);
        if (owner->handler) owner->handler(Change::current);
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
        // Every reading moves into its group; only the top ones are copied.
        snapshot.processGroups = ProcessGrouping::trimmed(ProcessGrouping::fold(std::move(all)), groupLimit);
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
