/*
 * Reads one process's launch chain, children and thread count on a worker and publishes them as
 * one set. A load replaces the subject: it marks the request, takes a new generation number and
 * stores its result only if that number is still the latest. A refresh reads the loaded subject
 * again without a loading state and gives way to a load started meanwhile. Both go through the
 * same blocking read, which checks the process's start time, and the GUI thread alone changes the
 * members.
 */
#include "ProcessDetailModel.hpp"

#include "BaseKit/WorkerPool.hpp"
#include "MonitorKit/ProcessActions.hpp"
#include "MonitorKit/ProcessAncestrySampler.hpp"
#include "MonitorKit/ProcessServiceResolver.hpp"
#include "OutsideText.hpp"
#include "Platform/PinnedProcess.hpp"
#include "Platform/ProcessStatLine.hpp"

namespace ZelkorPro {

using namespace MonitorKit;

ProcessDetailModel::ProcessDetailModel(QObject* parent)
    : QObject(parent), m_gate(GuiGate::make(this)), m_service([](std::int32_t pid) {
          return ProcessServiceResolver::shared().service(pid);
      }) {}

ProcessDetailModel::~ProcessDetailModel() { m_gate->close(); }

void ProcessDetailModel::setSources(Platform::SystemRoots roots,
                                    std::function<std::optional<std::string>(std::int32_t)> service) {
    m_roots = std::move(roots);
    m_service = std::move(service);
}

void ProcessDetailModel::load(int pid, qint64 startTicks) {
    const Key key{pid, startTicks};
    // A request under way decides before the loaded key does. With A loaded and B on its way,
    // asking for A starts a new load, since B's result would otherwise replace it.
    if (m_requested ? *m_requested == key : m_loaded == key) return;
    start(key);
}

void ProcessDetailModel::reload(int pid, qint64 startTicks) {
    const Key key{pid, startTicks};
    // With nothing under way `m_requested` is empty and equals no key, so the loaded process is
    // read again.
    if (m_requested == key) return;
    start(key);
}

ProcessDetailModel::Read ProcessDetailModel::read(Key key, const Platform::SystemRoots& roots,
                                                  const std::function<std::optional<std::string>(std::int32_t)>& service) {
    Read result;
    // The pid must still be the process the caller saw, before the walk and after
    // it: a pid reused meanwhile would give the newcomer's chain and children.
    const auto same = [&] {
        const auto now = Platform::readProcessStartTicks(key.pid, roots);
        // A start time of 0 is unknown and matches nothing, so such a key gives an empty result.
        return key.startTicks > 0 && now && static_cast<qint64>(*now) == key.startTicks;
    };
    if (same() && ProcessAncestrySampler::isAvailable(roots)) {
        ProcessAncestrySampler sampler(roots);
        result.chain = sampler.chain(key.pid, service);
        result.children = sampler.children(key.pid);
        result.threads = Platform::readThreadCount(key.pid, roots);
        // The whole result goes, not parts of it, because nothing tells which of the reads came
        // after the pid changed hands.
        if (!same()) result = {};
    }
    return result;
}

void ProcessDetailModel::start(Key key) {
    // Load A takes 1 and load B takes 2; when A finishes late, 1 differs from 2 and its result is
    // dropped.
    const auto generation = ++m_generation;
    const bool wasLoading = m_requested.has_value();
    m_requested = key;
    // Told only when loading begins: a request that replaces another leaves every property as it
    // was, and the old facts stay until the new ones arrive.
    if (!wasLoading) emit changed();

    // The roots and the service lookup are copied into the job, so a later `setSources` does not
    // reach a read already running.
    BaseKit::WorkerPool::shared().post([gate = m_gate, self = this, roots = m_roots, service = m_service, key,
                                        generation] {
        Read result = read(key, roots, service);
        gate->post([self, result = std::move(result), key, generation]() mutable {
            if (generation != self->m_generation) return;  // a newer request owns the model
            self->m_chain = std::move(result.chain);
            self->m_children = std::move(result.children);
            self->m_threadCount = result.threads;
            // Set even when the read came back empty: the load has finished, and the missing chain
            // is its answer.
            self->m_loaded = key;
            // Cleared before the signal, so a listener reads `isLoading` as false together with
            // the new facts.
            self->m_requested.reset();
            emit self->changed();
        });
    });
}

void ProcessDetailModel::refresh(int pid, qint64 startTicks) {
    const Key key{pid, startTicks};
    // A load under way brings what is new; one refresh at a time is enough, as the
    // next one comes with the next sample.
    if (m_requested || m_refreshing || m_loaded != key) return;
    m_refreshing = true;
    // The generation is carried but not raised, so a refresh cannot cancel a load, while a load
    // started after it makes its result stale.
    BaseKit::WorkerPool::shared().post([gate = m_gate, self = this, roots = m_roots, service = m_service, key,
                                        generation = m_generation] {
        Read result = read(key, roots, service);
        gate->post([self, result = std::move(result), key, generation]() mutable {
            // Cleared before the early returns below; a stale result would otherwise leave it set
            // and block every later refresh.
            self->m_refreshing = false;
            if (generation != self->m_generation || self->m_loaded != key) return;
            // A process that has ended reads as empty, which differs from a chain on show, so the
            // facts are then cleared and told.
            if (result.chain == self->m_chain && result.children == self->m_children &&
                result.threads == self->m_threadCount)
                return;
            self->m_chain = std::move(result.chain);
            self->m_children = std::move(result.children);
            self->m_threadCount = result.threads;
            emit self->changed();
        });
    });
}

QVariantList ProcessDetailModel::chainRows() const {
    QVariantList rows;
    if (!m_chain) return rows;
    for (const auto& node : m_chain->chain) {
        rows.append(QVariantMap{{"pid", node.pid},
                                {"name", OutsideText::shownBytes(node.name)},
                                {"parentExited", node.parentExited}});
    }
    return rows;
}

QString ProcessDetailModel::owningService() const {
    if (!m_chain) return {};
    const auto service = m_chain->owningService();
    // A chain without a service and no chain at all both give an empty string.
    return service ? OutsideText::shownBytes(*service) : QString();
}

QVariantList ProcessDetailModel::childRows() const {
    QVariantList rows;
    for (const auto& child : m_children) {
        rows.append(QVariantMap{{"pid", child.pid}, {"name", OutsideText::shownBytes(child.name)}});
    }
    return rows;
}

}  // namespace ZelkorPro
