#include "ProcessDetailModel.hpp"

#include "OutsideText.hpp"
#include "Platform/PinnedProcess.hpp"
#include "Platform/WorkerPool.hpp"
#include "MonitorKit/ProcessActions.hpp"
#include "MonitorKit/ProcessAncestrySampler.hpp"
#include "MonitorKit/ProcessServiceResolver.hpp"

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

void ProcessDetailModel::load(int pid) {
    if (m_requestedPid ? *m_requestedPid == pid : m_loadedPid == pid) return;
    start(pid);
}

void ProcessDetailModel::reload(int pid) {
    if (m_requestedPid == pid) return;
    start(pid);
}

void ProcessDetailModel::start(int pid) {
    const auto generation = ++m_generation;
    const bool wasLoading = m_requestedPid.has_value();
    m_requestedPid = pid;
    if (!wasLoading) emit changed();

    struct Result {
        std::optional<ProcessChain> chain;
        std::vector<ProcessFacts> children;
        std::optional<int> threads;
    };
    Platform::WorkerPool::shared().post([gate = m_gate, self = this, roots = m_roots, service = m_service, pid,
                                         generation] {
        Result result;
        if (ProcessAncestrySampler::isAvailable(roots)) {
            ProcessAncestrySampler sampler(roots);
            result.chain = sampler.chain(pid, service);
            result.children = sampler.children(pid);
            result.threads = Platform::readThreadCount(pid, roots);
        }
        gate->post([self, result = std::move(result), pid, generation]() mutable {
            if (generation != self->m_generation) return;  // a newer request owns the model
            self->m_chain = std::move(result.chain);
            self->m_children = std::move(result.children);
            self->m_threadCount = result.threads;
            self->m_loadedPid = pid;
            self->m_requestedPid.reset();
            emit self->changed();
        });
    });
}

QVariantList ProcessDetailModel::chainRows() const {
    QVariantList rows;
    if (!m_chain) return rows;
    for (const auto& node : m_chain->chain) {
        rows.append(QVariantMap{{"pid", node.pid},
                                {"name", OutsideText::shown(node.name)},
                                {"parentExited", node.parentExited}});
    }
    return rows;
}

QString ProcessDetailModel::owningService() const {
    if (!m_chain) return {};
    const auto service = m_chain->owningService();
    return service ? OutsideText::shown(*service) : QString();
}

QVariantList ProcessDetailModel::childRows() const {
    QVariantList rows;
    for (const auto& child : m_children) {
        rows.append(QVariantMap{{"pid", child.pid}, {"name", OutsideText::shown(child.name)}});
    }
    return rows;
}

}  // namespace ZelkorPro
