/*
 * Merges run records and older CPU records into one list for the history section and builds the
 * maps that the detail view shows for each. A reload fills two things: the complete run list and
 * the merged, cut item list from which the rows are read. Rows are never edited in place: remove
 * only asks the store, whose recordsChanged signal leads back to reload. Scores and dates are
 * formatted by the presenter's helpers, so they read the same here as in the result views.
 */
#include "BenchmarkHistoryModel.hpp"

#include "BenchmarkPresenter.hpp"
#include "BenchmarkRunRecords.hpp"

#include <QCoreApplication>

#include <algorithm>

namespace ZelkorPro {

namespace {

// The context is fixed, so a text kept as a plain literal must be marked for "BenchmarkView" as
// well or its translation is not found.
QString uiText(const char* text) { return QCoreApplication::translate("BenchmarkView", text); }

// Holds pointers to string literals, so it can be copied freely. The title is the untranslated
// source text; data() translates it when a row is read.
struct KindLook {
    const char* icon;
    const char* color;
    const char* title;
};

// A kind that benchmarkTypeFromKind does not know gets the CPU look, so such a record still has an
// icon and a title.
KindLook lookOf(const QString& kind) {
    switch (benchmarkTypeFromKind(kind).value_or(BenchmarkType::cpu)) {
    case BenchmarkType::cpu: return {"cpu", "blue", QT_TRANSLATE_NOOP("BenchmarkView", "CPU")};
    case BenchmarkType::gpu: return {"cube.transparent", "orange", QT_TRANSLATE_NOOP("BenchmarkView", "GPU")};
    case BenchmarkType::disk: return {"internaldrive", "teal", QT_TRANSLATE_NOOP("BenchmarkView", "Disk")};
    case BenchmarkType::ai: return {"brain", "purple", QT_TRANSLATE_NOOP("BenchmarkView", "AI")};
    }
    // Only a value outside the four enumerators gets here; the function needs a return on that
    // path.
    return {"cpu", "blue", "CPU"};
}

// One generic lambda serves both alternatives, which works as long as each record type has a
// member named timestamp.
QDateTime timeOf(const BenchmarkHistoryItem& item) {
    return std::visit([](const auto& record) { return record.timestamp; }, item);
}

// Bars are drawn relative to the largest value: 1000, 500 and 10 give the fractions 1.0, 0.5 and
// 0.02, the last raised from 0.01 so that it stays visible.
QVariantList legacyBars(const std::vector<std::pair<QString, qint64>>& rows) {
    qint64 largest = 0;
    for (const auto& [label, value] : rows) largest = std::max(largest, value);
    // The lower bound keeps the division defined when each value is 0 or negative.
    const double scale = largest < 2 ? 1.0 : static_cast<double>(largest);
    QVariantList bars;
    for (const auto& [label, value] : rows) {
        // A part without a score gets no bar here, whereas the presenter's categoryBars keeps it
        // with fraction 0.
        if (value <= 0) continue;
        bars.append(QVariantMap{{"label", label},
                                {"value", QString::number(value)},
                                {"fraction", std::max(static_cast<double>(value) / scale, 0.02)}});
    }
    return bars;
}

}  // namespace

std::vector<BenchmarkHistoryItem> historyItems(const QList<BenchmarkRunRecord>& runs,
                                               const QList<BenchmarkRecord>& legacy) {
    std::vector<BenchmarkHistoryItem> items;
    items.reserve(static_cast<std::size_t>(runs.size() + legacy.size()));
    for (const auto& run : runs) items.emplace_back(run);
    for (const auto& old : legacy) items.emplace_back(old);
    // Both lists were appended whole, runs first, and the stable sort keeps that order among equal
    // times; a plain sort could swap such rows from one reload to the next.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return timeOf(a) > timeOf(b); });
    // The cut follows the sort, so the oldest fall away: 15 runs and 10 older records lose their 5
    // oldest entries. The size check matters, because resize would fill a shorter list up with
    // blank records.
    if (items.size() > 20) items.resize(20);
    return items;
}

QString historySubtitle(const QDateTime& date, const QString& summary) {
    const QString when = benchmarkDateText(date);
    return summary.isEmpty() ? when : when + QStringLiteral(" · ") + summary;
}

qint64 legacyBestScore(const BenchmarkRecord& record) {
    return std::max(record.singleCoreScore, record.multiCoreScore);
}

QVariantMap runDetailData(const BenchmarkRunRecord& record) {
    if (const auto payload = readRunPayload(record.kind, record.payload)) return resultDataOf(*payload);
    // Two cases lead here. An empty payload means that no details were stored, so the score is all
    // that can be told; a payload that is present but unreadable gets the message about an older
    // version.
    const QString message =
        record.payload.isEmpty()
            ? QStringLiteral("Details for this run could not be saved. Score: ") + benchmarkScoreText(record.score)
            : uiText("This result was saved by an older version and can't be opened.");
    return {{"kind", QStringLiteral("fallback")}, {"title", uiText("Result")}, {"message", message}};
}

// The older format has no payload to decode, so its view is assembled straight from the record's
// fields. A best score below 1 sets heroInvalid, the same bound at which benchmarkScoreText writes
// Invalid.
QVariantMap legacyDetailData(const BenchmarkRecord& record) {
    const qint64 best = legacyBestScore(record);
    return {{"kind", QStringLiteral("legacy")},
            {"title", uiText("CPU Result")},
            {"heroValue", benchmarkScoreText(best)},
            {"heroInvalid", best < 1},
            {"caption", QStringLiteral("Single: %1 · Multi: %2").arg(record.singleCoreScore).arg(record.multiCoreScore)},
            {"single", legacyBars({{uiText("Integer"), record.singleInteger},
                                   {uiText("Floating point"), record.singleFloat},
                                   {uiText("Memory"), record.singleMemory},
                                   {uiText("System Library"), record.singleSystemLibrary}})},
            {"multi", legacyBars({{uiText("Integer"), record.multiInteger},
                                  {uiText("Floating point"), record.multiFloat},
                                  {uiText("Memory"), record.multiMemory},
                                  {uiText("System Library"), record.multiSystemLibrary}})}};
}

BenchmarkHistoryModel::BenchmarkHistoryModel(HistoryStore& store, QObject* parent)
    : QAbstractListModel(parent), m_store(&store) {
    // The store also holds other record types, and their changes must not reset this list. Passing
    // this as the context drops the connection when the model is destroyed.
    connect(&store, &HistoryStore::recordsChanged, this, [this](HistoryStore::RecordType type) {
        if (type == HistoryStore::Benchmark || type == HistoryStore::BenchmarkRun) reload();
    });
    reload();
}

void BenchmarkHistoryModel::reload() {
    // Taken before the reset, since m_items is replaced below and the old number would be lost.
    const int before = count();
    beginResetModel();
    // Both lists change between beginResetModel and endResetModel, so no view reads a
    // half-replaced state. If the store is gone they become empty. The runs are kept uncut here,
    // unlike the items.
    m_runs = m_store ? m_store->benchmarkRunRecords() : QList<BenchmarkRunRecord>();
    m_items = historyItems(m_runs, m_store ? m_store->benchmarkRecords() : QList<BenchmarkRecord>());
    endResetModel();
    // With 20 rows listed, a new record pushes out the oldest and the count stays 20, so
    // countChanged stays silent. Listeners that need the content rely on reloaded, which is
    // emitted each time.
    if (count() != before) emit countChanged();
    emit reloaded();
}

int BenchmarkHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant BenchmarkHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const BenchmarkHistoryItem& item = m_items[static_cast<std::size_t>(index.row())];
    if (const auto* run = std::get_if<BenchmarkRunRecord>(&item)) {
        const KindLook look = lookOf(run->kind);
        switch (role) {
        case IconRole: return QString::fromLatin1(look.icon);
        case ColorRole: return QString::fromLatin1(look.color);
        case TitleRole: return uiText(look.title);
        case SubtitleRole: return historySubtitle(run->timestamp, run->summary);
        case TrailingRole: return benchmarkScoreText(run->score);
        // The colour turns red at the same bound at which the score text becomes Invalid.
        case TrailingColorRole: return run->score >= 1 ? QString::fromLatin1(look.color) : QStringLiteral("red");
        default: return {};
        }
    }
    // The variant has two alternatives and the other one has returned above, so this get cannot
    // throw.
    const auto& old = std::get<BenchmarkRecord>(item);
    switch (role) {
    case IconRole: return QStringLiteral("cpu");
    case ColorRole: return QStringLiteral("blue");
    case TitleRole: return uiText("CPU");
    // The subtitle of an older record is put together from its two scores, where a run record
    // brings its stored summary.
    case SubtitleRole: return historySubtitle(old.timestamp, cpuRunSummary(old.singleCoreScore, old.multiCoreScore));
    case TrailingRole: return benchmarkScoreText(old.multiCoreScore);
    case TrailingColorRole: return old.multiCoreScore >= 1 ? QStringLiteral("blue") : QStringLiteral("red");
    default: return {};
    }
}

QHash<int, QByteArray> BenchmarkHistoryModel::roleNames() const {
    return {{IconRole, "icon"},         {ColorRole, "kindColor"},      {TitleRole, "title"},
            {SubtitleRole, "subtitle"}, {TrailingRole, "trailing"}, {TrailingColorRole, "trailingColor"}};
}

void BenchmarkHistoryModel::remove(int row) {
    // The row comes from QML as a plain int, so negative and outdated numbers are possible and are
    // ignored.
    if (!m_store || row < 0 || row >= count()) return;
    // A copy, not a reference: the store's change signal can run reload during the call and
    // replace m_items while the record is still in use.
    const BenchmarkHistoryItem item = m_items[static_cast<std::size_t>(row)];
    if (const auto* run = std::get_if<BenchmarkRunRecord>(&item)) {
        m_store->remove(HistoryStore::BenchmarkRun, run->rowId);
    } else {
        m_store->remove(HistoryStore::Benchmark, std::get<BenchmarkRecord>(item).rowId);
    }
}

}  // namespace ZelkorPro
