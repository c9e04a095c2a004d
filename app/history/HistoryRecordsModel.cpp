/*
 * Shows one record type of the history store as a flat list model. reload() copies the store's
 * records of the current type into a variant of lists, and that variant's active list then
 * decides, through std::visit, which field() overload answers a role. Changing the type or a store
 * signal for that type leads back to reload(). Deleting goes through the store, whose signal
 * refreshes the list.
 */
#include "HistoryRecordsModel.hpp"

namespace ZelkorPro {

namespace {

// Answers the roles that every record type shares. The field() overloads end here, so a role that
// belongs to another type falls through to an invalid QVariant.
QVariant common(qint64 rowId, const QUuid& id, const QDateTime& timestamp, int role) {
    switch (role) {
    case HistoryRecordsModel::RowIdRole: return rowId;
    case HistoryRecordsModel::RecordIdRole: return id.toString(QUuid::WithoutBraces);
    case HistoryRecordsModel::TimestampRole: return timestamp;
    default: return {};
    }
}

QVariant field(const SpeedtestRecord& r, int role) {
    switch (role) {
    case HistoryRecordsModel::LatencyMsRole: return r.latencyMs;
    case HistoryRecordsModel::DownloadBpsRole: return r.downloadBps;
    // The raw stored number, so a run without an upload shows SpeedtestRecord::noUpload (-1) and
    // views must test for it.
    case HistoryRecordsModel::UploadBpsRole: return r.uploadBps;
    default: return common(r.rowId, r.id, r.timestamp, role);
    }
}

QVariant field(const CleanRecord& r, int role) {
    switch (role) {
    case HistoryRecordsModel::BytesFreedRole: return r.bytesFreed;
    case HistoryRecordsModel::ItemsCleanedRole: return r.itemsCleaned;
    // The names as stored, untranslated, unlike the joined text of CleanerHistoryModel.
    case HistoryRecordsModel::CategoryNamesRole: return r.categoryNames;
    default: return common(r.rowId, r.id, r.timestamp, role);
    }
}

QVariant field(const BenchmarkRunRecord& r, int role) {
    switch (role) {
    case HistoryRecordsModel::KindRole: return r.kind;
    case HistoryRecordsModel::ScoreRole: return r.score;
    case HistoryRecordsModel::SummaryRole: return r.summary;
    case HistoryRecordsModel::BenchmarkVersionRole: return r.benchmarkVersion;
    case HistoryRecordsModel::PayloadRole: return r.payload;
    default: return common(r.rowId, r.id, r.timestamp, role);
    }
}

QVariant field(const BenchmarkRecord& r, int role) {
    switch (role) {
    case HistoryRecordsModel::SingleCoreScoreRole: return r.singleCoreScore;
    case HistoryRecordsModel::MultiCoreScoreRole: return r.multiCoreScore;
    case HistoryRecordsModel::SingleIntegerRole: return r.singleInteger;
    case HistoryRecordsModel::SingleFloatRole: return r.singleFloat;
    case HistoryRecordsModel::SingleMemoryRole: return r.singleMemory;
    case HistoryRecordsModel::SingleSystemLibraryRole: return r.singleSystemLibrary;
    case HistoryRecordsModel::MultiIntegerRole: return r.multiInteger;
    case HistoryRecordsModel::MultiFloatRole: return r.multiFloat;
    case HistoryRecordsModel::MultiMemoryRole: return r.multiMemory;
    case HistoryRecordsModel::MultiSystemLibraryRole: return r.multiSystemLibrary;
    default: return common(r.rowId, r.id, r.timestamp, role);
    }
}

QVariant field(const PowerEventRecord& r, int role) {
    switch (role) {
    case HistoryRecordsModel::EventTypeRole: return r.eventType;
    // SummaryRole serves benchmark runs as well; the overload picked by the record type keeps the
    // two apart.
    case HistoryRecordsModel::SummaryRole: return r.summary;
    case HistoryRecordsModel::DetailRole: return r.detail;
    default: return common(r.rowId, r.id, r.timestamp, role);
    }
}

}  // namespace

HistoryRecordsModel::HistoryRecordsModel(QObject* parent)
    : HistoryRecordsModel(HistoryStore::shared(), HistoryStore::Speedtest, parent) {}

HistoryRecordsModel::HistoryRecordsModel(HistoryStore& store, HistoryStore::RecordType type, QObject* parent)
    : QAbstractListModel(parent), m_store(&store), m_type(type) {
    // m_type is compared when the signal arrives, so a later setRecordType() needs no new
    // connection.
    connect(&store, &HistoryStore::recordsChanged, this, [this](HistoryStore::RecordType changed) {
        if (changed == m_type) reload();
    });
    reload();
}

// recordTypeChanged goes out before the reload, so its listeners still find the previous type's
// rows.
void HistoryRecordsModel::setRecordType(HistoryStore::RecordType type) {
    if (type == m_type) return;
    m_type = type;
    emit recordTypeChanged();
    reload();
}

void HistoryRecordsModel::reload() {
    // Taken before the reset to tell whether the count moved. Going from 3 speed tests to 3 clean
    // runs resets the rows but emits no countChanged.
    const int before = rowCount();
    beginResetModel();
    if (!m_store) {
        // With the store gone, an empty list of any record type would do; it makes rowCount() 0.
        m_rows = QList<SpeedtestRecord>{};
    } else {
        // Each assignment also switches the variant to that record type, which is what data() and
        // rowIdAt() go by. A new record type needs a case here, an alternative in Rows and a
        // field() overload.
        switch (m_type) {
        case HistoryStore::Speedtest: m_rows = m_store->speedtestRecords(); break;
        case HistoryStore::Benchmark: m_rows = m_store->benchmarkRecords(); break;
        case HistoryStore::BenchmarkRun: m_rows = m_store->benchmarkRunRecords(); break;
        case HistoryStore::Clean: m_rows = m_store->cleanRecords(); break;
        case HistoryStore::PowerEvent: m_rows = m_store->powerEventRecords(); break;
        }
    }
    endResetModel();
    if (rowCount() != before) emit countChanged();
}

int HistoryRecordsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return std::visit([](const auto& rows) { return static_cast<int>(rows.size()); }, m_rows);
}

QVariant HistoryRecordsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    // The element type of the active list selects the field() overload at compile time, so no
    // switch on m_type is needed.
    return std::visit([&](const auto& rows) { return field(rows.at(index.row()), role); }, m_rows);
}

// Lists the roles of every record type, whatever type is current, so a type switch leaves the
// names unchanged.
QHash<int, QByteArray> HistoryRecordsModel::roleNames() const {
    return {
        {RowIdRole, "rowId"},
        {RecordIdRole, "recordId"},
        {TimestampRole, "timestamp"},
        {LatencyMsRole, "latencyMs"},
        {DownloadBpsRole, "downloadBps"},
        {UploadBpsRole, "uploadBps"},
        {BytesFreedRole, "bytesFreed"},
        {ItemsCleanedRole, "itemsCleaned"},
        {CategoryNamesRole, "categoryNames"},
        {KindRole, "kind"},
        {ScoreRole, "score"},
        {SummaryRole, "summary"},
        {BenchmarkVersionRole, "benchmarkVersion"},
        {PayloadRole, "payload"},
        {SingleCoreScoreRole, "singleCoreScore"},
        {MultiCoreScoreRole, "multiCoreScore"},
        {SingleIntegerRole, "singleInteger"},
        {SingleFloatRole, "singleFloat"},
        {SingleMemoryRole, "singleMemory"},
        {SingleSystemLibraryRole, "singleSystemLibrary"},
        {MultiIntegerRole, "multiInteger"},
        {MultiFloatRole, "multiFloat"},
        {MultiMemoryRole, "multiMemory"},
        {MultiSystemLibraryRole, "multiSystemLibrary"},
        {EventTypeRole, "eventType"},
        {DetailRole, "detail"},
    };
}

// Returns 0 for a row out of range, which remove() takes as nothing to delete; 0 is also the id of
// a record not yet inserted.
qint64 HistoryRecordsModel::rowIdAt(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    return std::visit([row](const auto& rows) { return rows.at(row).rowId; }, m_rows);
}

bool HistoryRecordsModel::remove(int row) {
    const qint64 rowId = rowIdAt(row);
    if (!m_store || rowId == 0) return false;
    // The store signals the change before this returns, so the list has normally reloaded by then
    // and row numbers held by the caller may be stale. True means the delete was accepted or was
    // already under way.
    return m_store->remove(m_type, rowId);
}

}  // namespace ZelkorPro
