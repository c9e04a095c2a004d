#include "CleanHistory.hpp"

#include "StorageFormat.hpp"

#include <FullCleanerKit/FullCleanModel.hpp>

#include <QCoreApplication>
#include <QLocale>

#include <limits>

namespace ZelkorPro {

bool recordCleanHistory(HistoryStore& store, qint64 bytesFreed, qint64 itemsCleaned, const QStringList& categoryNames) {
    if (itemsCleaned <= 0) return false;
    CleanRecord record = CleanRecord::make(bytesFreed, itemsCleaned, categoryNames);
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

void CleanerHistoryModel::setLimit(int limit) {
    limit = std::max(0, limit);
    if (limit == m_limit) return;
    beginResetModel();
    m_limit = limit;
    endResetModel();
    emit limitChanged();
}

QString CleanerHistoryModel::totalText() const {
    qint64 total = 0;
    for (const auto& record : m_records) {
        // Real freed sizes cannot get near the limit; a corrupt row must not wrap.
        if (__builtin_add_overflow(total, record.bytesFreed, &total)) total = std::numeric_limits<qint64>::max();
    }
    return QCoreApplication::translate("CleanerHistoryPanel", "累计释放 %1")
        .arg(QString::fromStdString(FullCleanerKit::fileByteCount(total)));
}

int CleanerHistoryModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return std::min<int>(m_limit, static_cast<int>(m_records.size()));
}

QVariant CleanerHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const CleanRecord& record = m_records.at(index.row());
    switch (role) {
    case RowIdRole: return record.rowId;
    case DateTextRole: {
        const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(record.timestamp.toMSecsSinceEpoch()));
        return QString::fromStdString(shortDateTimeText(when, QLocale().name().toStdString()));
    }
    case CategoriesTextRole: {
        QStringList names;
        for (const QString& name : record.categoryNames)
            names << QCoreApplication::translate("FullCleanCategory", name.toUtf8().constData());
        return names.join(QStringLiteral(" \u00B7 "));
    }
    case ItemsTextRole: return QCoreApplication::translate("CleanerHistoryPanel", "%1 项").arg(record.itemsCleaned);
    case BytesTextRole: return QString::fromStdString(FullCleanerKit::fileByteCount(record.bytesFreed));
    default: return {};
    }
}

QHash<int, QByteArray> CleanerHistoryModel::roleNames() const {
    return {{RowIdRole, "rowId"},
            {DateTextRole, "dateText"},
            {CategoriesTextRole, "categoriesText"},
            {ItemsTextRole, "itemsText"},
            {BytesTextRole, "bytesText"}};
}

void CleanerHistoryModel::remove(int row) {
    if (!m_store || row < 0 || row >= rowCount()) return;
    m_store->remove(HistoryStore::Clean, m_records.at(row).rowId);
}

void CleanerHistoryModel::reload() {
    beginResetModel();
    m_records = m_store ? m_store->cleanRecords() : QList<CleanRecord>{};
    endResetModel();
    emit recordsChanged();
}

}  // namespace ZelkorPro
