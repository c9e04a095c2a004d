#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "BaseKit/Executor.hpp"
#include "MonitorKit/SensorMonitor.hpp"

namespace ZelkorPro {

class GuiGate;
class GuiGateExecutor;

/// The QML face of one MonitorKit::SensorMonitor: start/stop, its settings,
/// whether hardware telemetry can be read here, and the latest sensor snapshot.
/// Sampling runs on the monitor's own thread (or, driven, on the thread of the loop
/// that drives it), never on the GUI thread; every result is published on the GUI
/// thread, and each property notifies only when its value changes. GUI thread only.
class SensorMonitorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    /// Seconds between samples; changing it while running restarts with an immediate sample
    /// (driven, the driver keeps the cadence).
    Q_PROPERTY(double interval READ interval WRITE setInterval NOTIFY intervalChanged)
    /// The most processes kept as top processes; fixed once the monitor first started.
    Q_PROPERTY(int processLimit READ processLimit WRITE setProcessLimit NOTIFY processLimitChanged)
    /// Whether samples include processes and process groups.
    Q_PROPERTY(bool samplesProcesses READ samplesProcesses WRITE setSamplesProcesses NOTIFY samplesProcessesChanged)
    /// False until the first sample has been published.
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY hasSnapshotChanged)
    /// False when neither the controller nor the process list can be read here, so
    /// no hardware telemetry at all. Found out off the GUI thread; true until known.
    Q_PROPERTY(bool supported READ supported NOTIFY supportedChanged)
    /// Whether samples carry per-cluster core frequencies from the process-wide
    /// core-frequency sampler (shared with every other monitor that asks for it).
    Q_PROPERTY(bool measuresCoreFrequencies READ measuresCoreFrequencies WRITE setMeasuresCoreFrequencies NOTIFY
                   measuresCoreFrequenciesChanged)
    /// Whether samples carry the accelerator's power from the process-wide energy sampler.
    Q_PROPERTY(bool measuresAcceleratorPower READ measuresAcceleratorPower WRITE setMeasuresAcceleratorPower NOTIFY
                   measuresAcceleratorPowerChanged)

public:
    /// Samples this machine: one second apart, up to 15 top processes.
    explicit SensorMonitorModel(QObject* parent = nullptr);
    /// Samples `source` (tests hand in a fake) and asks `supportProbe` (run on the
    /// shared worker pool) whether telemetry is supported.
    SensorMonitorModel(std::shared_ptr<MonitorKit::SensorMonitorSource> source, double intervalSeconds,
                       int processLimit, std::function<bool()> supportProbe, QObject* parent = nullptr);
    ~SensorMonitorModel() override;

    bool running() const;
    double interval() const;
    void setInterval(double seconds);
    int processLimit() const { return m_processLimit; }
    void setProcessLimit(int limit);
    bool samplesProcesses() const;
    void setSamplesProcesses(bool samples);
    bool hasSnapshot() const { return m_hadSnapshot; }
    bool supported() const { return m_supported; }
    bool measuresCoreFrequencies() const { return m_measuresCoreFrequencies; }
    void setMeasuresCoreFrequencies(bool measures);
    bool measuresAcceleratorPower() const { return m_measuresAcceleratorPower; }
    void setMeasuresAcceleratorPower(bool measures);

    /// The latest snapshot for C++ consumers, shared: a consumer keeps the pointer
    /// rather than a copy. Null until the first sample.
    const std::shared_ptr<const MonitorKit::SensorSnapshot>& current() const;
    /// Providers of measured core frequencies and accelerator readings, called on
    /// the monitor's thread once per sample.
    void setCoreFrequencyProvider(MonitorKit::SensorMonitor::CoreFrequencyProvider provider);
    void setANEProvider(MonitorKit::SensorMonitor::ANEProvider provider);
    /// Whether another loop takes the samples through pass() (see SensorMonitor::setDriven).
    void setDriven(bool driven);
    /// The pass that loop calls on its thread; the task it returns runs on the GUI thread.
    MonitorKit::SensorMonitor::Pass pass();

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

signals:
    void runningChanged();
    void intervalChanged();
    void processLimitChanged();
    void samplesProcessesChanged();
    void hasSnapshotChanged();
    void supportedChanged();
    void measuresCoreFrequenciesChanged();
    void measuresAcceleratorPowerChanged();
    /// After every published sample.
    void snapshotChanged();

private:

    MonitorKit::SensorMonitor& monitor();
    void onChange(MonitorKit::SensorMonitor::Change change);
    void probeSupport(std::function<bool()> probe);
    void setSupported(bool supported);

    std::shared_ptr<MonitorKit::SensorMonitorSource> m_source;
    std::shared_ptr<GuiGate> m_gate;
    std::unique_ptr<GuiGateExecutor> m_executor;
    // Made on first use, so that a process limit set from QML before the start counts.
    std::unique_ptr<MonitorKit::SensorMonitor> m_monitor;
    MonitorKit::SensorMonitor::Duration m_interval;
    int m_processLimit;
    bool m_samplesProcesses = true;
    bool m_hadSnapshot = false;
    bool m_supported = true;
    bool m_measuresCoreFrequencies = false;
    bool m_measuresAcceleratorPower = false;
    std::shared_ptr<const MonitorKit::SensorSnapshot> m_none;
};

}  // namespace ZelkorPro
