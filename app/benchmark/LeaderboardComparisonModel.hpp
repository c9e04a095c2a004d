#pragma once

#include "GuiGate.hpp"
#include "ZelkorAPI.hpp"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace ZelkorPro {

/// One bar of the comparison card.
struct ComparisonRow {
    QString label;
    QString value;
    double fraction = 0;
    bool highlighted = false;
    bool dimmed = false;
};

/// The scale of the card: the largest of the entries' medians (1 without entries), the
/// own configuration's median (1 without one) and the score; 1 when that is below 2.
double comparisonScale(qint64 myScore, const std::optional<ZelkorAPI::LeaderboardEntry>& mine,
                       const std::vector<ZelkorAPI::LeaderboardEntry>& entries);
/// 0 below 1 (or for a scale below 1), else the larger of value / scale and 0.02.
double comparisonFraction(qint64 value, double scale);
/// The label of an entry's row: its device name, model, chip and core counts.
QString entryLabel(const ZelkorAPI::LeaderboardEntry& entry);

/// The community comparison card: this run's score beside the medians the benchmark
/// server holds for this machine's configuration and for other devices. It loads when
/// the card is complete and again whenever its metric or version changes; the latest
/// load wins. GUI thread only.
class LeaderboardComparisonModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString metric READ metric WRITE setMetric NOTIFY keyChanged)
    Q_PROPERTY(QString benchmarkVersion READ benchmarkVersion WRITE setBenchmarkVersion NOTIFY keyChanged)
    Q_PROPERTY(qint64 myScore READ myScore WRITE setMyScore NOTIFY changed)
    /// The processors the run could use, from its record (0: not known, the machine's).
    /// Its configuration is asked for with that count, so that a run held to four of
    /// fifteen processors is set beside four-processor results.
    Q_PROPERTY(int runProcessors READ runProcessors WRITE setRunProcessors NOTIFY keyChanged)
    /// What held the run below the machine ("4 of 15 processors"), shown on its row.
    Q_PROPERTY(QString runLimit READ runLimit WRITE setRunLimit NOTIFY changed)
    /// The name of the machine the run was made on, from its record; empty when the
    /// record does not say (this machine's identity stands for it then).
    Q_PROPERTY(QString runMachine READ runMachine WRITE setRunMachine NOTIFY changed)
    /// 0 loading, 1 loaded, 2 failed.
    Q_PROPERTY(int loadState READ loadState NOTIFY changed)
    Q_PROPERTY(QVariantMap thisRow READ thisRow NOTIFY changed)
    Q_PROPERTY(QVariantMap mineRow READ mineRow NOTIFY changed)
    Q_PROPERTY(QString mineSubtitle READ mineSubtitle NOTIFY changed)
    Q_PROPERTY(QVariantList otherRows READ otherRows NOTIFY changed)
    Q_PROPERTY(QString othersSubtitle READ othersSubtitle NOTIFY changed)

public:
    enum LoadState { Loading, Loaded, Failed };

    using Query = std::function<std::variant<ZelkorAPI::Leaderboard, ZelkorAPI::Error>(
        const std::string& version, ZelkorAPI::SortMetric metric, int limit, const DeviceIdentity& device)>;

    explicit LeaderboardComparisonModel(QObject* parent = nullptr);
    ~LeaderboardComparisonModel() override;

    /// Replaces the network query for every card made afterwards (tests); empty restores it.
    static void setQueryForTesting(Query query);

    QString metric() const { return m_metric; }
    void setMetric(const QString& metric);
    QString benchmarkVersion() const { return m_version; }
    void setBenchmarkVersion(const QString& version);
    qint64 myScore() const { return m_myScore; }
    void setMyScore(qint64 score);
    int runProcessors() const { return m_runProcessors; }
    void setRunProcessors(int processors);
    QString runLimit() const { return m_runLimit; }
    void setRunLimit(const QString& limit);
    QString runMachine() const { return m_runMachine; }
    void setRunMachine(const QString& machine);
    /// This machine's identity with the run's processor count in place of its own.
    DeviceIdentity runDevice() const;
    int loadState() const { return m_loadState; }
    QVariantMap thisRow() const;
    QVariantMap mineRow() const;
    QString mineSubtitle() const;
    QVariantList otherRows() const;
    QString othersSubtitle() const;

    void classBegin() override {}
    void componentComplete() override;

    /// Starts a load now (the card came into view).
    Q_INVOKABLE void load();

signals:
    void keyChanged();
    void changed();
    void loadFinished();

private:
    void keyUpdated();
    double scale() const;

    GuiGatePtr m_gate;
    Query m_query;
    QString m_metric;
    QString m_version;
    qint64 m_myScore = 0;
    int m_runProcessors = 0;
    QString m_runLimit;
    QString m_runMachine;
    bool m_complete = false;
    std::uint64_t m_generation = 0;
    int m_loadState = Loading;
    std::optional<ZelkorAPI::LeaderboardEntry> m_mine;
    std::vector<ZelkorAPI::LeaderboardEntry> m_entries;
};

}  // namespace ZelkorPro
