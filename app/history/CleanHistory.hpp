#pragma once

#include "HistoryStore.hpp"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// Stores one finished cleaning run in `store`: `bytesFreed` really left the disk,
/// `bytesTrashed` went to the Trash (counted apart: it is freed only when the Trash is
/// emptied). A run that removed no item (0 or less) leaves no record, whatever its byte
/// counts. Returns whether a record was written.
bool recordCleanHistory(HistoryStore& store, qint64 bytesFreed, qint64 itemsCleaned, const QStringList& categoryNames,
                        qint64 bytesTrashed = 0);

/// The newest cleaning runs of every cleaner, for the history panel: at most `limit`
/// rows, newest first, each with its texts ready to show, and the total freed by all
/// runs. Follows the store's inserts and deletes. GUI thread only.
class CleanerHistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    /// Whether the store holds any cleaning run (the panel shows nothing otherwise).
    Q_PROPERTY(bool hasRecords READ hasRecords NOTIFY recordsChanged)
    /// "累计释放 %1" with the sum of what really left the disk over all runs, followed by
    /// "，%1 在废纸篓" when runs moved anything to the Trash.
    Q_PROPERTY(QString totalText READ totalText NOTIFY recordsChanged)

public:
    /// BytesTextRole: what the run freed, or "%1 移到废纸篓" for a run that only moved
    /// things to the Trash; TrashedTextRole: "另有 %1 在废纸篓" when it freed some and
    /// moved some, else empty.
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        DateTextRole,
        CategoriesTextRole,
        ItemsTextRole,
        BytesTextRole,
        TrashedTextRole,
    };

    explicit CleanerHistoryModel(QObject* parent = nullptr);
    explicit CleanerHistoryModel(HistoryStore& store, QObject* parent = nullptr);

    int limit() const { return m_limit; }
    void setLimit(int limit);
    bool hasRecords() const { return !m_records.isEmpty(); }
    QString totalText() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Deletes the run shown in `row`.
    Q_INVOKABLE void remove(int row);

signals:
    void limitChanged();
    void recordsChanged();

private:
    void reload();

    QPointer<HistoryStore> m_store;
    QList<CleanRecord> m_records;
    int m_limit = 6;
};

}  // namespace ZelkorPro
