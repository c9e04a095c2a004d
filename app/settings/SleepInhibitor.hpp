#pragma once

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>

namespace ZelkorPro {

/// A held sleep inhibition; destroying it releases the inhibition.
class SleepInhibition {
public:
    virtual ~SleepInhibition() = default;
};

/// Asks the system not to sleep or blank the screen for idleness.
class SleepInhibitor {
public:
    /// On success the inhibition, otherwise null and a reason a person can read.
    using Done = std::function<void(std::unique_ptr<SleepInhibition> inhibition, const QString& failure)>;

    virtual ~SleepInhibitor() = default;
    /// Requests an inhibition for `why`. `done` runs exactly once on the GUI thread, either
    /// before this returns (an immediate answer, such as no system bus) or later.
    virtual void acquire(const QString& why, Done done) = 0;
};

/// The desktop's idle inhibition together with logind's. The screen is kept from
/// blanking through the desktop portal's Inhibit (idle) on the session bus, or, where no
/// portal answers, through org.freedesktop.ScreenSaver.Inhibit; logind gets an "idle"
/// block lock on the system bus (a file descriptor held until release). No "sleep" lock
/// is ever taken: a suspend the user asks for always goes ahead. Succeeds when either
/// side grants its part; fails, with both reasons, when neither does. Releasing closes
/// the portal request, or un-inhibits the screensaver cookie, and closes logind's
/// descriptor.
class DesktopSleepInhibitor final : public SleepInhibitor {
public:
    /// Over the process's session and system buses.
    DesktopSleepInhibitor();
    /// Over the given connections (tests use a private bus for both).
    DesktopSleepInhibitor(QDBusConnection session, QDBusConnection system);

    void acquire(const QString& why, Done done) override;

private:
    QDBusConnection m_session;
    QDBusConnection m_system;
};

}  // namespace ZelkorPro
