#pragma once

#include "HistoryRecords.hpp"
#include "HistoryStore.hpp"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <variant>
#include <vector>

namespace ZelkorPro {

/// One listed history entry: a run record or an older CPU record.
using BenchmarkHistoryItem = std::variant<BenchmarkRunRecord, BenchmarkRecord>;

/// The run records (in their order) then the older records (in theirs), sorted newest
/// first with equal times keeping that order, cut to the first 20.
std::vector<BenchmarkHistoryItem> historyItems(const QList<BenchmarkRunRecord>& runs,
                                               const QList<BenchmarkRecord>& legacy);
/// The date as "Mar 5, 3:07 PM" in the current locale, then " · " and the summary when
/// the summary is not empty.
QString historySubtitle(const QDateTime& date, const QString& summary);
/// The larger of an older record's single- and multi-core scores.
qint64 legacyBestScore(const BenchmarkRecord& record);

/// What the detail view of a run record shows: the result data of its kind (Part of the
/// result views) or, when the payload cannot be read, {"kind": "fallback", "message"}.
QVariantMap runDetailData(const BenchmarkRunRecord& record);
/// What the detail view of an older CPU record shows.
QVariantMap legacyDetailData(const BenchmarkRecord& record);

/// The history section's rows over a history store; reloads on every change of either
/// benchmark record type. GUI thread only.
class BenchmarkHistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { IconRole = Qt::UserRole + 1, ColorRole, TitleRole, SubtitleRole, TrailingRole, TrailingColorRole };

    explicit BenchmarkHistoryModel(HistoryStore& store, QObject* parent = nullptr);

    int count() const { return static_cast<int>(m_items.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<BenchmarkHistoryItem>& items() const { return m_items; }
    /// All run records, newest first (the module cards read the newest of each kind).
    const QList<BenchmarkRunRecord>& runs() const { return m_runs; }

    /// Deletes the record of `row` at once; the list then reloads.
    Q_INVOKABLE void remove(int row);

signals:
    void countChanged();
    void reloaded();

private:
    void reload();

    QPointer<HistoryStore> m_store;
    QList<BenchmarkRunRecord> m_runs;
    std::vector<BenchmarkHistoryItem> m_items;
};

}  // namespace ZelkorPro
