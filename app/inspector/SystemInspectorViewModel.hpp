#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "InspectorDomain.hpp"
#include "MonitorKit/ProcessActions.hpp"
#include "MonitorKit/ProcessTraffic.hpp"
#include "GuiGate.hpp"

#include <memory>

namespace ZelkorPro {

/// What the inspector's view model asks of the outside world. `live()` uses the
/// process tools (work on the worker pool, answers on the GUI thread); tests give
/// fakes with their own clock and timer.
struct InspectorServices {
    using Ports = std::vector<MonitorKit::ListeningPortItem>;
    using Traffic = std::vector<MonitorKit::ProcessNetworkItem>;

    using Outcome = MonitorKit::TerminationOutcome;

    std::function<void(std::function<void(Ports)>)> scanListeningPorts;
    std::function<void(Ports, std::function<void(Traffic)>)> sampleTraffic;
    /// Asks one process to end (SIGKILL when forced) while it is still the process
    /// and the program the row showed; the answer is the true outcome.
    std::function<void(const MonitorKit::ShownProcess&, bool, std::function<void(MonitorKit::Termination)>)>
        terminatePid;
    /// Asks every member above pid 1 that is still its sampled process to end.
    std::function<void(const MonitorKit::ProcessGroup&, bool, std::function<void(MonitorKit::GroupTermination)>)>
        terminateGroup;
    /// Frees inactive memory; false with the reason when nothing was freed.
    std::function<void(std::function<void(bool, QString)>)> purge;
    std::function<std::chrono::steady_clock::time_point()> now;
    /// Runs the task after the delay on the GUI thread, while `context` lives.
    std::function<void(QObject* context, std::chrono::milliseconds, std::function<void()>)> schedule;

    static InspectorServices live();
};

/// The state of one inspector screen: the domain shown, the filter text, the
/// order of the network table, the last listening-port and traffic scans, the two
/// busy flags and the confirmation toast; and its four actions (refresh the
/// network data, end a process, end a group, free inactive memory). Every
/// property notifies only when its value changes. GUI thread only.
class SystemInspectorViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the inspector screen")
    /// The raw value of the domain shown: "Memory", "Network", "CPU", "GPU" or "ANE".
    Q_PROPERTY(QString selectedDomain READ selectedDomainRaw WRITE setSelectedDomainRaw NOTIFY selectedDomainChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool isPurgingMemory READ isPurgingMemory NOTIFY isPurgingMemoryChanged)
    /// Empty while no confirmation is shown.
    Q_PROPERTY(QString toastMessage READ toastText NOTIFY toastMessageChanged)
    /// Whether the toast reports what the user asked for (else a warning).
    Q_PROPERTY(bool toastPositive READ toastPositive NOTIFY toastMessageChanged)
    Q_PROPERTY(bool isScanningNetwork READ isScanningNetwork NOTIFY isScanningNetworkChanged)
    /// Whether a scan someone asked for runs (the refresh button, the screen opening): the
    /// refresh button's progress indicator shows for these only, so the rescans that follow
    /// the samples on their own draw nothing.
    Q_PROPERTY(bool showsScanProgress READ showsScanProgress NOTIFY showsScanProgressChanged)
    /// The index of the network order in the sort menu.
    Q_PROPERTY(int networkSort READ networkSortIndex WRITE setNetworkSortIndex NOTIFY networkSortChanged)
    Q_PROPERTY(QStringList networkSortTitles READ networkSortTitles CONSTANT)
    Q_PROPERTY(QStringList domainTitles READ domainTitles CONSTANT)
    Q_PROPERTY(QStringList domainRawValues READ domainRawValues CONSTANT)

  public:
    /// A refresh sooner than this after the last accepted one is skipped (unless forced).
    static constexpr std::chrono::milliseconds refreshThrottle{1200};
    static constexpr std::chrono::milliseconds toastLifetime{2500};

    explicit SystemInspectorViewModel(QObject* parent = nullptr);
    SystemInspectorViewModel(InspectorServices services, QObject* parent = nullptr);

    InspectorDomain selectedDomain() const { return m_selectedDomain; }
    void setSelectedDomain(InspectorDomain domain);
    QString selectedDomainRaw() const { return rawValue(m_selectedDomain); }
    void setSelectedDomainRaw(const QString& raw);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    bool isPurgingMemory() const { return m_isPurgingMemory; }
    const std::optional<QString>& toastMessage() const { return m_toastMessage; }
    QString toastText() const { return m_toastMessage.value_or(QString()); }
    const std::vector<MonitorKit::ListeningPortItem>& listeningPorts() const { return m_listeningPorts; }
    const std::vector<MonitorKit::ProcessNetworkItem>& networkProcesses() const { return m_networkProcesses; }
    bool isScanningNetwork() const { return m_isScanningNetwork; }
    bool showsScanProgress() const { return m_isScanningNetwork && m_scanAsked; }
    NetworkSortOrder networkSort() const { return m_networkSort; }
    void setNetworkSort(NetworkSortOrder order);
    int networkSortIndex() const { return static_cast<int>(m_networkSort); }
    void setNetworkSortIndex(int index);
    std::optional<std::chrono::steady_clock::time_point> lastNetworkScan() const { return m_lastNetworkScan; }
    QStringList networkSortTitles() const;
    QStringList domainTitles() const;
    QStringList domainRawValues() const;

    /// Rescans listening ports, then per-process traffic with those ports; skipped
    /// when not forced and the last accepted call is 1.2 s or less ago, and not
    /// started again while one runs (the accepted call still moves the throttle).
    Q_INVOKABLE void refresh(bool force);
    /// Ends one process (never pid 1 or below) while it is still the process and
    /// the program `shown` names (without its start time nothing is sent): SIGTERM,
    /// or SIGKILL when `force`. Its rows leave both lists only once it has ended; a
    /// process that now runs another program is left alone and the lists are read
    /// again. The toast names it by `name` and tells the true outcome.
    void terminate(const MonitorKit::ShownProcess& shown, const QString& name, bool force);
    /// The same for every member of the group above pid 1, each checked against its
    /// sampled start time; the toast counts the outcomes.
    void terminate(const MonitorKit::ProcessGroup& group, const QString& name, bool force);
    /// Frees `port`: scans the listening sockets, asks every process of `holders` (the
    /// listening scan's rows of that port, each with its sampled start time) that still
    /// listens on it to end (one that let go of it meanwhile gets `notListening` and no
    /// signal), then scans the listening sockets again. The toast tells each holder's
    /// outcome and whether the port is free now, or which pids still listen on it.
    void releasePort(std::int64_t port, const std::vector<MonitorKit::ListeningPortItem>& holders, bool force);
    /// The toast of a port release: the holders' outcomes, then the port's state
    /// after the rescan (`stillHeld`: the pids listening on it then).
    static QString releaseText(std::int64_t port, const MonitorKit::GroupTermination& result,
                               const std::vector<MonitorKit::ListeningPortItem>& holders,
                               const std::vector<std::int32_t>& stillHeld);
    /// The toast for one process's outcome.
    static QString outcomeText(const MonitorKit::Termination& result, const QString& name, std::int32_t pid,
                               bool force);
    /// The toast for a group: one sentence when every member ended, else the counts.
    static QString groupOutcomeText(const QString& name, const MonitorKit::GroupTermination& result);
    /// Frees inactive memory unless a purge already runs.
    Q_INVOKABLE void purgeInactiveMemory();
    /// Shows `text`; it goes 2.5 s later unless another text replaced it.
    void showToast(const QString& text, bool positive = true);
    bool toastPositive() const { return m_toastPositive; }

  signals:
    /// A port release (not forced) left holders that got the request and still run
    /// and still listen: the screen offers to force them.
    void releaseOutlived(qint64 port, const std::vector<MonitorKit::ListeningPortItem>& holders);
    void selectedDomainChanged();
    void searchQueryChanged();
    void isPurgingMemoryChanged();
    void toastMessageChanged();
    void listeningPortsChanged();
    void networkProcessesChanged();
    void isScanningNetworkChanged();
    void showsScanProgressChanged();
    void networkSortChanged();

  private:
    void setScanning(bool scanning);
    void takeListeningPorts(std::vector<MonitorKit::ListeningPortItem> ports);
    void dropRowsOf(const std::vector<std::int32_t>& pids);
    /// The rescan and toast of a release whose holders' outcomes are in.
    void afterRelease(std::int64_t port, const std::vector<MonitorKit::ListeningPortItem>& holders,
                      MonitorKit::GroupTermination result, bool force);

    InspectorServices m_services;
    InspectorDomain m_selectedDomain = InspectorDomain::memory;
    QString m_searchQuery;
    bool m_isPurgingMemory = false;
    std::optional<QString> m_toastMessage;
    bool m_toastPositive = true;
    std::vector<MonitorKit::ListeningPortItem> m_listeningPorts;
    std::vector<MonitorKit::ProcessNetworkItem> m_networkProcesses;
    bool m_isScanningNetwork = false;
    bool m_scanAsked = false;  ///< a forced refresh started or joined the running scan
    NetworkSortOrder m_networkSort = NetworkSortOrder::downloadRate;
    // Absent stands for "long ago": the first refresh is never throttled.
    std::optional<std::chrono::steady_clock::time_point> m_lastNetworkScan;
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
};

}  // namespace ZelkorPro
