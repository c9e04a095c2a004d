#pragma once

#include "HistoryStore.hpp"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <variant>

namespace ZelkorPro {

/// The rows of one record type of a history store, newest first, for list views. It
/// reloads whenever the store inserts or deletes a row of that type. Roles are the
/// record's attribute names ("rowId", "recordId", "timestamp", then e.g. "latencyMs" or
/// "kind", "score", "summary"); roles of other types read as undefined. GUI thread only.
class HistoryRecordsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZelkorPro::HistoryStore::RecordType recordType READ recordType WRITE setRecordType NOTIFY
                   recordTypeChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        RecordIdRole,
        TimestampRole,
        LatencyMsRole,
        DownloadBpsRole,
        UploadBpsRole,
        BytesFreedRole,
        ItemsCleanedRole,
        CategoryNamesRole,
        KindRole,
        ScoreRole,
        SummaryRole,
        BenchmarkVersionRole,
        PayloadRole,
        SingleCoreScoreRole,
        MultiCoreScoreRole,
        SingleIntegerRole,
        SingleFloatRole,
        SingleMemoryRole,
        SingleSystemLibraryRole,
        MultiIntegerRole,
        MultiFloatRole,
        MultiMemoryRole,
        MultiSystemLibraryRole,
        EventTypeRole,
        DetailRole,
    };

    /// A model over the shared store (QML) or over `store` (tests), listing speed tests
    /// until another type is set.
    explicit HistoryRecordsModel(QObject* parent = nullptr);
    HistoryRecordsModel(HistoryStore& store, HistoryStore::RecordType type, QObject* parent = nullptr);

    HistoryStore::RecordType recordType() const { return m_type; }
    void setRecordType(HistoryStore::RecordType type);
    int count() const { return rowCount(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Deletes the record shown in `row` from the store; the list then reloads.
    Q_INVOKABLE bool remove(int row);

signals:
    void recordTypeChanged();
    void countChanged();

private:
    void reload();
    qint64 rowIdAt(int row) const;

    QPointer<HistoryStore> m_store;
    HistoryStore::RecordType m_type = HistoryStore::Speedtest;
    using Rows = std::variant<QList<SpeedtestRecord>, QList<CleanRecord>, QList<BenchmarkRunRecord>,
                              QList<BenchmarkRecord>, QList<PowerEventRecord>>;
    Rows m_rows;
};

}  // namespace ZelkorPro
