/*
 * Turns finished cleaning runs into stored records and presents them as a list.
 * recordCleanHistory() drops or clamps a run before handing it to the store; the store's
 * recordsChanged signal then makes CleanerHistoryModel fetch a full copy of the clean records.
 * Rows and texts are served from that copy: the limit caps the rows, while the total sums the
 * whole copy.
 */
#include "CleanHistory.hpp"

#include "InterfaceFormat.hpp"

#include <FullCleanerKit/FullCleanModel.hpp>

#include <QCoreApplication>
#include <QLocale>

#include <limits>

namespace ZelkorPro {

bool recordCleanHistory(HistoryStore& store, qint64 bytesFreed, qint64 itemsCleaned, const QStringList& categoryNames,
                        qint64 bytesTrashed) {
    if (itemsCleaned <= 0) return false;
    CleanRecord record =
        CleanRecord::make(std::max<qint64>(0, bytesFreed), itemsCleaned, categoryNames, std::max<qint64>(0, bytesTrashed));
    // True means the store accepted the record; its writer thread may still have to write it.
    return store.insert(record);
}

CleanerHistoryModel::CleanerHistoryModel(QObject* parent) : CleanerHistoryModel(HistoryStore::shared(), parent) {}

CleanerHistoryModel::CleanerHistoryModel(HistoryStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(&store) {
    connect(&store, &HistoryStore::recordsChanged, this, [this](HistoryStore::RecordType type) {
        if (type == HistoryStore::Clean) reload();
    });
    reload();
}

// A negative limit counts as 0 and shows no rows. No store read is needed, since m_records already
// holds the runs beyond the limit.
void CleanerHistoryModel::setLimit(int limit) {
    limit = std::max(0, limit);
    if (limit == m_limit) return;
    beginResetModel();
    m_limit = limit;
    endResetModel();
    emit limitChanged();
}

QString CleanerHistoryModel::totalText() const {
    qint64 freed = 0, trashed = 0;
    for (const auto& record : m_records) {
        // Real freed sizes cannot get near the limit; a corrupt row must not wrap.
        if (__builtin_add_overflow(freed, record.bytesFreed, &freed)) freed = std::numeric_limits<qint64>::max();
        if (__builtin_add_overflow(trashed, record.bytesTrashed, &trashed)) trashed = std::numeric_limits<qint64>::max();
    }
    QString text = QCoreApplication::translate("CleanerHistoryPanel", "累计释放 %1")
                       .arg(QString::fromStdString(FullCleanerKit::fileByteCount(freed)));
    if (trashed > 0)
        text += QCoreApplication::translate("CleanerHistoryPanel", "，%1 在废纸篓")
                    .arg(QString::fromStdString(FullCleanerKit::fileByteCount(trashed)));
    return text;
}

int CleanerHistoryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // With the default limit of 6, 20 records give 6 rows and 4 records give 4.
    return std::min<int>(m_limit, static_cast<int>(m_records.size()));
}

QVariant CleanerHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CleanRecord& record = m_records.at(index.row());
    switch (role) {
    case RowIdRole: return record.rowId;
    case DateTextRole: {
        const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(record.timestamp.toMSecsSinceEpoch()));
        return QString::fromStdString(shortDateTimeText(when, interfaceLocaleName()));
    }
    case CategoriesTextRole: {
        QStringList names;
        // Names are stored untranslated and looked up here, so old runs follow the current
        // language; a name without a translation appears as stored.
        for (const QString& name : record.categoryNames)
            names << QCoreApplication::translate("FullCleanCategory", name.toUtf8().constData());
        return names.join(QStringLiteral(" \u00B7 "));
    }
    case ItemsTextRole: {
        const int items = static_cast<int>(record.itemsCleaned);
        return QCoreApplication::translate("CleanerHistoryPanel", "%n 项", nullptr, items);
    }
    case BytesTextRole:
        // Freed 0 and trashed 500 gives the Trash wording here and an empty TrashedTextRole. Freed
        // 300 and trashed 500 gives the plain 300 here and the 500 in TrashedTextRole.
        if (record.bytesFreed <= 0 && record.bytesTrashed > 0)
            return QCoreApplication::translate("CleanerHistoryPanel", "%1 移到废纸篓")
                .arg(QString::fromStdString(FullCleanerKit::fileByteCount(record.bytesTrashed)));
        return QString::fromStdString(FullCleanerKit::fileByteCount(record.bytesFreed));
    case TrashedTextRole:
        if (record.bytesFreed <= 0 || record.bytesTrashed <= 0) return QString();
        return QCoreApplication::translate("CleanerHistoryPanel", "另有 %1 在废纸篓")
            .arg(QString::fromStdString(FullCleanerKit::fileByteCount(record.bytesTrashed)));
    default: return {};
    }
}

QHash<int, QByteArray> CleanerHistoryModel::roleNames() const {
    return {{RowIdRole, "rowId"},
            {DateTextRole, "dateText"},
            {CategoriesTextRole, "categoriesText"},
            {ItemsTextRole, "itemsText"},
            {BytesTextRole, "bytesText"},
            {TrashedTextRole, "trashedText"}};
}

void CleanerHistoryModel::remove(int row) {
    if (!m_store || row < 0 || row >= rowCount()) return;
    // The store emits recordsChanged before its remove() returns, and reload() then replaces
    // m_records. The row id is passed by value, so it survives that.
    m_store->remove(HistoryStore::Clean, m_records.at(row).rowId);
}

// Fetches the records between the reset calls, so views drop their old indexes. The fetch can
// block while queued clean inserts are written.
void CleanerHistoryModel::reload() {
    beginResetModel();
    m_records = m_store ? m_store->cleanRecords() : QList<CleanRecord>{};
    endResetModel();
    emit recordsChanged();
}

}  // namespace ZelkorPro
