/*
 * Runs the traffic samples one at a time on a worker and shares each result among the callers
 * waiting for it. A request either starts a sample, joins the running one or leaves its ports for
 * a single follow-up sample. When a sample lands, the follow-up is started first, then the rows
 * are announced and the waiting callbacks run. The request state and the latest rows are changed
 * only in the callers' thread and in the gate's closure, not in the worker.
 */
#include "ProcessNetworkService.hpp"

#include <set>

#include "BaseKit/WorkerPool.hpp"
#include "MonitorKit/ProcessServiceResolver.hpp"
#include "OutsideText.hpp"

namespace ZelkorPro {

ProcessNetworkService::ProcessNetworkService(QObject* parent) : QObject(parent), m_gate(GuiGate::make(this)) {}

ProcessNetworkService::~ProcessNetworkService() { m_gate->close(); }

ProcessNetworkService& ProcessNetworkService::shared() {
    static auto* instance = new ProcessNetworkService();
    return *instance;
}

void ProcessNetworkService::sample(std::vector<MonitorKit::ListeningPortItem> listening,
                                   std::function<void(const Rows&)> done) {
    if (!m_inFlight) {
        if (done) m_waiting.push_back(std::move(done));
        // Sets the in-flight flag, so a listener to the signal below already finds the sample
        // running.
        start(std::move(listening));
        emit samplingChanged();
        return;
    }
    // Rows of a sample without these ports would drop the processes that only listen.
    if (listening.empty() || listening == m_inFlightListening) {
        if (done) m_waiting.push_back(std::move(done));
        return;
    }
    // Later ports replace earlier ones while the callbacks gather: three such requests during one
    // sample cost one more sample, made with the last ports, and it answers all three.
    m_nextListening = std::move(listening);
    if (done) m_nextWaiting.push_back(std::move(done));
}

void ProcessNetworkService::start(Listening listening) {
    m_inFlight = true;
    // Kept so that a request for the same ports can join this sample.
    m_inFlightListening = listening;
    BaseKit::WorkerPool::shared().post([gate = m_gate, self = this, listening = std::move(listening)] {
        auto& resolver = MonitorKit::ProcessServiceResolver::shared();
        auto rows = MonitorKit::TrafficSampler::shared().sample(
            listening, [&resolver](std::int32_t pid) { return resolver.service(pid); });
        // The resolver keeps its entries only for the pids in this sample, so it does not grow
        // with processes that have ended.
        std::set<std::int32_t> seen;
        for (const auto& row : rows) seen.insert(row.pid);
        resolver.prune(seen);
        gate->post([self, rows = std::move(rows)]() mutable {
            self->m_latest = std::move(rows);
            // Taken out before anything else runs: a callback may ask for another sample, which
            // adds to `m_waiting` and must not disturb the list being walked.
            auto waiting = std::move(self->m_waiting);
            self->m_waiting.clear();
            if (self->m_nextListening) {
                // The gathered callbacks become those of the follow-up before it starts. The
                // in-flight flag stays set between the two, so no sampling change is told.
                self->m_waiting = std::move(self->m_nextWaiting);
                self->m_nextWaiting.clear();
                auto next = std::move(*self->m_nextListening);
                self->m_nextListening.reset();
                self->start(std::move(next));
            } else {
                self->m_inFlight = false;
                self->m_inFlightListening.clear();
                emit self->samplingChanged();
            }
            emit self->rowsChanged();
            // Called after `rowsChanged`, with a reference to the stored rows, so a callback that
            // wants them later needs its own copy.
            for (const auto& done : waiting) done(self->m_latest);
        });
    });
}

// Without ports it joins a running sample, whatever ports that one was given, and starts one when
// idle.
void ProcessNetworkService::refresh() { sample({}, {}); }

QVariantList ProcessNetworkService::rows() const {
    QVariantList list;
    for (const auto& row : m_latest) list.append(rowMap(row));
    return list;
}

// The counters and ports go in as 64-bit values, and a process without a service gets an empty
// string.
QVariantMap ProcessNetworkService::rowMap(const MonitorKit::ProcessNetworkItem& row) {
    QVariantList ports;
    for (auto port : row.listeningPorts) ports.append(QVariant::fromValue(static_cast<qlonglong>(port)));
    return QVariantMap{{"pid", row.pid},
                       {"name", OutsideText::shown(row.name)},
                       {"bytesIn", QVariant::fromValue(static_cast<qulonglong>(row.bytesIn))},
                       {"bytesOut", QVariant::fromValue(static_cast<qulonglong>(row.bytesOut))},
                       {"downloadRate", row.downloadRate},
                       {"uploadRate", row.uploadRate},
                       {"listeningPorts", ports},
                       {"service", row.launchdService ? OutsideText::shown(*row.launchdService) : QString()}};
}

}  // namespace ZelkorPro
