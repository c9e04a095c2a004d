#pragma once

#include <QObject>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "GuiGate.hpp"
#include "HelperClient.hpp"
#include "MonitorKit/ProcessActions.hpp"

namespace ZelkorPro {

/// The actions the process tools take on other processes and on the system:
/// ending a process or every process of a group, listing the listening sockets,
/// and freeing inactive memory through the privileged daemon. Every call returns
/// at once; the work runs on the worker pool and the answer arrives on the GUI
/// thread. One process-wide instance (`shared()`, the QML singleton).
class ProcessActionService : public QObject {
    Q_OBJECT

  public:
    /// Builds the daemon client of one purge; tests give their own.
    using ClientFactory = std::function<std::unique_ptr<HelperClient>()>;

    explicit ProcessActionService(QObject* parent = nullptr);
    ~ProcessActionService() override;
    static ProcessActionService& shared();
    void setClientFactory(ClientFactory factory) { m_clientFactory = std::move(factory); }

    /// How long a request waits for the process to end before it reports it still running.
    static constexpr std::chrono::milliseconds graceWait{1000};

    /// Ends one process (SIGTERM, or SIGKILL when `force`), only while it is still
    /// the process and the program `shown` names (MonitorKit::ProcessActions::terminate);
    /// `done` gets the outcome after at most `graceWait`.
    void terminate(const MonitorKit::ShownProcess& shown, bool force,
                   std::function<void(MonitorKit::Termination)> done);
    /// Ends every member above pid 1 that is still the sampled process and program;
    /// `done` gets each member's outcome after at most `graceWait`.
    void terminateGroup(const MonitorKit::ProcessGroup& group, bool force,
                        std::function<void(MonitorKit::GroupTermination)> done);
    void scanListeningPorts(std::function<void(std::vector<MonitorKit::ListeningPortItem>)> done);
    /// Frees inactive memory with the daemon's "purge-memory" task. Without an
    /// enabled daemon nothing runs and `done` gets false with the reason.
    void purgeInactiveMemory(std::function<void(bool ok, QString reason)> done);

    /// The QML form; the answer comes as a signal.
    Q_INVOKABLE void purge();

    /// The words for an outcome: "stillRunning", "exited", "zombie", "gone",
    /// "refused", "changed", "otherProgram", "unpinned", "notPermitted" or "failed".
    static QString outcomeName(MonitorKit::TerminationOutcome outcome);

  signals:
    void purgeFinished(bool ok, const QString& reason);

  private:
    std::shared_ptr<GuiGate> m_gate;
    ClientFactory m_clientFactory;
};

}  // namespace ZelkorPro
