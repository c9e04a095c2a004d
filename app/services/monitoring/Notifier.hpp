#pragma once

#include <QDBusConnection>
#include <QString>

namespace ZelkorPro {

/// One desktop notification: delivered at once, no actions.
struct Notification {
    /// Our own identifier (an alert's event id, "privacy.camera.<time>"); kept as a hint.
    QString identifier;
    QString title;
    /// Plain text; escaped for a server that announces it renders markup ("body-markup").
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

/// org.freedesktop.Notifications on the session bus. "Authorised" here means the
/// service answers: each post asks for the service's capabilities first, as the
/// permission check is asked anew for every notification, and only then sends
/// Notify. Nothing blocks: both calls are asynchronous, and a missing service or a
/// failed call drops that notification.
class DesktopNotifier final : public Notifier {
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    /// Over the process's session bus.
    DesktopNotifier();
    /// Over `bus` (tests use a private one).
    explicit DesktopNotifier(QDBusConnection bus);

    void post(const Notification& notification) override;

    /// The body as a server that renders markup shows it literally: "&", "<" and ">"
    /// become entities.
    static QString escapeBody(const QString& body);

private:
  static void send(QDBusConnection bus, const Notification& notification, bool rendersMarkup);

  QDBusConnection m_bus;
};

}  // namespace ZelkorPro
