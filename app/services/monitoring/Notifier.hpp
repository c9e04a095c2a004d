#pragma once

#include <QString>

namespace Platform {
class DesktopBus;
}

namespace ZelkorPro {

/// One desktop notification: delivered at once, no actions.
struct Notification {
    /// Our own identifier (an alert's event id, "privacy.camera.<time>"); kept as a hint.
    QString identifier;
    QString title;
    /// Plain text; escaped before it reaches a server that may render markup.
    QString body;
    bool sound = false;
};

/// Posts notifications. GUI thread only.
class Notifier {
public:
    virtual ~Notifier() = default;
    /// Posts when the notification service is there to take it; otherwise the
    /// notification is dropped silently (alerts stay in the log).
    virtual void post(const Notification& notification) = 0;
};

/// The desktop's notification server (org.freedesktop.Notifications on the session
/// bus, through platform/). "Authorised" here means the server answers: each post asks
/// for the server's capabilities first, as the permission check is asked anew for every
/// notification, and only then sends the notification. Nothing blocks: both calls are
/// asynchronous, and a missing server or a failed call drops that notification.
class DesktopNotifier final : public Notifier {
public:
    /// Over the process's session bus.
    DesktopNotifier();
    /// Over `bus` (tests use a private one); `bus` outlives the notifier.
    explicit DesktopNotifier(Platform::DesktopBus& bus);

    void post(const Notification& notification) override;

private:
    Platform::DesktopBus& m_bus;
};

}  // namespace ZelkorPro
