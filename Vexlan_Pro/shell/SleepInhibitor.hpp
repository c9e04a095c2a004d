#pragma once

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

/// The logind inhibitor: Inhibit("idle:sleep", ...) on org.freedesktop.login1 over the
/// system bus, holding the returned file descriptor until the inhibition is destroyed.
/// Without a reachable system bus it fails at once.
class LogindSleepInhibitor final : public SleepInhibitor {
public:
    void acquire(const QString& why, Done done) override;
};

}  // namespace ZelkorPro
