#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "ChangedRowsModel.hpp"
#include "ProcessRankingModel.hpp"

namespace ZelkorPro {

/// The rows of a top-processes list: the first `limit` groups of `ranking` in the order
/// of `sort` ("cpu" or "memory"), each as the texts a row shows and its `rank` (its place
/// in that order). A row stays with its group: when the order changes only the ranks of
/// the rows that moved change (so a delegate placed by rank slides to its new place),
/// a group that enters is added at the end of the model and one that leaves is removed.
/// A row tells only the roles whose value changed: a list whose numbers change every
/// second re-binds those numbers alone instead of converting every group, with its pids
/// and member names, to script each sample. GUI thread only.
class ProcessGroupRows : public ChangedRowsModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZelkorPro::ProcessRankingModel* ranking READ ranking WRITE setRanking NOTIFY rankingChanged)
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY sortChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)

  public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        BundlePathRole,
        ApplicationIdRole,
        ExecutableRole,
        ProcessCountRole,
        CpuTextRole,
        MemoryTextRole,
        FirstPidRole,
        MembersTextRole,
        FirstStartTicksRole,
        RankRole,
    };
    Q_ENUM(Role)

    /// What one row shows.
    struct Row {
        QString id;
        int rank = 0;
        QString name;
        QString bundlePath;
        QString applicationId;
        QString executable;
        int processCount = 0;
        QString cpuText;
        QString memoryText;
        int firstPid = 0;
        /// The first process's start time in the sample (0 when unknown): with the pid
        /// it names the process the why-running panel traces.
        qint64 firstStartTicks = 0;
        /// The first five member names, one a line, or the group's name.
        QString membersText;
    };
    static Row rowOf(const MonitorKit::ProcessGroup& group, int logicalCores);

    explicit ProcessGroupRows(QObject* parent = nullptr);

    ProcessRankingModel* ranking() const { return m_ranking; }
    void setRanking(ProcessRankingModel* ranking);
    QString sort() const { return m_sort; }
    void setSort(const QString& sort);
    int limit() const { return m_limit; }
    void setLimit(int limit);
    int count() const { return heldRows(); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The group at `rank` in the list's order as ProcessRankingModel::groupMap gives
    /// it (empty past the end).
    Q_INVOKABLE QVariantMap group(int rank) const;

  signals:
    void rankingChanged();
    void sortChanged();
    void limitChanged();

  protected:
    int heldRows() const override { return static_cast<int>(m_rows.size()); }

  private:
    void refresh();

    QPointer<ProcessRankingModel> m_ranking;
    QMetaObject::Connection m_connection;
    QString m_sort = QStringLiteral("cpu");
    int m_limit = 12;
    /// The ranking's rows drawn: `rankingChanged` draws them again at once, so they are
    /// read from the ranking rather than copied (a group can hold most of the processes).
    const std::vector<MonitorKit::ProcessGroup>* drawnGroups() const;
    std::vector<Row> m_rows;
};

}  // namespace ZelkorPro
