#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "GuiGate.hpp"
#include "InspectorHardware.hpp"
#include "InspectorRows.hpp"
#include "InspectorTableModel.hpp"
#include "MonitorKit/ProcessRanking.hpp"
#include "RankedGroups.hpp"
#include "MonitorKit/SensorSnapshot.hpp"
#include "MonitorKit/SystemSnapshot.hpp"
#include "SensorMonitorModel.hpp"
#include "SystemInspectorViewModel.hpp"
#include "SystemMonitorModel.hpp"

namespace ZelkorPro {

/// The system inspector's screen state: the latest sensor and system snapshots,
/// the steady ranking, the three table selections, the live interface rates, the
/// five tables, the detail panel's group, the summary strip and its quick actions.
/// Fed by the monitor domain's two monitors (or by `setSnapshots`), it only reads
/// snapshots and never samples hardware on the GUI thread: the per-process core
/// kind and GPU client facts are read on the worker pool. Only the table of the
/// domain shown is rebuilt on a tick, merged so that unchanged cells stay. GUI thread.
class SystemInspectorScreen : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ZelkorPro::SensorMonitorModel* sensorMonitor READ sensorMonitor WRITE setSensorMonitor NOTIFY sensorMonitorChanged)
    Q_PROPERTY(ZelkorPro::SystemMonitorModel* systemMonitor READ systemMonitor WRITE setSystemMonitor NOTIFY systemMonitorChanged)
    Q_PROPERTY(ZelkorPro::SystemInspectorViewModel* model READ model CONSTANT)
    /// The table of the domain shown.
    Q_PROPERTY(ZelkorPro::InspectorTableModel* table READ table NOTIFY tableChanged)
    /// The key of the selected row of the table shown; empty without one.
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY selectionChanged)
    Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
    Q_PROPERTY(QVariantMap detailGroup READ detailGroup NOTIFY detailChanged)
    Q_PROPERTY(double detailCpuShare READ detailCpuShare NOTIFY detailChanged)
    Q_PROPERTY(QVariant detailNetwork READ detailNetwork NOTIFY detailChanged)
    Q_PROPERTY(QString detailName READ detailName NOTIFY detailChanged)
    /// Maps of label, value, color and minWidth.
    Q_PROPERTY(QVariantList summaryTiles READ summaryTiles NOTIFY summaryChanged)
    Q_PROPERTY(bool hasQuickActions READ hasQuickActions NOTIFY quickActionsChanged)
    Q_PROPERTY(QString quickName READ quickName NOTIFY quickActionsChanged)
    Q_PROPERTY(bool quickCanTerminate READ quickCanTerminate NOTIFY quickActionsChanged)
    Q_PROPERTY(QString quickBundlePath READ quickBundlePath NOTIFY quickActionsChanged)
    /// The neural-engine table's standby panel: shown over an empty table.
    Q_PROPERTY(bool aneStandby READ aneStandby NOTIFY aneStandbyChanged)
    Q_PROPERTY(bool aneDevicePresent READ aneDevicePresent NOTIFY aneStandbyChanged)
    /// The GPU table's panel when this machine shows no GPU: the table stays empty.
    Q_PROPERTY(bool gpuAbsent READ gpuAbsent NOTIFY gpuAbsentChanged)
    /// A termination waiting for the user's confirmation, with the dialog's texts.
    Q_PROPERTY(bool confirmationPending READ confirmationPending NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationTitle READ confirmationTitle NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationText READ confirmationText NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationAction READ confirmationAction NOTIFY confirmationChanged)

  public:
    using Sensor = MonitorKit::SensorSnapshot;
    using System = MonitorKit::SystemSnapshot;
    using HardwareProbe = std::function<InspectorHardware::Facts(const std::vector<std::int32_t>&, bool, bool)>;

    explicit SystemInspectorScreen(QObject* parent = nullptr);
    SystemInspectorScreen(InspectorServices services, QObject* parent = nullptr);
    ~SystemInspectorScreen() override;

    /// The table's cells name application icons ("image://appicon/..."): the engine
    /// that shows the screen gets the provider that draws them.
    void classBegin() override;
    void componentComplete() override {}

    SensorMonitorModel* sensorMonitor() const { return m_sensorMonitor; }
    void setSensorMonitor(SensorMonitorModel* monitor);
    SystemMonitorModel* systemMonitor() const { return m_systemMonitor; }
    void setSystemMonitor(SystemMonitorModel* monitor);
    SystemInspectorViewModel* model() const { return m_model; }
    InspectorTableModel* table() const { return tableOf(m_model->selectedDomain()); }
    InspectorTableModel* tableOf(InspectorDomain domain) const;
    QString selectedKey() const;

    bool hasDetail() const { return m_detail != nullptr; }
    QVariantMap detailGroup() const { return m_detailGroup; }
    double detailCpuShare() const { return m_detailCpuShare; }
    QVariant detailNetwork() const { return m_detailNetwork; }
    QString detailName() const { return m_detailName; }
    const std::shared_ptr<const MonitorKit::ProcessGroup>& detail() const { return m_detail; }
    QVariantList summaryTiles() const;
    const std::vector<InspectorRows::SummaryTile>& tiles() const { return m_tiles; }
    bool hasQuickActions() const { return m_quick.has_value(); }
    QString quickName() const { return m_quick ? m_quick->name : QString(); }
    bool quickCanTerminate() const { return m_quick && (m_quick->group || m_quick->pid); }
    QString quickBundlePath() const { return m_quick ? m_quick->bundlePath : QString(); }
    bool gpuAbsent() const { return m_gpuAbsent; }
    bool confirmationPending() const { return m_pending.has_value(); }
    QString confirmationTitle() const { return m_pending ? m_pending->title : QString(); }
    QString confirmationText() const { return m_pending ? m_pending->text : QString(); }
    QString confirmationAction() const { return m_pending ? m_pending->action : QString(); }
    bool aneStandby() const { return m_aneStandby; }
    bool aneDevicePresent() const { return m_aneDevicePresent; }
    double currentDownloadRate() const { return m_rates.download(); }
    double currentUploadRate() const { return m_rates.upload(); }
    int logicalCores() const { return m_ranking->logicalCores(); }
    /// Whether the ranking has answered every snapshot and search given so far.
    bool rankingSettled() const { return m_ranking->settled(); }

    /// Test and benchmark hooks: the names and icons of groups, the hardware
    /// probe (run on the worker pool), and the core count of the ranking.
    void setAppInfo(std::function<QString(const MonitorKit::ProcessGroup&)> displayName,
                    std::function<QString(const MonitorKit::ProcessGroup&)> icon);
    void setHardwareProbe(HardwareProbe probe);
    void setLogicalCores(int cores);

    /// New snapshots from the host; only changed timestamps count as new.
    void setSnapshots(const Sensor& sensor, const std::optional<System>& system);
    void setSnapshots(std::shared_ptr<const Sensor> sensor, const std::optional<System>& system);
    const std::shared_ptr<const Sensor>& snapshot() const { return m_snapshot; }

    /// The screen is shown: feeds the ranking and forces a network refresh.
    Q_INVOKABLE void appear();
    /// Selects the row of `key` in the table shown (empty: clears the selection).
    Q_INVOKABLE void select(const QString& key);
    /// The row's context menu: maps of title, action and destructive.
    Q_INVOKABLE QVariantList rowMenu(const QString& key) const;
    /// Runs a context-menu action or the row's button ("button") on the row of `key`.
    /// Ending a process or group ("button", "terminate", "forceQuit", "releasePort:N")
    /// only asks for the confirmation; confirmTermination() then ends what was
    /// sampled (pid and start time), whatever the table shows by then.
    Q_INVOKABLE void rowAction(const QString& key, const QString& action);
    /// The detail panel's force quit of its group, after the confirmation.
    Q_INVOKABLE void terminateDetail();
    Q_INVOKABLE void quickTerminate();
    Q_INVOKABLE void confirmTermination();
    Q_INVOKABLE void cancelTermination();
    Q_INVOKABLE void quickReveal();

  signals:
    void sensorMonitorChanged();
    void systemMonitorChanged();
    void tableChanged();
    void selectionChanged();
    void detailChanged();
    void summaryChanged();
    void quickActionsChanged();
    void aneStandbyChanged();
    void gpuAbsentChanged();
    void confirmationChanged();

  private:
    struct Quick {
        QString name;
        /// The group as the drawn snapshot holds it, not a copy: a group of many
        /// processes would otherwise be copied at every sample.
        std::shared_ptr<const MonitorKit::ProcessGroup> group;
        std::optional<std::int32_t> pid;
        QString bundlePath;
        MonitorKit::ShownProcess shown = {};  ///< the process of `pid` as its row showed it
        /// Whether the quick actions read the same: the group is the one of the newest
        /// snapshot whichever it is, and is taken without a notification.
        bool readsAs(const Quick& other) const {
            return name == other.name && (group != nullptr) == (other.group != nullptr) && pid == other.pid &&
                   bundlePath == other.bundlePath && shown == other.shown;
        }
    };
    /// What a confirmed termination will end.
    struct Pending {
        QString title;
        QString text;
        QString action;
        std::optional<MonitorKit::ProcessGroup> group;
        MonitorKit::ShownProcess shown = {};  ///< one process as its row showed it
        QString name;
        bool force = false;
        /// A port release: the port and every process the scan saw listening on it.
        std::optional<std::int64_t> port;
        std::vector<MonitorKit::ListeningPortItem> holders;
    };
    void askGroup(const MonitorKit::ProcessGroup& group, bool force);
    void askPid(const MonitorKit::ShownProcess& shown, const QString& name, bool force);
    /// `holders`: who the request goes to; absent, every listener of the port.
    /// A traffic row's process as the sampler names it.
    std::string nameOf(const MonitorKit::ProcessNetworkItem& item) const;
    void askPort(const MonitorKit::ListeningPortItem& port, const QString& name, bool force = false,
                 const std::vector<MonitorKit::ListeningPortItem>* holders = nullptr);
    void setPending(std::optional<Pending> pending);
    /// The process of `pid` as the sample or the traffic rows showed it; only the
    /// pid when neither lists it (and then nothing will be sent).
    MonitorKit::ShownProcess shownOf(std::int32_t pid) const;
    /// The sampled process of `pid` in the snapshot the rows are drawn from, or null:
    /// looked up in the index the ranking's worker made of that very snapshot, so that
    /// a row pins the process it showed and the GUI thread only looks up per row.
    const MonitorKit::ProcessReading* sampledMember(std::int32_t pid) const;
    /// The snapshot the ranking last answered, which the tables are drawn from; null
    /// before its first answer.
    const Sensor* drawnSnapshot() const;
    bool gpuPresent() const;

    void onSensor(std::shared_ptr<const Sensor> sensor);
    void onSystem(const std::optional<System>& system);
    void rebuild();
    void rebuildTable();
    void rebuildDetail();
    void rebuildSummary();
    void requestHardware();
    /// A ranking for `cores` whose answers rebuild the tables.
    void makeRanking(int cores);
    /// The search as the ranking's worker applies it.
    void filterRanking();
    void selectionMoved(bool nowSet);

    const std::vector<MonitorKit::ProcessGroup>& tableGroups(InspectorDomain domain) const;
    std::vector<InspectorRows::ANEItem> aneRows() const;
    /// The group held by the drawn snapshot (it keeps the snapshot alive), not a copy.
    std::shared_ptr<const MonitorKit::ProcessGroup> selectedGroup() const;
    std::shared_ptr<const MonitorKit::ProcessGroup> groupForPID(std::int32_t pid) const;
    /// The group of the row key `key` in the snapshot the tables were drawn from, or null.
    const MonitorKit::ProcessGroup* sampledGroup(const QString& key) const;
    const MonitorKit::ProcessNetworkItem* selectedNetworkItem() const;
    std::optional<InspectorRows::ANEItem> selectedANEItem() const;
    QString displayName(const MonitorKit::ProcessGroup& group) const;
    QString iconOf(const MonitorKit::ProcessGroup& group) const;
    InspectorRow groupRow(InspectorDomain domain, const MonitorKit::ProcessGroup& group) const;
    InspectorRow networkRow(const MonitorKit::ProcessNetworkItem& item) const;
    InspectorRow aneRow(const InspectorRows::ANEItem& item) const;
    bool aneAvailable() const;

    std::shared_ptr<GuiGate> m_gate;
    SystemInspectorViewModel* m_model;
    bool m_namesAnswered = false;  ///< a rebuild for the app-info cache's answers is queued
    QPointer<SensorMonitorModel> m_sensorMonitor;
    QPointer<SystemMonitorModel> m_systemMonitor;
    QMetaObject::Connection m_sensorConnection;
    QMetaObject::Connection m_systemConnection;
    std::unique_ptr<InspectorTableModel> m_tables[5];

    /// Shared with the ranking's worker, never copied again.
    std::shared_ptr<const Sensor> m_snapshot;
    std::optional<System> m_system;
    /// The memory and CPU orders, ranked and filtered off the GUI thread.
    RankedGroups* m_ranking = nullptr;
    InspectorRows::LiveNetworkRates m_rates;
    bool m_appeared = false;

    std::optional<QString> m_selectedRowID;
    std::optional<std::int32_t> m_selectedNetworkPID;
    std::optional<QString> m_selectedANEID;

    std::shared_ptr<const MonitorKit::ProcessGroup> m_detail;
    QVariantMap m_detailGroup;
    double m_detailCpuShare = 0;
    QVariant m_detailNetwork;
    QString m_detailName;
    std::vector<InspectorRows::SummaryTile> m_tiles;
    std::optional<Quick> m_quick;
    bool m_aneStandby = false;
    bool m_gpuAbsent = false;
    std::optional<Pending> m_pending;
    bool m_aneDevicePresent = false;

    std::function<QString(const MonitorKit::ProcessGroup&)> m_displayName;
    std::function<QString(const MonitorKit::ProcessGroup&)> m_icon;
    HardwareProbe m_probe;
    bool m_probeInFlight = false;
    bool m_probeAgain = false;
    InspectorHardware::Facts m_facts;
};

}  // namespace ZelkorPro
