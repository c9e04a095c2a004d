#pragma once

#include <functional>
#include <string>

#include "Platform/CallerCheck.hpp"

namespace HelperDaemon {

/// Decides about each new connection and logs every refusal: the policy must be
/// configured (a valid built-in team identifier), and the peer must pass the
/// platform caller check against the installed application executables.
class CallerGate {
public:
    using Checker = std::function<Platform::CallerVerdict(int fd)>;
    using Logger = std::function<void(const std::string& line)>;

    CallerGate(Platform::CallerPolicyFiles policy, Logger log);
    /// For tests: a fixed configuration state and checker.
    CallerGate(bool configured, Checker checker, Logger log);

    /// True when the peer on `fd` may be served.
    bool admit(int fd) const;

private:
    bool m_configured;
    Checker m_checker;
    Logger m_log;
};

}  // namespace HelperDaemon
