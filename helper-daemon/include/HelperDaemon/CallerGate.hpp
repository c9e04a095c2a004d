#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/CallerCheck.hpp"

namespace HelperDaemon {

/// Keeps refusal logging bounded: per peer user, the first refusal of each second
/// is logged in full; the refusals after it within that second are only counted,
/// and the count is logged as one line once the second is over. Thread-safe.
class RefusalLog {
public:
    using Logger = std::function<void(const std::string& line)>;
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit RefusalLog(Logger log, Now now = Clock::now);

    /// One refusal of a peer running as `uid`, described by `lines`.
    void refused(uid_t uid, const std::vector<std::string>& lines);
    /// Logs the counts of seconds that are over; call about once a second.
    void flush();

private:
    struct Window {
        Clock::time_point start;
        unsigned long suppressed = 0;
    };
    void logCount(uid_t uid, const Window& window);

    Logger m_log;
    Now m_now;
    std::mutex m_mutex;
    std::map<uid_t, Window> m_windows;
};

/// Decides about each connection and logs every refusal (rate-limited): the policy
/// must be configured (a valid built-in team identifier), and the peer must pass
/// the platform caller check against the installed application executables. The
/// same check runs again before each request, so a process that has become
/// another program since it connected is not served.
class CallerGate {
public:
    using Checker = std::function<Platform::CallerVerdict(int fd)>;
    using Logger = RefusalLog::Logger;

    CallerGate(Platform::CallerPolicyFiles policy, Logger log);
    /// For tests: a fixed configuration state, checker and clock.
    CallerGate(bool configured, Checker checker, Logger log, RefusalLog::Now now = RefusalLog::Clock::now);

    /// True when the peer on `fd` may be served. Thread-safe.
    bool admit(int fd);
    /// Logs the refusal counts of seconds that are over.
    void flushLog() { m_refusals.flush(); }

private:
    bool m_configured;
    Checker m_checker;
    RefusalLog m_refusals;
};

}  // namespace HelperDaemon
