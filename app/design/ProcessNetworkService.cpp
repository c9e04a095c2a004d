/*
 * Samples per-process network traffic on a worker and hands the rows to callbacks and to QML.
 * sample() starts a round or joins the one under way; the worker builds the rows from its own
 * data, and the closure it posts through the gate stores them and answers everyone waiting. The
 * members have no lock, so the worker must not touch them outside that closure.
 */
#include "ProcessNetworkService.hpp"

#include <set>

#include "Platform/WorkerPool.hpp"
#include "MonitorKit/ProcessServiceResolver.hpp"

namespace ZelkorPro {

ProcessNetworkService::ProcessNetworkService(QObject* parent) : QObject(parent), m_gate(GuiGate::make(this)) {}

// A worker may still hold the gate along with a raw pointer to this object, so the gate is closed
// before the members go.
ProcessNetworkService::~ProcessNetworkService() { m_gate->close(); }

// Created on first use and left undeleted, so a sample still running at exit does not lose its
// target.
ProcessNetworkService& ProcessNetworkService::shared() {
    static auto* instance = new ProcessNetworkService();
    return *instance;
}

void ProcessNetworkService::sample(std::vector<MonitorKit::ListeningPortItem> listening,
                                   std::function<void(const Rows&)> done) {
    // Queued before the in-flight check, so a caller arriving mid-sample is answered by that
    // sample. Its own listening list is then dropped.
    if (done) m_waiting.push_back(std::move(done));
    if (m_inFlight) return;
    m_inFlight = true;
    emit samplingChanged();
    Platform::WorkerPool::shared().post([gate = m_gate, self = this, listening = std::move(listening)] {
        auto& resolver = MonitorKit::ProcessServiceResolver::shared();
        auto rows = MonitorKit::TrafficSampler::shared().sample(
            listening, [&resolver](std::int32_t pid) { return resolver.service(pid); });
        std::set<std::int32_t> seen;
        for (const auto& row : rows) seen.insert(row.pid);
        resolver.prune(seen);
        gate->post([self, rows = std::move(rows)]() mutable {
            self->m_latest = std::move(rows);
            self->m_inFlight = false;
            // The list is taken out and the flag is already down before any callback runs, so a
            // callback may call sample() again: its request starts a new round instead of growing
            // the list being walked.
            auto waiting = std::move(self->m_waiting);
            self->m_waiting.clear();
            emit self->samplingChanged();
            emit self->rowsChanged();
            for (const auto& done : waiting) done(self->m_latest);
        });
    });
}

void ProcessNetworkService::refresh() { sample({}, {}); }

QVariantList ProcessNetworkService::rows() const {
    QVariantList list;
    for (const auto& row : m_latest) list.append(rowMap(row));
    return list;
}

QVariantMap ProcessNetworkService::rowMap(const MonitorKit::ProcessNetworkItem& row) {
    QVariantList ports;
    for (auto port : row.listeningPorts) ports.append(QVariant::fromValue(static_cast<qlonglong>(port)));
    return QVariantMap{{"pid", row.pid},
                       {"name", QString::fromStdString(row.name)},
                       {"bytesIn", QVariant::fromValue(static_cast<qulonglong>(row.bytesIn))},
                       {"bytesOut", QVariant::fromValue(static_cast<qulonglong>(row.bytesOut))},
                       {"downloadRate", row.downloadRate},
                       {"uploadRate", row.uploadRate},
                       {"listeningPorts", ports},
                       {"service", row.launchdService ? QString::fromStdString(*row.launchdService) : QString()}};
}

}  // namespace ZelkorPro
