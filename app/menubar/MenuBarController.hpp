#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GuiGate.hpp"
#include "HealthKit/HealthClock.hpp"
#include "HealthKit/MonitoringSettings.hpp"
#include "MonitoringCenter.hpp"
#include "MonitorKit/MenuBarReadings.hpp"
#include "MonitorKit/MenuBarReadout.hpp"
#include "MonitorKit/ProcessTraffic.hpp"
#include "MonitorKit/SensorMonitorSource.hpp"
#include "MonitorKit/StableWidth.hpp"
#include "MonitorKit/SystemMonitorSource.hpp"
#include "SensorMonitorModel.hpp"
#include "SystemMonitorModel.hpp"

namespace ZelkorPro {

class SleepInhibition;
class SleepInhibitor;

/// The tray's model: owns one system monitor and one sensor monitor, sets their
/// cadence from the panel's visibility and the sampling profile, feeds the monitoring
/// center once per tick, writes the tray readout, keeps the per-process traffic the
/// open panel shows, and holds the keep-awake inhibition of the panel's switch.
/// Created once at start and kept for the process; the monitors run whether a window
/// is open or not. GUI thread only; sampling and machine reads run off it.
///
/// While both monitors have one cadence (always, with the profiles' intervals), a pass
/// is one chain: the system monitor's loop thread samples the system, then the sensors
/// and the tick's facts in the same wake, and one post brings all three to the GUI
/// thread, where the snapshot starts the tick.
class MenuBarController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The one controller is made by the application")
    Q_PROPERTY(ZelkorPro::SystemMonitorModel* monitor READ monitor CONSTANT)
    Q_PROPERTY(ZelkorPro::SensorMonitorModel* sensors READ sensors CONSTANT)
    Q_PROPERTY(bool popoverOpen READ popoverOpen WRITE setPopoverOpen NOTIFY popoverOpenChanged)
    Q_PROPERTY(bool keepAwake READ keepAwake WRITE setKeepAwake NOTIFY keepAwakeChanged)
    /// Why keep-awake could not be switched on; empty otherwise.
    Q_PROPERTY(QString keepAwakeFailure READ keepAwakeFailure NOTIFY keepAwakeChanged)
    /// The readout text, padded in front with FIGURE SPACEs to the widest recent width.
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY statusChanged)
    /// The readout's symbol name ("cpu", "memorychip", ...).
    Q_PROPERTY(QString readoutSymbol READ readoutSymbol NOTIFY statusChanged)
    /// Bumped whenever the per-process traffic list changed.
    Q_PROPERTY(int networkRevision READ networkRevision NOTIFY networkProcessesChanged)

public:
    using TrafficRows = std::vector<MonitorKit::ProcessNetworkItem>;
    /// Takes one per-process traffic sample; `done` runs on the GUI thread.
    using TrafficSampler = std::function<void(std::function<void(TrafficRows)>)>;
    /// Reads the volume list and the battery, those asked for, off the GUI thread; `done`
    /// runs on it. Only the two slow facts of its answer count.
    using FactsReader = std::function<void(bool volume, bool battery, std::function<void(MonitoringCenter::Facts)>)>;
    /// Reads the facts of every tick (swap, memory pressure) on the sampling thread, in
    /// the wake of each system sample.
    using SampleFactsReader = std::function<MonitoringCenter::Facts()>;

    /// What the controller works with; every field has the machine's default when
    /// left empty (tests fill in fakes).
    struct Dependencies {
        HealthKit::MonitoringSettings* settings = nullptr;
        MonitoringCenter* center = nullptr;
        const HealthKit::HealthClock* clock = nullptr;
        SleepInhibitor* inhibitor = nullptr;
        std::shared_ptr<MonitorKit::SystemMonitorSource> systemSource;
        std::shared_ptr<MonitorKit::SensorMonitorSource> sensorSource;
        std::function<bool()> sensorSupportProbe;
        TrafficSampler traffic;
        FactsReader facts;
        SampleFactsReader sampleFacts;
        /// Whether the sensor monitor asks the process-wide accelerator sampler (off in
        /// tests with a fake source).
        bool hardwareProviders = true;
        /// Whether each system snapshot starts a tick (tests drive tick() by hand).
        bool autoTick = true;
    };

    static constexpr const char* keepAwakeReason = "Zelkor Pro keep-awake";

    /// Over this machine, the shared settings and the shared monitoring center.
    MenuBarController();
    explicit MenuBarController(Dependencies dependencies, QObject* parent = nullptr);
    ~MenuBarController() override;

    SystemMonitorModel* monitor() const { return m_monitor.get(); }
    SensorMonitorModel* sensors() const { return m_sensors.get(); }
    MonitoringCenter& center() const { return *m_center; }
    HealthKit::MonitoringSettings& settings() const { return *m_settings; }

    bool popoverOpen() const { return m_popoverOpen; }
    /// Opening switches to 1 s sampling with processes and takes a traffic sample;
    /// closing returns to the profile's cadence and drops a traffic sample in flight.
    void setPopoverOpen(bool open);

    bool keepAwake() const { return m_keepAwake; }
    void setKeepAwake(bool on);
    QString keepAwakeFailure() const { return m_keepAwakeFailure; }
    bool holdsInhibition() const { return m_inhibition != nullptr; }

    /// Sets both monitors' intervals and the sensor monitor's process sampling; on one
    /// cadence the sensor monitor is driven by the system monitor's passes.
    void applyIntervals();
    /// Seconds between ticks (the system monitor's interval of the cadence table).
    double tickInterval() const;
    double sensorInterval() const;
    bool wantsProcessSampling() const;
    /// How old a sensor snapshot may be and still count: 6 s, or twice the sensor
    /// interval plus one second when that is longer (so a 10 s cadence never reads
    /// every other tick as stale).
    double sensorMaxAge() const;

    /// Starts a traffic sample when the panel is shown with its traffic rows and none is
    /// running.
    Q_INVOKABLE void refreshNetworkProcesses();
    /// Whether the shown panel draws its traffic rows (initially true). The sample reads
    /// every process's descriptors: without the rows on screen it is not taken, and the
    /// rows it gave are dropped, so no figure is made of them.
    void setTrafficShown(bool shown);
    bool trafficShown() const { return m_trafficShown; }
    const TrafficRows& networkProcesses() const { return m_networkProcesses; }
    int networkRevision() const { return m_networkRevision; }
    bool networkRefreshRunning() const { return m_networkRunning; }

    MonitorKit::MenuBarReadings statusValues() const;
    QString statusTitle() const { return m_statusTitle; }
    QString readoutSymbol() const;
    /// Recomputes the readout text now.
    void updateStatusTitle();
    /// How many times the readout was made so far (once per pass at most).
    int readoutsMade() const { return m_readoutsMade; }
    /// What a readout is made of: the system snapshot (CPU, memory), the sensor snapshot
    /// (GPU, neural engine, power; they also follow the tick, which ages a snapshot that
    /// stopped coming out of the readout), the history's latest rates (network).
    enum class ReadoutInput { system, sensors, history };
    static bool readoutUses(MonitorKit::MenuBarReadout readout, ReadoutInput input);

    /// One tick: evaluates the monitoring center with the facts that came with the latest
    /// sample (when the volume list or the battery is due, after reading them off the GUI
    /// thread) and, with the panel shown, refreshes the traffic list. Each system snapshot
    /// starts one (one still reading its slow facts lets the next snapshot pass); tests
    /// may call it too.
    void tick();

signals:
    void popoverOpenChanged();
    void keepAwakeChanged();
    void statusChanged();
    void networkProcessesChanged();
    /// After every evaluation of the monitoring center.
    void ticked();

private:
    /// Recomputes the readout when it is made of `input`, which has just changed; within
    /// a pass, notes it for the end of the pass.
    void updateStatusTitleFor(ReadoutInput input);
    /// The end of a pass (its system snapshot): the tick, then the readout, once, when
    /// any of the inputs that came in the pass is one it is made of.
    void finishPass();
    void evaluate(const MonitoringCenter::Facts& facts);

    std::unique_ptr<SystemMonitorModel> m_monitor;
    std::unique_ptr<SensorMonitorModel> m_sensors;
    MonitoringCenter* m_center;
    HealthKit::MonitoringSettings* m_settings;
    const HealthKit::HealthClock* m_clock;
    SleepInhibitor* m_inhibitor;
    TrafficSampler m_traffic;
    // Closed first thing in the destructor: a facts read still running then delivers nothing.
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
    FactsReader m_facts;
    SampleFactsReader m_sampleFacts;
    // The facts read with the latest system sample.
    MonitoringCenter::Facts m_latestFacts;
    bool m_autoTick;
    int m_settingsObserver = 0;
    bool m_popoverOpen = false;
    bool m_keepAwake = false;
    QString m_keepAwakeFailure;
    std::unique_ptr<SleepInhibition> m_inhibition;
    std::uint64_t m_keepAwakeGeneration = 0;
    TrafficRows m_networkProcesses;
    int m_networkRevision = 0;
    bool m_networkRunning = false;
    bool m_trafficShown = true;
    std::uint64_t m_popoverGeneration = 0;
    bool m_tickRunning = false;
    MonitorKit::StableWidth m_width{std::chrono::seconds(60)};
    // From the companion's part of a pass (or the system snapshot) to the pass's end.
    bool m_passOpen = false;
    unsigned m_passInputs = 0;  // bits of ReadoutInput that came in the open pass
    int m_readoutsMade = 0;
    std::string m_readoutText;
    int m_readoutCharacters = 0;
    QString m_readoutTitle;  // m_readoutText
    int m_titleWidth = -1;   // the width m_statusTitle was padded to; -1: none yet
    QString m_statusTitle;
};

}  // namespace ZelkorPro
