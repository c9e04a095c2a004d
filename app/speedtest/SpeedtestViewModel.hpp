#pragma once

#include "GoButtonState.hpp"
#include "SpeedtestScreenLogic.hpp"

#include "NetworkTestKit/Speedtest.hpp"

#include <QAbstractListModel>
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ZelkorPro {

class GuiGate;
class HistoryRecordsModel;
class HistoryStore;
class KeepAwakeManager;
class ReviewPromptManager;
class SpeedtestViewModel;

/// The server picker's rows: every catalogue server, grouped by region in the picker's
/// region order, each region ordered by measured latency. Rebuilt whenever a latency
/// arrives or the runner's server changes. GUI thread only.
class ServerPickerRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { RegionRole = Qt::UserRole + 1, NameRole, LocationRole, HasUploadRole, IsCurrentRole,
                PingStateRole, LatencyTextRole, LatencyToneRole, QualityRole };
    /// PingStateRole: 0 not measured, 1 reachable, 2 not reachable.

    explicit ServerPickerRows(SpeedtestViewModel& screen);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void rebuild();
    const std::vector<NetworkTestKit::SpeedtestServer>& rows() const { return m_rows; }

private:
    SpeedtestViewModel& m_screen;
    std::vector<NetworkTestKit::SpeedtestServer> m_rows;
};

/// The speed-test screen: owns one runner for its lifetime, runs it on a worker thread,
/// mirrors its state on the GUI thread, saves each completed run to the history store,
/// holds one keep-awake request per run, and keeps the picker's latency map. Destroying
/// the model cancels a running test and closes its keep-awake request. GUI thread only.
class SpeedtestViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int phase READ phase NOTIFY displayChanged)
    Q_PROPERTY(int pipPhase READ pipPhase NOTIFY displayChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY displayChanged)
    Q_PROPERTY(int activeIndex READ activeIndex NOTIFY displayChanged)
    Q_PROPERTY(double liveMbps READ liveMbps NOTIFY displayChanged)
    Q_PROPERTY(QString readout READ readout NOTIFY displayChanged)
    Q_PROPERTY(QString phaseLabel READ phaseLabel NOTIFY displayChanged)
    Q_PROPERTY(QString description READ description NOTIFY displayChanged)
    Q_PROPERTY(int goState READ goState NOTIFY displayChanged)
    Q_PROPERTY(bool running READ running NOTIFY displayChanged)
    Q_PROPERTY(bool gaugeIdle READ gaugeIdle NOTIFY displayChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY displayChanged)
    Q_PROPERTY(QString resultLatency READ resultLatency NOTIFY displayChanged)
    Q_PROPERTY(QString resultDownload READ resultDownload NOTIFY displayChanged)
    Q_PROPERTY(QString resultUpload READ resultUpload NOTIFY displayChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverChanged)
    Q_PROPERTY(QString serverLocation READ serverLocation NOTIFY serverChanged)
    Q_PROPERTY(bool serverHasUpload READ serverHasUpload NOTIFY serverChanged)
    /// Empty unless the picker measured the server as reachable.
    Q_PROPERTY(QString serverLatency READ serverLatency NOTIFY serverChanged)
    Q_PROPERTY(QString serverLatencyTone READ serverLatencyTone NOTIFY serverChanged)
    Q_PROPERTY(bool isPinging READ isPinging NOTIFY isPingingChanged)
    Q_PROPERTY(QAbstractListModel* pickerRows READ pickerRows CONSTANT)
    Q_PROPERTY(ZelkorPro::HistoryRecordsModel* history READ history CONSTANT)

public:
    /// What the screen works with; the defaults are the application's shared services and
    /// the built-in catalogue with its default server.
    struct Services {
        HistoryStore* history = nullptr;
        KeepAwakeManager* keepAwake = nullptr;
        ReviewPromptManager* reviewPrompt = nullptr;
        std::vector<NetworkTestKit::SpeedtestServer> catalogue;
        std::vector<std::string> regionOrder;
        std::optional<NetworkTestKit::SpeedtestServer> defaultServer;
        /// Sizes of the transfers; 0 keeps the runner's own.
        std::int64_t downloadSizeBytes = 0;
        std::int64_t uploadSizeBytes = 0;
    };

    explicit SpeedtestViewModel(QObject* parent = nullptr);
    explicit SpeedtestViewModel(Services services, QObject* parent = nullptr);
    ~SpeedtestViewModel() override;

    int phase() const { return static_cast<int>(speedtestPhase(shown())); }
    int pipPhase() const;
    int doneCount() const { return speedtestDoneCount(static_cast<SpeedtestPhase>(pipPhase())); }
    int activeIndex() const { return speedtestActiveIndex(static_cast<SpeedtestPhase>(pipPhase())); }
    double liveMbps() const { return speedtestLiveMbps(shown()); }
    QString readout() const { return speedtestReadout(liveMbps()); }
    QString phaseLabel() const;
    QString description() const;
    int goState() const;
    bool running() const { return shown().isRunning(); }
    bool gaugeIdle() const;
    bool hasResult() const { return shown().is<NetworkTestKit::SpeedtestState::Completed>(); }
    QString resultLatency() const;
    QString resultDownload() const;
    QString resultUpload() const;

    QString serverName() const;
    QString serverLocation() const;
    bool serverHasUpload() const;
    QString serverLatency() const;
    QString serverLatencyTone() const;
    bool isPinging() const { return m_pinging > 0; }
    QAbstractListModel* pickerRows() const;
    HistoryRecordsModel* history() const { return m_history; }

    /// The runner's state as the screen last received it.
    const NetworkTestKit::SpeedtestState& state() const { return m_state; }
    /// What the screen shows: from the tap on GO the run counts as started (measuring the
    /// latency), also while the runner still asks the server about itself.
    const NetworkTestKit::SpeedtestState& shown() const;
    NetworkTestKit::SpeedtestServer server() const { return m_runner->server(); }
    const ServerPings& pings() const { return m_pings; }
    const std::vector<NetworkTestKit::SpeedtestServer>& catalogue() const { return m_services.catalogue; }
    const std::vector<std::string>& regionOrder() const { return m_services.regionOrder; }

    /// The GO button: cancels a run under way (shown as such from the tap), else starts one.
    Q_INVOKABLE void go();
    /// The picker opened: measures every server unless something was measured before.
    Q_INVOKABLE void pickerOpened();
    /// "Refresh Pings": measures every server again unless a pass is under way.
    Q_INVOKABLE void refreshPings();
    /// Makes the picker's row `row` the runner's server.
    Q_INVOKABLE void selectServer(int row);

    /// History line texts.
    Q_INVOKABLE QString historyTitle(const QDateTime& timestamp) const;
    Q_INVOKABLE QString historySubtitle(double latencyMs) const;
    Q_INVOKABLE QString historyTrailing(double downloadBps, double uploadBps) const;
    /// Deletes the history line `row`.
    Q_INVOKABLE void deleteRecord(int row);

signals:
    void displayChanged();
    void serverChanged();
    void isPingingChanged();
    /// A run's work has ended (the worker returned), after its last state.
    void runFinished();

private:
    void applyState(const NetworkTestKit::SpeedtestState& state);
    void onRunReturned(std::uint64_t runId);
    void endKeepAwake();
    void storePing(const NetworkTestKit::Uuid& id, double milliseconds);
    void startPass();

    Services m_services;
    std::shared_ptr<NetworkTestKit::Speedtest> m_runner;
    std::shared_ptr<GuiGate> m_gate;
    NetworkTestKit::SpeedtestState m_state;
    SpeedtestPhase m_preFailurePhase = SpeedtestPhase::Idle;
    std::uint64_t m_runId = 0;
    bool m_starting = false;
    std::optional<std::uint64_t> m_keepAwakeToken;
    ServerPings m_pings;
    int m_pinging = 0;
    HistoryRecordsModel* m_history = nullptr;
    ServerPickerRows* m_rows = nullptr;
};

}  // namespace ZelkorPro
