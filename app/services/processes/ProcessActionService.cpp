/*
 * Runs process actions without blocking the GUI thread and hands each outcome to a callback.
 * Ending a process or group and scanning ports follow one path: a pool task does the blocking
 * work, then posts the result through the gate, where the callback runs. Freeing memory takes
 * another path, a chain of asynchronous calls on a helper client created for that one request.
 * Callbacks may be empty, and are checked before use.
 */
#include "ProcessActionService.hpp"

#include <algorithm>

#include "BaseKit/WorkerPool.hpp"
#include "PrivilegedHelperKit/PrivilegedCommand.hpp"

namespace ZelkorPro {

using MonitorKit::TerminationOutcome;
namespace Actions = MonitorKit::ProcessActions;

ProcessActionService::ProcessActionService(QObject* parent)
    : QObject(parent), m_gate(GuiGate::make(this)), m_clientFactory([] { return std::make_unique<HelperClient>(); }) {}

// Pool tasks capture their own copy of the gate and not the service, so a task that finishes after
// this point still has a valid gate to post to.
ProcessActionService::~ProcessActionService() { m_gate->close(); }

ProcessActionService& ProcessActionService::shared() {
    // Never deleted, so no destructor runs during static teardown, when the application object may
    // already be gone.
    static auto* instance = new ProcessActionService();
    return *instance;
}

void ProcessActionService::terminate(const MonitorKit::ShownProcess& shown, bool force,
                                     std::function<void(MonitorKit::Termination)> done) {
    // The process description is captured by value, because the caller's reference may be gone by
    // the time a worker picks up the task.
    BaseKit::WorkerPool::shared().post([gate = m_gate, shown, force, done = std::move(done)] {
        // The wait lets the answer say "ended", or "still running" for a process that
        // ignores the request, instead of only "asked".
        auto result = Actions::terminate(shown, force, graceWait);
        gate->post([done, result = std::move(result)] {
            if (done) done(result);
        });
    });
}

void ProcessActionService::terminateGroup(const MonitorKit::ProcessGroup& group, bool force,
                                          std::function<void(MonitorKit::GroupTermination)> done) {
    BaseKit::WorkerPool::shared().post([gate = m_gate, group, force, done = std::move(done)] {
        auto result = Actions::terminateGroup(group, force, graceWait);
        gate->post([done, result = std::move(result)] {
            if (done) done(result);
        });
    });
}

void ProcessActionService::scanListeningPorts(
    std::function<void(std::vector<MonitorKit::ListeningPortItem>)> done) {
    BaseKit::WorkerPool::shared().post([gate = m_gate, done = std::move(done)] {
        auto items = Actions::scanListeningPorts();
        // Without mutable the captured list would be const, and the move below would quietly copy
        // it.
        gate->post([done, items = std::move(items)]() mutable {
            if (done) done(std::move(items));
        });
    });
}

void ProcessActionService::purgeInactiveMemory(std::function<void(bool, QString)> done) {
    // A client of its own for this call: it reads the daemon's state afresh. It is
    // released with deleteLater, never from inside one of its own deliveries.
    HelperClient* client = m_clientFactory().release();
    // From here the raw pointer is owned by the callback chain: each way out of it must call
    // deleteLater exactly once, or the client leaks.
    client->refreshState([client, done = std::move(done)] {
        if (client->state() != PrivilegedHelperKit::HelperInstallState::enabled) {
            // There is no purge tool to fall back to here; pretending would hide that
            // nothing was freed.
            client->deleteLater();
            if (done) done(false, tr("辅助程序未安装，无法释放内存"));
            return;
        }
        client->perform(PrivilegedHelperKit::PrivilegedCommand::runRootTask("purge-memory"), [client, done](bool ok) {
            // The error text is copied out of the client before its deletion is scheduled. A
            // failure with no text of its own gets the general message, so a failed call still
            // tells the user something.
            const QString reason =
                ok ? QString() : (client->lastErrorText().isEmpty() ? tr("释放内存失败") : client->lastErrorText());
            client->deleteLater();
            if (done) done(ok, reason);
        });
    });
}

void ProcessActionService::purge() {
    // Reports through a signal, for callers that listen instead of passing a callback.
    purgeInactiveMemory([this](bool ok, const QString& reason) { emit purgeFinished(ok, reason); });
}

// These names are fixed identifiers for code to compare, unlike the translated texts above, so
// they must stay in step with whatever reads them.
QString ProcessActionService::outcomeName(TerminationOutcome outcome) {
    switch (outcome) {
        case TerminationOutcome::stillRunning: return QStringLiteral("stillRunning");
        case TerminationOutcome::exited: return QStringLiteral("exited");
        case TerminationOutcome::zombie: return QStringLiteral("zombie");
        case TerminationOutcome::gone: return QStringLiteral("gone");
        case TerminationOutcome::refused: return QStringLiteral("refused");
        case TerminationOutcome::changed: return QStringLiteral("changed");
        case TerminationOutcome::otherProgram: return QStringLiteral("otherProgram");
        case TerminationOutcome::leftGroup: return QStringLiteral("leftGroup");
        case TerminationOutcome::notListening: return QStringLiteral("notListening");
        case TerminationOutcome::unpinned: return QStringLiteral("unpinned");
        case TerminationOutcome::notPermitted: return QStringLiteral("notPermitted");
        case TerminationOutcome::failed: return QStringLiteral("failed");
    }
    // The switch has no default, which lets the compiler warn when a new outcome is not handled. A
    // value outside the enumerators ends up here and counts as a failure.
    return QStringLiteral("failed");
}

}  // namespace ZelkorPro
