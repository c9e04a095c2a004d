#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "GuiGate.hpp"
#include "Platform/CaptureUse.hpp"

namespace ZelkorPro {

class Defaults;
class Notifier;

/// The two capture devices watched, by their raw values "camera" and "microphone".
enum class PrivacySensor { camera, microphone };
QString rawValue(PrivacySensor sensor);
std::optional<PrivacySensor> privacySensorFromRawValue(const QString& raw);

/// Asks whether a capture device is used by another process. Blocking: called off
/// the GUI thread, once per sensor and poll.
class CaptureProbe {
public:
    virtual ~CaptureProbe() = default;
    virtual Platform::CaptureUse isInUse(PrivacySensor sensor) = 0;
};

/// This machine: the camera from the descriptor tables in /proc, the microphone from
/// the capture substreams in /proc/asound; this process's own use never counts.
class DefaultCaptureProbe final : public CaptureProbe {
public:
    Platform::CaptureUse isInUse(PrivacySensor sensor) override;
};

/// Tells the user when another process starts using the camera or the microphone.
/// While `enabled` it polls every `interval` (the first poll at once) and posts one
/// notification each time a sensor that was not in use at the previous poll is in use.
/// "Not observable" is kept apart from "not in use" and never announces anything.
/// `enabled` lives in the defaults under "pro.privacyAlerts" and is read once at
/// creation. GUI thread only; the probe runs off it, one poll at a time.
class PrivacyMonitor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The one privacy monitor is made by the application")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    /// "inUse", "notInUse", "notObservable", or "" before the first poll / while off.
    Q_PROPERTY(QString cameraState READ cameraState NOTIFY inUseChanged)
    Q_PROPERTY(QString microphoneState READ microphoneState NOTIFY inUseChanged)
    Q_PROPERTY(bool polling READ polling NOTIFY pollingChanged)
    /// "摄像头: 未使用 · 麦克风: 无法观测" after a poll while on; empty otherwise.
    Q_PROPERTY(QString statusText READ statusText NOTIFY inUseChanged)

public:
    static constexpr const char* enabledKey = "pro.privacyAlerts";
    /// Runs `work` off the GUI thread and `done` back on it.
    using Offload = std::function<void(std::function<void()> work, std::function<void()> done)>;
    /// Seconds since 1970 (for the notification identifiers).
    using WallClock = std::function<double()>;

    /// The machine's offload: the shared worker pool.
    static Offload workerOffload(QObject* owner);

    PrivacyMonitor(std::chrono::milliseconds interval, std::shared_ptr<CaptureProbe> probe, Defaults& defaults,
                   Notifier& notifier, Offload offload, WallClock wallClock = {}, QObject* parent = nullptr);
    ~PrivacyMonitor() override;

    bool enabled() const { return m_enabled; }
    /// Every assignment writes the key; on starts polling, off stops it and forgets
    /// what was in use.
    void setEnabled(bool on);
    bool polling() const { return m_timer.isActive() || m_pollInFlight; }

    /// The latest answer per sensor; absent before the first poll or while off.
    std::optional<Platform::CaptureUse> inUse(PrivacySensor sensor) const;
    QString cameraState() const;
    QString microphoneState() const;
    QString statusText() const;

    /// One poll now (the timer calls it).
    void poll();

    /// The notification identifier for a sensor at `seconds` since 1970: "privacy.",
    /// the raw value, ".", and the shortest decimal text of `seconds`.
    static QString notificationIdentifier(PrivacySensor sensor, double seconds);

signals:
    void enabledChanged();
    void inUseChanged();
    void pollingChanged();

private:
    void startPolling();
    void record(PrivacySensor sensor, Platform::CaptureUse answer);
    void announce(PrivacySensor sensor);

    std::chrono::milliseconds m_interval;
    std::shared_ptr<CaptureProbe> m_probe;
    Defaults& m_defaults;
    Notifier& m_notifier;
    Offload m_offload;
    WallClock m_wallClock;
    bool m_enabled = false;
    std::map<PrivacySensor, Platform::CaptureUse> m_inUse;
    QTimer m_timer;
    bool m_pollInFlight = false;
    std::uint64_t m_generation = 0;
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
};

}  // namespace ZelkorPro
