/*
 * Turns a run's score and a leaderboard answer into rows of labelled bars that share one scale.
 * Changing the metric, version or processor count starts a load once the component is complete;
 * the other setters only announce a change, since they affect nothing but the display. A load runs
 * its query on a network worker and posts the outcome back through the gate, where the generation
 * number decides whether it still counts. The row getters compute their values afresh from the
 * stored state at each read.
 */
#include "LeaderboardComparisonModel.hpp"

#include "WorkThreads.hpp"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <mutex>

namespace ZelkorPro {

namespace {

QString uiText(const char* text) { return QCoreApplication::translate("BenchmarkView", text); }

// Guards testQuery, which tests may set while a model is being constructed on another thread.
std::mutex& queryMutex() {
    static std::mutex mutex;
    return mutex;
}

LeaderboardComparisonModel::Query& testQuery() {
    static LeaderboardComparisonModel::Query query;
    return query;
}

QVariantMap rowData(const ComparisonRow& row) {
    return {{"label", row.label},
            {"value", row.value},
            {"fraction", row.fraction},
            {"highlighted", row.highlighted},
            {"dimmed", row.dimmed}};
}

QString grouped(qint64 value) { return QLocale().toString(static_cast<qlonglong>(value)); }

}  // namespace

// All bars are measured against this value, so the longest one has the fraction 1. With medians
// 9800 and 14500, no own entry and a score of 8614, the scale is 14500 and the score's bar about
// 0.59.
double comparisonScale(qint64 myScore, const std::optional<ZelkorAPI::LeaderboardEntry>& mine,
                       const std::vector<ZelkorAPI::LeaderboardEntry>& entries) {
    qint64 m1 = 1;
    // max_element returns the end iterator for an empty list, which must not be dereferenced.
    if (!entries.empty()) {
        m1 = std::max_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                 return a.median < b.median;
             })->median;
    }
    const qint64 m2 = mine ? mine->median : 1;
    const qint64 largest = std::max({m1, m2, myScore});
    return largest < 2 ? 1.0 : static_cast<double>(largest);
}

double comparisonFraction(qint64 value, double scale) {
    if (value < 1 || scale < 1) return 0;
    // The floor keeps a small score visible: 100 on a scale of 14500 would be 0.007 and is drawn
    // as 0.02.
    return std::max(static_cast<double>(value) / scale, 0.02);
}

QString entryLabel(const ZelkorAPI::LeaderboardEntry& entry) {
    return QString::fromStdString(
        DeviceIdentity::displayName(entry.device_name, entry.model, entry.chip, entry.cpu_cores, entry.gpu_cores));
}

void LeaderboardComparisonModel::setQueryForTesting(Query query) {
    std::lock_guard lock(queryMutex());
    testQuery() = std::move(query);
}

LeaderboardComparisonModel::LeaderboardComparisonModel(QObject* parent)
    : QObject(parent), m_gate(GuiGate::make(this)) {
    std::lock_guard lock(queryMutex());
    // The query is copied here, so a later setQueryForTesting does not reach a model that already
    // exists.
    m_query = testQuery();
    if (!m_query) {
        m_query = [](const std::string& version, ZelkorAPI::SortMetric metric, int limit, const DeviceIdentity& device) {
            // The configuration is a default argument, so it is read anew for each request, on the
            // worker thread.
            return ZelkorAPI::leaderboard(version, metric, limit, device);
        };
    }
}

// The gate must close before the members go, because queued jobs share it and may outlive the
// model.
LeaderboardComparisonModel::~LeaderboardComparisonModel() { m_gate->close(); }

void LeaderboardComparisonModel::setMetric(const QString& metric) {
    if (metric == m_metric) return;
    m_metric = metric;
    emit keyChanged();
    keyUpdated();
}

void LeaderboardComparisonModel::setBenchmarkVersion(const QString& version) {
    if (version == m_version) return;
    m_version = version;
    emit keyChanged();
    keyUpdated();
}

void LeaderboardComparisonModel::setMyScore(qint64 score) {
    if (score == m_myScore) return;
    m_myScore = score;
    emit changed();
}

// The count is part of the query and also of this run's label, hence both signals.
void LeaderboardComparisonModel::setRunProcessors(int processors) {
    if (processors == m_runProcessors) return;
    m_runProcessors = processors;
    emit keyChanged();
    emit changed();
    keyUpdated();
}

void LeaderboardComparisonModel::setRunLimit(const QString& limit) {
    if (limit == m_runLimit) return;
    m_runLimit = limit;
    emit changed();
}

void LeaderboardComparisonModel::setRunMachine(const QString& machine) {
    if (machine == m_runMachine) return;
    m_runMachine = machine;
    emit changed();
}

DeviceIdentity LeaderboardComparisonModel::runDevice() const {
    DeviceIdentity device = DeviceIdentity::current();
    if (m_runProcessors > 0) device.cpuCores = m_runProcessors;
    return device;
}

void LeaderboardComparisonModel::componentComplete() {
    m_complete = true;
    load();
}

void LeaderboardComparisonModel::keyUpdated() {
    // Properties set while QML is still building the component do not each start a load;
    // componentComplete starts one for all of them.
    if (m_complete) load();
}

void LeaderboardComparisonModel::load() {
    // Raised before the metric is checked, so that even a load failing at once makes the answers
    // still under way outdated.
    const std::uint64_t generation = ++m_generation;
    // The previous entries stay until the outcome arrives. Their rows are hidden meanwhile, but
    // their medians still count in the scale of this run's bar.
    m_loadState = Loading;
    emit changed();
    const auto metric = ZelkorAPI::sortMetricFrom(m_metric.toStdString());
    if (!metric) {
        m_mine.reset();
        m_entries.clear();
        m_loadState = Failed;
        emit changed();
        emit loadFinished();
        return;
    }
    // Everything the job needs is copied on the GUI thread; the worker never touches the model
    // itself.
    WorkThreads::network().post([gate = m_gate, query = m_query, version = m_version.toStdString(), metric = *metric,
                                 generation, device = runDevice()] {
        // A model destroyed while the job was waiting costs no request.
        if (!gate->isOpen()) return;
        auto outcome = query(version, metric, 30, device);
        gate->post([outcome = std::move(outcome), generation](LeaderboardComparisonModel& model) mutable {
            // A load replaced by a newer one ends without touching the card.
            if (generation != model.m_generation) return;
            if (auto* board = std::get_if<ZelkorAPI::Leaderboard>(&outcome)) {
                model.m_mine = std::move(board->mine);
                model.m_entries = std::move(board->others);
                model.m_loadState = Loaded;
            } else {
                model.m_mine.reset();
                model.m_entries.clear();
                model.m_loadState = Failed;
            }
            emit model.changed();
            emit model.loadFinished();
        });
    });
}

double LeaderboardComparisonModel::scale() const { return comparisonScale(m_myScore, m_mine, m_entries); }

QVariantMap LeaderboardComparisonModel::thisRow() const {
    // Named as its record names the machine it ran on, not as the machine showing it.
    DeviceIdentity device = runDevice();
    if (!m_runMachine.isEmpty()) device.name = m_runMachine.toStdString();
    QString label = QStringLiteral("This Run · ") + QString::fromStdString(device.displayName());
    if (!m_runLimit.isEmpty()) label += QStringLiteral(" · ") + m_runLimit;
    return rowData({label, grouped(m_myScore), comparisonFraction(m_myScore, scale()), true, false});
}

QVariantMap LeaderboardComparisonModel::mineRow() const {
    // A loaded answer may still lack an own entry; the map is empty then too.
    if (m_loadState != Loaded || !m_mine) return {};
    return rowData({entryLabel(*m_mine), grouped(m_mine->median), comparisonFraction(m_mine->median, scale()), true,
                    false});
}

QString LeaderboardComparisonModel::mineSubtitle() const {
    if (m_loadState != Loaded || !m_mine) return {};
    // The count goes in first: being a number, it cannot bring in a place marker that the second
    // arg would replace.
    return uiText("Median of %1 · v%2").arg(m_mine->count).arg(m_version);
}

QVariantList LeaderboardComparisonModel::otherRows() const {
    QVariantList rows;
    if (m_loadState != Loaded) return rows;
    // Taken once for all rows, as each call searches every entry for the largest median.
    const double s = scale();
    for (const auto& entry : m_entries) {
        rows.append(rowData({entryLabel(entry), grouped(entry.median), comparisonFraction(entry.median, s), false, true}));
    }
    return rows;
}

QString LeaderboardComparisonModel::othersSubtitle() const { return uiText("Median · v%1").arg(m_version); }

}  // namespace ZelkorPro
