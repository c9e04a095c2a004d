#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "GuiGate.hpp"
#include "HealthKit/AlertEngine.hpp"
#include "HealthKit/HealthClock.hpp"
#include "HealthKit/HealthInput.hpp"
#include "HealthKit/HealthItem.hpp"
#include "HealthKit/HistoryBuffer.hpp"
#include "HealthKit/MonitoringSettings.hpp"
#include "MonitorKit/SensorSnapshot.hpp"
#include "MonitorKit/SystemFacts.hpp"
#include "MonitorKit/SystemSnapshot.hpp"

class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

class Notifier;

/// Turns each tray tick into one metric snapshot for the alert engine and one
/// history sample, keeps the alert log, posts a notification for every alert raised,
/// and runs the health check-up on request. Owns the last ten minutes of history and
/// the last check-up's findings. Nothing is persisted. GUI thread only; the machine
/// facts of a tick (swap, pressure, volume, battery) are read by the caller off the
/// GUI thread and handed in, so a tick never touches the file system here.
class MonitoringCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int alertCount READ alertCount NOTIFY alertLogChanged)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY historyChanged)
    Q_PROPERTY(bool isRefreshingHealth READ isRefreshingHealth NOTIFY healthChanged)

public:
    /// The machine facts of one tick. Volume and battery are present only when they
    /// were re-read in this tick (see volumeDue / batteryDue).
    struct Facts {
        std::optional<std::uint64_t> swapBytes;
        std::optional<int> memoryPressureRaw;
        /// Present when the volume list was read: the free share of "/", absent inside
        /// when there is no "/" or its size is 0.
        std::optional<std::optional<double>> systemVolumeFreeFraction;
        std::optional<MonitorKit::SystemFacts::Battery> battery;
    };
    /// Runs the check-up probes (blocking; called on a worker thread).
    using HealthCollector = std::function<HealthKit::HealthInput(std::optional<double> hottest)>;
    /// Runs `work` off the GUI thread and `done` back on it (tests run both at once).
    using Offload = std::function<void(std::function<void()> work, std::function<void()> done)>;

    static constexpr double slowRefresh = 30.0;

    /// The process-wide instance over the shared settings, the desktop notifier, the
    /// real clocks and the machine's probes.
    static MonitoringCenter& shared();
    /// The offload of `shared`: the work on the shared worker pool, `done` back on the
    /// GUI thread.
    static Offload poolOffload();
    static MonitoringCenter* create(QQmlEngine*, QJSEngine*);

    MonitoringCenter(HealthKit::MonitoringSettings& settings, Notifier& notifier, const HealthKit::HealthClock& clock,
                     HealthCollector collector, Offload offload, QObject* parent = nullptr);
    ~MonitoringCenter() override;

    /// Reads the facts every tick needs from this machine (swap, memory pressure: two
    /// short procfs reads, made beside each sample); blocking, any thread.
    static Facts readSampleFacts();
    /// Reads the volume list and the battery from this machine, those asked for;
    /// blocking (the volume list waits for every mount to answer), any thread.
    static Facts readSlowFacts(bool volume, bool battery);
    bool volumeDue(HealthKit::Moment now) const;
    bool batteryDue(HealthKit::Moment now) const;

    /// One tick. `sensorMaxAge` is how old a sensor snapshot may be and still count.
    void evaluate(const std::optional<MonitorKit::SystemSnapshot>& system,
                  const std::optional<MonitorKit::SensorSnapshot>& sensor, HealthKit::Moment now,
                  const Facts& facts, double sensorMaxAge = 6.0);
    /// The same with the monitor's shared snapshot (null: none yet).
    void evaluate(const std::optional<MonitorKit::SystemSnapshot>& system,
                  const std::shared_ptr<const MonitorKit::SensorSnapshot>& sensor, HealthKit::Moment now,
                  const Facts& facts, double sensorMaxAge = 6.0);

    /// Starts a check-up unless one runs; `done` (optional) runs when this call's
    /// check-up has ended, or at once when another one was already running.
    void refreshHealth(std::function<void()> done = {});
    Q_INVOKABLE void refreshHealthNow() { refreshHealth(); }
    Q_INVOKABLE void clearAlerts();

    const std::vector<HealthKit::AlertEvent>& alertLog() const { return m_alertLog; }
    const HealthKit::HistoryBuffer& history() const { return m_history; }
    /// The settings every tick applies (the ones given at creation).
    HealthKit::MonitoringSettings& settings() const { return m_settings; }
    const std::vector<HealthKit::HealthItem>& healthItems() const { return m_healthItems; }
    std::optional<HealthKit::WallTime> healthUpdatedAt() const { return m_healthUpdatedAt; }
    std::optional<double> lastHottest() const { return m_lastHottest; }
    int alertCount() const { return static_cast<int>(m_alertLog.size()); }
    int historyCount() const { return m_history.count(); }
    bool isRefreshingHealth() const { return m_refreshingHealth; }

    /// The texts of an alert, in the interface language (English source texts).
    static QString alertTitle(HealthKit::AlertKind kind);
    static QString alertMessage(const HealthKit::AlertEvent& event);

signals:
    void alertLogChanged();
    /// After every tick.
    void historyChanged();
    void healthChanged();

private:
    void evaluateWith(const std::optional<MonitorKit::SystemSnapshot>& system, const MonitorKit::SensorSnapshot* sensor,
                      HealthKit::Moment now, const Facts& facts, double sensorMaxAge);
    struct NetworkTotals {
        std::chrono::steady_clock::time_point sampledAt;
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        std::optional<double> inRate;
        std::optional<double> outRate;
    };
    struct Rates {
        std::optional<double> in;
        std::optional<double> out;
    };
    Rates networkRates(const std::optional<MonitorKit::SystemSnapshot>& system);
    void post(const HealthKit::AlertEvent& event);

    HealthKit::MonitoringSettings& m_settings;
    Notifier& m_notifier;
    const HealthKit::HealthClock& m_clock;
    HealthCollector m_collector;
    Offload m_offload;
    std::vector<HealthKit::AlertEvent> m_alertLog;
    HealthKit::HistoryBuffer m_history{6000, 600};
    std::vector<HealthKit::HealthItem> m_healthItems;
    std::optional<HealthKit::WallTime> m_healthUpdatedAt;
    bool m_refreshingHealth = false;
    HealthKit::AlertEngine m_engine{{}, 5, 600, 300};
    std::optional<NetworkTotals> m_previousNetwork;
    std::optional<std::pair<HealthKit::MonotonicTime, std::optional<double>>> m_cachedVolume;
    std::optional<std::pair<HealthKit::MonotonicTime, MonitorKit::SystemFacts::Battery>> m_cachedBattery;
    std::optional<double> m_lastHottest;
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
};

}  // namespace ZelkorPro
