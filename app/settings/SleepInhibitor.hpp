#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace Platform {
class IdleInhibitor;
}

namespace ZelkorPro {

class GuiGate;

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

/// The desktop's idle inhibition together with logind's, through platform/'s
/// IdleInhibitor: the portal's idle inhibit (or the screensaver's) on the session bus
/// and logind's "idle" block lock on the system bus, never a "sleep" lock. Succeeds when
/// either side grants its part; fails, with both reasons in the interface's language (or
/// the services' own words), when neither does. The answer comes through the GUI gate of
/// this inhibitor: one that is gone by then drops it, and what was granted is released.
class DesktopSleepInhibitor final : public SleepInhibitor {
public:
    /// Over the user's session bus and the system bus.
    DesktopSleepInhibitor();
    /// Over the buses at these D-Bus addresses (tests use a private bus for both).
    DesktopSleepInhibitor(const std::string& sessionAddress, const std::string& systemAddress);
    ~DesktopSleepInhibitor() override;

    void acquire(const QString& why, Done done) override;

private:
    std::unique_ptr<Platform::IdleInhibitor> m_inhibitor;
    QObject m_context;
    std::shared_ptr<GuiGate> m_gate;
};

}  // namespace ZelkorPro
