#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "BaseKit/Executor.hpp"
#include "MonitorKit/SystemMonitor.hpp"

namespace ZelkorPro {

class GuiGateExecutor;

/// The QML face of one MonitorKit::SystemMonitor: start/stop and the latest
/// system snapshot as properties. Sampling runs on the monitor's own thread; every
/// result is published on the GUI thread, and each property notifies only when its
/// value changes. GUI thread only.
class SystemMonitorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    /// Seconds between samples; changing it while running restarts with an immediate sample.
    Q_PROPERTY(double interval READ interval WRITE setInterval NOTIFY intervalChanged)
    /// False until the first sample has been published.
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY hasSnapshotChanged)
    /// Busy share of all CPUs (0…1); -1 while unavailable (see cpuReason).
    Q_PROPERTY(double cpuUsage READ cpuUsage NOTIFY cpuChanged)
    Q_PROPERTY(QList<double> perCoreUsage READ perCoreUsage NOTIFY cpuChanged)
    /// Why the CPU section is missing; empty while it has a value.
    Q_PROPERTY(QString cpuReason READ cpuReason NOTIFY cpuChanged)
    /// Bytes (as numbers, for QML); 0 while unavailable (see memoryReason).
    Q_PROPERTY(double memoryUsed READ memoryUsed NOTIFY memoryChanged)
    Q_PROPERTY(double memoryTotal READ memoryTotal NOTIFY memoryChanged)
    Q_PROPERTY(QString memoryReason READ memoryReason NOTIFY memoryChanged)
    /// "Online", "Offline" or "Waiting"; the reason text while the section is missing.
    Q_PROPERTY(QString networkStatus READ networkStatus NOTIFY networkChanged)
    Q_PROPERTY(bool online READ online NOTIFY networkChanged)
    /// Cumulative received and sent bytes over the listed interfaces.
    Q_PROPERTY(double bytesIn READ bytesIn NOTIFY networkChanged)
    Q_PROPERTY(double bytesOut READ bytesOut NOTIFY networkChanged)

  public:
    /// Samples this machine, one second apart.
    explicit SystemMonitorModel(QObject* parent = nullptr);
    /// Samples `source` (tests hand in a fake).
    SystemMonitorModel(std::shared_ptr<MonitorKit::SystemMonitorSource> source, double intervalSeconds,
                       QObject* parent = nullptr);
    ~SystemMonitorModel() override;

    bool running() const { return m_monitor->isRunning(); }
    double interval() const;
    void setInterval(double seconds);
    bool hasSnapshot() const { return m_monitor->current().has_value(); }
    double cpuUsage() const { return m_cpuUsage; }
    QList<double> perCoreUsage() const { return m_perCoreUsage; }
    QString cpuReason() const { return m_cpuReason; }
    double memoryUsed() const { return m_memoryUsed; }
    double memoryTotal() const { return m_memoryTotal; }
    QString memoryReason() const { return m_memoryReason; }
    QString networkStatus() const { return m_networkStatus; }
    bool online() const { return m_online; }
    double bytesIn() const { return m_bytesIn; }
    double bytesOut() const { return m_bytesOut; }

    /// The latest snapshot for C++ consumers (screens that need more than the properties).
    const std::optional<MonitorKit::SystemSnapshot>& current() const { return m_monitor->current(); }

    /// Work that rides along with every sample (see SystemMonitor::setCompanion); its
    /// task runs on the GUI thread before the snapshot is published.
    void setCompanion(MonitorKit::SystemMonitor::Companion companion);

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

  signals:
    void runningChanged();
    void intervalChanged();
    void hasSnapshotChanged();
    void cpuChanged();
    void memoryChanged();
    void networkChanged();
    /// After every published sample, whether or not a property changed.
    void snapshotChanged();

  private:

    void onChange(MonitorKit::SystemMonitor::Change change);
    void publish(const MonitorKit::SystemSnapshot& snapshot);

    std::unique_ptr<GuiGateExecutor> m_executor;
    std::unique_ptr<MonitorKit::SystemMonitor> m_monitor;
    double m_cpuUsage = -1;
    QList<double> m_perCoreUsage;
    QString m_cpuReason;
    double m_memoryUsed = 0;
    double m_memoryTotal = 0;
    QString m_memoryReason;
    QString m_networkStatus;
    bool m_online = false;
    double m_bytesIn = 0;
    double m_bytesOut = 0;
    bool m_hadSnapshot = false;
};

}  // namespace ZelkorPro
