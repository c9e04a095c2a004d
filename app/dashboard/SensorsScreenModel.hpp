#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "MonitorKit/SensorStatus.hpp"
#include "SensorMonitorModel.hpp"

namespace ZelkorPro {

class GuiGate;

/// The sensors screen's state over its own sensor monitor: which content shows
/// ("unsupported", "reading" or "live"), whether the snapshot is stale, why
/// sensors are unavailable, and the hardware cards of the current snapshot. It is
/// recomputed when the monitor publishes or its support becomes known; it never
/// starts or stops the monitor. GUI thread only; each property notifies only
/// when its value changed.
class SensorsScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZelkorPro::SensorMonitorModel* monitor READ monitor WRITE setMonitor NOTIFY monitorChanged)
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    /// The current snapshot is more than 6 s old.
    Q_PROPERTY(bool stale READ stale NOTIFY staleChanged)
    /// The unsupported panel's reason line; empty until the direct sensor pass answered.
    Q_PROPERTY(QString unsupportedReason READ unsupportedReason NOTIFY unsupportedReasonChanged)
    /// The hardware tab's cards (HardwareTelemetry::cards of the current snapshot).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    /// The current snapshot lists process groups, so the process list shows.
    Q_PROPERTY(bool hasProcessGroups READ hasProcessGroups NOTIFY hasProcessGroupsChanged)

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    /// The temperature status of one direct sensor pass.
    using SensorProbe = std::function<std::optional<MonitorKit::SensorUnavailableReason>()>;

    explicit SensorsScreenModel(QObject* parent = nullptr);
    ~SensorsScreenModel() override;
    /// Tests hand in the monotonic clock and the direct sensor pass.
    SensorsScreenModel(Clock now, SensorProbe probe, QObject* parent = nullptr);

    SensorMonitorModel* monitor() const { return m_monitor; }
    void setMonitor(SensorMonitorModel* monitor);

    QString state() const { return m_state; }
    bool stale() const { return m_stale; }
    QString unsupportedReason() const { return m_unsupportedReason; }
    QVariantList cards() const { return m_cards; }
    bool hasProcessGroups() const { return m_hasProcessGroups; }

    /// The reason line for the temperature status of a direct pass.
    static QString unsupportedText(std::optional<MonitorKit::SensorUnavailableReason> temperatures);

    /// Recomputes everything from the monitor now.
    Q_INVOKABLE void refresh();

signals:
    void monitorChanged();
    void stateChanged();
    void staleChanged();
    void unsupportedReasonChanged();
    void cardsChanged();
    void hasProcessGroupsChanged();

private:
    void probeUnsupportedReason();

    std::shared_ptr<GuiGate> m_gate;
    Clock m_now;
    SensorProbe m_probe;
    QPointer<SensorMonitorModel> m_monitor;
    bool m_probing = false;
    QString m_state = QStringLiteral("reading");
    bool m_stale = false;
    QString m_unsupportedReason;
    QVariantList m_cards;
    bool m_hasProcessGroups = false;
};

}  // namespace ZelkorPro
