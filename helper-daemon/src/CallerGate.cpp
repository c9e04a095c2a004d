/*
 * Decides whether a connected peer may use the daemon and keeps refusals from flooding the log.
 * CallerGate puts the descriptor to its checker and passes a refusal, with the peer's uid, to
 * RefusalLog. That keeps a one-second window per uid: the first refusal is logged in full, later
 * ones are only counted. The count is written by the next refusal after the window or by flush(),
 * whichever comes first, and a mutex guards the windows.
 */
#include "HelperDaemon/CallerGate.hpp"

#include "Platform/PeerCredentials.hpp"
#include "PrivilegedHelperKit/CallerPolicy.hpp"

namespace HelperDaemon {

RefusalLog::RefusalLog(Logger log, Now now) : m_log(std::move(log)), m_now(std::move(now)) {}

void RefusalLog::logCount(uid_t uid, const Window& window) {
    if (window.suppressed == 0 || !m_log) return;
    m_log("ZelkorProHelper: " + std::to_string(window.suppressed) + " more refused connection" +
          (window.suppressed == 1 ? "" : "s") + " of uid " + std::to_string(uid) + " not logged");
}

void RefusalLog::refused(uid_t uid, const std::vector<std::string>& lines) {
    std::lock_guard lock(m_mutex);
    const auto now = m_now();
    auto it = m_windows.find(uid);
    // Refusals at 0.0, 0.3 and 0.9 seconds log once and count two; one at 1.2 first reports "2
    // more refused connections" and then logs its own lines.
    if (it != m_windows.end() && now - it->second.start < std::chrono::seconds(1)) {
        ++it->second.suppressed;
        return;
    }
    if (it != m_windows.end()) logCount(uid, it->second);
    m_windows[uid] = Window{now, 0};
    if (m_log) {
        for (const auto& line : lines) m_log(line);
    }
}

void RefusalLog::flush() {
    std::lock_guard lock(m_mutex);
    const auto now = m_now();
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (now - it->second.start < std::chrono::seconds(1)) {
            ++it;
            continue;
        }
        logCount(it->first, it->second);
        // Dropping ended windows keeps the map from growing with every uid ever refused.
        it = m_windows.erase(it);
    }
}

CallerGate::CallerGate(Platform::CallerPolicyFiles policy, Logger log)
    : m_configured(PrivilegedHelperKit::CallerPolicy::isConfigured()),
      m_checker([policy = std::move(policy)](int fd) { return Platform::checkCaller(fd, policy); }),
      m_refusals(std::move(log)) {}

CallerGate::CallerGate(bool configured, Checker checker, Logger log, RefusalLog::Now now)
    : m_configured(configured), m_checker(std::move(checker)), m_refusals(std::move(log), std::move(now)) {}

bool CallerGate::admit(int fd) {
    // The uid that selects the log window comes from here; the verdict supplies the pid for the
    // message.
    const auto credentials = Platform::peerCredentials(fd);
    const bool known = credentials.has_value();
    std::vector<std::string> lines;
    Platform::CallerVerdict verdict;
    if (!m_configured) {
        lines.push_back("ZelkorProHelper: Team ID not configured \u2014 refusing all");
        if (known) verdict.pid = credentials->pid;
    } else {
        verdict = m_checker(fd);
    }
    if (verdict.allowed) return true;
    lines.push_back("ZelkorProHelper: refused connection pid=" + std::to_string(verdict.pid) +
                    " \u2014 code requirement not met");
    // Peers whose credentials cannot be read share one budget (uid -1).
    m_refusals.refused(known ? credentials->uid : static_cast<uid_t>(-1), lines);
    return false;
}

}  // namespace HelperDaemon
