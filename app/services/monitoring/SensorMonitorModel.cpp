#include "SensorMonitorModel.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "BaseKit/WorkerPool.hpp"
#include "GuiGate.hpp"
#include "MonitorKit/IOReportANESampler.hpp"
#include "MonitorKit/IOReportCoreFrequency.hpp"

namespace ZelkorPro {

using MonitorKit::IOReportANESampler;
using MonitorKit::IOReportCoreFrequency;
using MonitorKit::SensorMonitor;

namespace {

SensorMonitor::Duration toDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Beyond a day the count of nanoseconds would still fit, but no screen asks for it.
    seconds = std::min(seconds, 86400.0);
    return std::chrono::duration_cast<SensorMonitor::Duration>(std::chrono::duration<double>(seconds));
}

// The machine's answer does not change while the application runs: asked once.
bool machineSupportsTelemetry() {
    static std::once_flag once;
    static bool supported = false;
    std::call_once(once, [] { supported = SensorMonitor::isSupported(); });
    return supported;
}

}  // namespace

// Posts the monitor's results into the GUI thread's event loop, addressed to the
// model: queued calls still pending when the model is destroyed are dropped by Qt.
SensorMonitorModel::SensorMonitorModel(QObject* parent)
    : SensorMonitorModel(std::make_shared<MonitorKit::MachineSensorSource>(), 1.0, 15, machineSupportsTelemetry,
                         parent) {}

SensorMonitorModel::SensorMonitorModel(std::shared_ptr<MonitorKit::SensorMonitorSource> source,
                                       double intervalSeconds, int processLimit, std::function<bool()> supportProbe,
                                       QObject* parent)
    : QObject(parent),
      m_source(std::move(source)),
      m_gate(GuiGate::make(this)),
      m_executor(std::make_unique<GuiGateExecutor>(m_gate)),
      m_interval(toDuration(intervalSeconds)),
      m_processLimit(std::max(processLimit, 0)) {
    probeSupport(std::move(supportProbe));
}

SensorMonitorModel::~SensorMonitorModel() {
    m_gate->close();
    // The monitor joins its loop before the executor it posts to goes away.
    m_monitor.reset();
}

SensorMonitor& SensorMonitorModel::monitor() {
    if (!m_monitor) {
        m_monitor = std::make_unique<SensorMonitor>(m_interval, m_processLimit, *m_executor, m_source);
        m_monitor->setSamplesProcesses(m_samplesProcesses);
        m_monitor->setChangeHandler([this](SensorMonitor::Change change) { onChange(change); });
        if (m_measuresCoreFrequencies) m_monitor->setCoreFrequencyProvider(IOReportCoreFrequency::provider());
        if (m_measuresAcceleratorPower) m_monitor->setANEProvider(IOReportANESampler::provider());
    }
    return *m_monitor;
}

void SensorMonitorModel::setMeasuresCoreFrequencies(bool measures) {
    if (measures == m_measuresCoreFrequencies) return;
    m_measuresCoreFrequencies = measures;
    // Applied when the monitor is made, so that the process limit set beside it still counts.
    if (m_monitor) m_monitor->setCoreFrequencyProvider(measures ? IOReportCoreFrequency::provider() : nullptr);
    emit measuresCoreFrequenciesChanged();
}

void SensorMonitorModel::setMeasuresAcceleratorPower(bool measures) {
    if (measures == m_measuresAcceleratorPower) return;
    m_measuresAcceleratorPower = measures;
    if (m_monitor) m_monitor->setANEProvider(measures ? IOReportANESampler::provider() : nullptr);
    emit measuresAcceleratorPowerChanged();
}

bool SensorMonitorModel::running() const { return m_monitor && m_monitor->isRunning(); }

double SensorMonitorModel::interval() const { return std::chrono::duration<double>(m_interval).count(); }

void SensorMonitorModel::setInterval(double seconds) {
    const auto interval = toDuration(seconds);
    if (interval == m_interval) return;
    m_interval = interval;
    if (m_monitor) m_monitor->setSnapshotInterval(interval);  // restarts a running loop
    emit intervalChanged();
}

void SensorMonitorModel::setProcessLimit(int limit) {
    limit = std::max(limit, 0);
    if (m_monitor || limit == m_processLimit) return;
    m_processLimit = limit;
    emit processLimitChanged();
}

bool SensorMonitorModel::samplesProcesses() const { return m_samplesProcesses; }

void SensorMonitorModel::setSamplesProcesses(bool samples) {
    if (samples == m_samplesProcesses) return;
    m_samplesProcesses = samples;
    if (m_monitor) m_monitor->setSamplesProcesses(samples);
    emit samplesProcessesChanged();
}

const std::shared_ptr<const MonitorKit::SensorSnapshot>& SensorMonitorModel::current() const {
    return m_monitor ? m_monitor->current() : m_none;
}

void SensorMonitorModel::setCoreFrequencyProvider(SensorMonitor::CoreFrequencyProvider provider) {
    monitor().setCoreFrequencyProvider(std::move(provider));
}

void SensorMonitorModel::setANEProvider(SensorMonitor::ANEProvider provider) {
    monitor().setANEProvider(std::move(provider));
}

void SensorMonitorModel::setDriven(bool driven) { monitor().setDriven(driven); }

SensorMonitor::Pass SensorMonitorModel::pass() { return monitor().pass(); }

void SensorMonitorModel::start() { monitor().start(); }

void SensorMonitorModel::stop() {
    if (m_monitor) m_monitor->stop();
}

void SensorMonitorModel::onChange(SensorMonitor::Change change) {
    switch (change) {
        case SensorMonitor::Change::isRunning: emit runningChanged(); break;
        case SensorMonitor::Change::current:
            if (!m_hadSnapshot) {
                m_hadSnapshot = true;
                emit hasSnapshotChanged();
            }
            emit snapshotChanged();
            break;
        // Settings are mirrored by this model, which notifies for them itself.
        case SensorMonitor::Change::snapshotInterval:
        case SensorMonitor::Change::samplesProcesses:
        case SensorMonitor::Change::coreFrequencyProvider:
        case SensorMonitor::Change::aneProvider:
            break;
    }
}

void SensorMonitorModel::probeSupport(std::function<bool()> probe) {
    if (!probe) return;
    // Opening the controller and listing /proc touch the file system: not on the GUI thread.
    BaseKit::WorkerPool::shared().post([gate = m_gate, probe = std::move(probe)] {
        const bool supported = probe();
        gate->post([supported](SensorMonitorModel& self) { self.setSupported(supported); });
    });
}

void SensorMonitorModel::setSupported(bool supported) {
    if (supported == m_supported) return;
    m_supported = supported;
    emit supportedChanged();
}

}  // namespace ZelkorPro
