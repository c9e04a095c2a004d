/*
 * Turns the results of a background system monitor into values that QML can bind to. Changes reach
 * onChange on the GUI thread; a new sample goes on to publish, which copies its CPU, memory and
 * network sections into cached members and then signals the sections that differ. Running state
 * and interval are not cached here but read from the monitor. Construction and teardown have an
 * order: the monitor posts through the executor, so the executor is created first and destroyed
 * last.
 */
#include "SystemMonitorModel.hpp"
#include "NotifyingAssign.hpp"

#include "GuiGate.hpp"

#include "RunTimeText.hpp"

#include <QMetaObject>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace ZelkorPro {

using MonitorKit::SystemMonitor;
using MonitorKit::SystemSnapshot;

namespace {

// The size is passed along, so the text need not end in a null and may contain one.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

SystemMonitor::Duration toDuration(double seconds) {
    // NaN fails every comparison, so the sign test alone would let it through; isfinite catches it
    // along with both infinities. For example, -5 and NaN both become 0, while 0.5 stays half a
    // second.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    return std::chrono::duration_cast<SystemMonitor::Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// Posts the monitor's results into the GUI thread's event loop, addressed to the
// model: queued calls still pending when the model is destroyed are dropped by Qt.
SystemMonitorModel::SystemMonitorModel(QObject* parent)
    : SystemMonitorModel(std::make_shared<MonitorKit::MachineSystemSource>(), 1.0, parent) {}

SystemMonitorModel::SystemMonitorModel(std::shared_ptr<MonitorKit::SystemMonitorSource> source,
                                       double intervalSeconds, QObject* parent)
    : QObject(parent),
      m_executor(std::make_unique<GuiGateExecutor>(this)),
      m_monitor(
          std::make_unique<SystemMonitor>(toDuration(intervalSeconds), *m_executor, std::move(source))) {
    // The bare this pointer is enough because the model owns the monitor and destroys it first in
    // its own destructor.
    m_monitor->setChangeHandler([this](SystemMonitor::Change change) { onChange(change); });
}

SystemMonitorModel::~SystemMonitorModel() {
    // The monitor joins its loop before the executor it posts to goes away.
    m_monitor.reset();
}

double SystemMonitorModel::interval() const {
    // Reads back what the monitor holds, so a caller that set -5 does not see -5 here.
    return std::chrono::duration<double>(m_monitor->snapshotInterval()).count();
}

void SystemMonitorModel::setInterval(double seconds) {
    m_monitor->setSnapshotInterval(toDuration(seconds));
}

void SystemMonitorModel::setCompanion(SystemMonitor::Companion companion) {
    m_monitor->setCompanion(std::move(companion));
}

void SystemMonitorModel::start() {
    m_monitor->start();
}

void SystemMonitorModel::stop() {
    m_monitor->stop();
}

void SystemMonitorModel::onChange(SystemMonitor::Change change) {
    switch (change) {
        case SystemMonitor::Change::isRunning:
            emit runningChanged();
            break;
        case SystemMonitor::Change::snapshotInterval:
            emit intervalChanged();
            break;
        case SystemMonitor::Change::enabled:
            // No property of the model shows this state, so there is nothing to notify.
            break;
        case SystemMonitor::Change::current:
            if (m_monitor->current()) publish(*m_monitor->current());
            break;
    }
}

void SystemMonitorModel::publish(const SystemSnapshot& snapshot) {
    // Each section collects its changes with |=, which always evaluates its right side; a
    // short-circuiting || would skip the remaining assignments after the first change and leave
    // them stale.
    bool cpu = false;
    if (const auto& value = snapshot.cpuValue()) {
        cpu |= assign(m_cpuUsage, value->overallUsage);
        cpu |= assign(m_perCoreUsage, QList<double>(value->perCoreUsage.begin(), value->perCoreUsage.end()));
        // Cleared with every good reading, otherwise the reason from an earlier failure would stay
        // beside a valid value.
        cpu |= assign(m_cpuReason, QString());
    } else {
        // Zero is a real reading of an idle machine, so a missing one needs a value outside 0 to
        // 1.
        cpu |= assign(m_cpuUsage, -1.0);
        cpu |= assign(m_perCoreUsage, QList<double>());
        cpu |= assign(m_cpuReason, RunTimeText::shown(snapshot.cpu.reason().value_or("")));
    }

    bool memory = false;
    if (const auto& value = snapshot.memoryValue()) {
        // A double holds whole numbers exactly up to 2^53, far above any real memory size in
        // bytes.
        memory |= assign(m_memoryUsed, static_cast<double>(value->used));
        memory |= assign(m_memoryTotal, static_cast<double>(value->total));
        memory |= assign(m_memoryReason, QString());
    } else {
        memory |= assign(m_memoryUsed, 0.0);
        memory |= assign(m_memoryTotal, 0.0);
        memory |= assign(m_memoryReason, RunTimeText::shown(snapshot.memory.reason().value_or("")));
    }

    bool network = false;
    if (const auto& value = snapshot.networkValue()) {
        const auto [in, out] = value->totals();
        network |= assign(m_networkStatus, fromUtf8(value->pathStatusLabel()));
        network |=
            assign(m_online, value->pathStatus.kind() == MonitorKit::PathStatus::Kind::satisfied);
        network |= assign(m_bytesIn, static_cast<double>(in));
        network |= assign(m_bytesOut, static_cast<double>(out));
    } else {
        // Network has no separate reason property, so the status text itself carries the reason.
        network |= assign(m_networkStatus, RunTimeText::shown(snapshot.network.reason().value_or("")));
        network |= assign(m_online, false);
        network |= assign(m_bytesIn, 0.0);
        network |= assign(m_bytesOut, 0.0);
    }

    // The first publication is the only one that turns hasSnapshot on.
    if (!m_hadSnapshot) {
        m_hadSnapshot = true;
        emit hasSnapshotChanged();
    }
    // Signals wait until all three sections are stored, so a slot on cpuChanged that reads
    // memoryUsed gets the same sample.
    if (cpu) emit cpuChanged();
    if (memory) emit memoryChanged();
    if (network) emit networkChanged();
    emit snapshotChanged();
}

}  // namespace ZelkorPro
