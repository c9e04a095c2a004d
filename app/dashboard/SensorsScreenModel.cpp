/*
 * Derives what the sensors screen shows from one attached monitor. Attaching a monitor, and each
 * of its two signals, leads to refresh, which recomputes state, staleness, cards and the process
 * group flag in one pass. When the monitor reports no support, refresh also starts a background
 * pass whose answer comes back through the gate and fills in the reason line later.
 */
#include "SensorsScreenModel.hpp"

#include <QCoreApplication>

#include "BaseKit/WorkerPool.hpp"
#include "GuiGate.hpp"
#include "HardwareTelemetry.hpp"
#include "MonitorKit/SensorSampler.hpp"
#include "NotifyingAssign.hpp"
#include "OverviewFormat.hpp"

namespace ZelkorPro {

using namespace MonitorKit;

namespace {

std::optional<SensorUnavailableReason> directPass() { return SensorSampler::sample().status.temperatures; }

}  // namespace

SensorsScreenModel::SensorsScreenModel(QObject* parent)
    : SensorsScreenModel(std::chrono::steady_clock::now, directPass, parent) {}

SensorsScreenModel::SensorsScreenModel(Clock now, SensorProbe probe, QObject* parent)
    : QObject(parent), m_gate(GuiGate::make(this)), m_now(std::move(now)), m_probe(std::move(probe)) {}

// A pass still on the worker pool shares ownership of the gate and can outlast the model, so the
// gate is closed before the members go.
SensorsScreenModel::~SensorsScreenModel() { m_gate->close(); }

void SensorsScreenModel::setMonitor(SensorMonitorModel* monitor) {
    if (monitor == m_monitor) return;
    // Without this the previous monitor would go on triggering refresh.
    if (m_monitor) disconnect(m_monitor, nullptr, this, nullptr);
    m_monitor = monitor;
    if (m_monitor) {
        connect(m_monitor, &SensorMonitorModel::snapshotChanged, this, &SensorsScreenModel::refresh);
        connect(m_monitor, &SensorMonitorModel::supportedChanged, this, &SensorsScreenModel::refresh);
    }
    emit monitorChanged();
    refresh();
}

QString SensorsScreenModel::unsupportedText(std::optional<SensorUnavailableReason> temperatures) {
    // No reason from the pass still leaves the panel needing a line, so a general sentence stands
    // in.
    if (!temperatures) {
        return QCoreApplication::translate("SensorsScreenModel", "Hardware sensors aren't available on this system.");
    }
    return OverviewFormat::unavailableText(QString(), *temperatures);
}

void SensorsScreenModel::probeUnsupportedReason() {
    // The direct pass reads sysfs through the controller's lock, which a running
    // monitor may hold for a whole tick: it runs on the worker pool, not here.
    if (m_probing) return;
    // One pass at a time: refreshes that come while it runs return above, and the flag falls when
    // the answer is delivered, so a later unsupported refresh asks again.
    m_probing = true;
    // The job captures copies of the gate and the probe, not this, because the model may be
    // destroyed before the job runs.
    BaseKit::WorkerPool::shared().post([gate = m_gate, probe = m_probe] {
        const auto reason = probe();
        gate->post([reason](SensorsScreenModel& self) {
            self.m_probing = false;
            assign(self.m_unsupportedReason, unsupportedText(reason), &SensorsScreenModel::unsupportedReasonChanged,
                   &self);
        });
    });
}

void SensorsScreenModel::refresh() {
    const SensorSnapshot* snapshot = m_monitor && m_monitor->current() ? &*m_monitor->current() : nullptr;
    // With no monitor attached support is assumed, so the screen says "reading" and no pass
    // starts.
    const bool supported = !m_monitor || m_monitor->supported();

    QString state = !supported ? QStringLiteral("unsupported") : snapshot ? QStringLiteral("live") : QStringLiteral("reading");
    if (!supported) probeUnsupportedReason();
    assign(m_state, state, &SensorsScreenModel::stateChanged, this);

    // Lack of support outranks a snapshot that is still held: stale turns false here, and the
    // cards and the process group flag below are cleared too.
    const bool stale = supported && snapshot && snapshot->isStale(m_now());
    assign(m_stale, stale, &SensorsScreenModel::staleChanged, this);

    assign(m_cards, supported && snapshot ? HardwareTelemetry::cards(*snapshot) : QVariantList{},
           &SensorsScreenModel::cardsChanged, this);
    assign(m_hasProcessGroups, supported && snapshot && !snapshot->processGroups.empty(),
           &SensorsScreenModel::hasProcessGroupsChanged, this);
}

}  // namespace ZelkorPro
