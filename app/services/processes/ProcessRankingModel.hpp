#pragma once

#include <QtQml/qqml.h>

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include "MonitorKit/ProcessRanking.hpp"
#include "RankedGroups.hpp"
#include "SensorMonitorModel.hpp"

namespace ZelkorPro {


/// The steady CPU and memory order of the process groups of one list, fed by the
/// sensor monitor it is given (or by update() from C++). Numbers are always the
/// latest snapshot's; only the order is smoothed. The ranking itself runs off the GUI
/// thread (RankedGroups); the GUI thread gets the first rows of each order. GUI thread only.
class ProcessRankingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZelkorPro::SensorMonitorModel* monitor READ monitor WRITE setMonitor NOTIFY monitorChanged)
    /// While true the order stays put (the pointer is over the list).
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
    Q_PROPERTY(int logicalCores READ logicalCores CONSTANT)

  public:
    explicit ProcessRankingModel(QObject* parent = nullptr);

    SensorMonitorModel* monitor() const { return m_monitor; }
    void setMonitor(SensorMonitorModel* monitor);
    bool held() const { return m_ranking->held(); }
    void setHeld(bool held);
    int logicalCores() const { return m_ranking->logicalCores(); }
    /// The most rows a list takes from one order.
    static constexpr int rowLimit = 100;

    void update(const MonitorKit::SensorSnapshot& snapshot);
    /// The same for a shared snapshot, which is kept rather than copied.
    void update(std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot);
    std::vector<MonitorKit::ProcessGroup> top(MonitorKit::ProcessSort sort, int limit) const;
    /// Every row of `sort` as ranked, held here: a row's group may hold most of the
    /// machine's processes, and a list that reads it at every sample does not copy it.
    const std::vector<MonitorKit::ProcessGroup>& rows(MonitorKit::ProcessSort sort) const { return m_ranking->top(sort); }
    /// Maps of id, name, bundlePath, applicationId, cpuPercent, footprintBytes,
    /// processCount, primaryPid, primaryStartTicks (its sampled start time), pids, startTicks,
    /// memberNames (of the first `listedMembers` members: processCount tells how many there
    /// are), path (the first member's), residentBytes
    /// and cpuFraction, by "cpu" or "memory" (anything else: cpu).
    Q_INVOKABLE QVariantList topGroups(const QString& sort, int limit) const;
    /// One group as a map of topGroups (the detail panel takes it as is).
    static QVariantMap groupMap(const MonitorKit::ProcessGroup& group, int logicalCores);
    /// How many members a map lists. The map is made on the GUI thread for every row and
    /// for the detail at every sample, and an application can hold most of the machine's
    /// processes: its lists would cost the GUI thread all of them each time.
    static constexpr std::size_t listedMembers = 32;

  signals:
    void monitorChanged();
    void heldChanged();
    /// The groups or an order changed.
    void rankingChanged();

  private:
    QPointer<SensorMonitorModel> m_monitor;
    QMetaObject::Connection m_connection;
    RankedGroups* m_ranking;
};

}  // namespace ZelkorPro
