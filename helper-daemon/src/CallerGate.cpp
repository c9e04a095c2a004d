#include "HelperDaemon/CallerGate.hpp"

#include <sys/socket.h>

#include "PrivilegedHelperKit/CallerPolicy.hpp"

namespace HelperDaemon {

CallerGate::CallerGate(Platform::CallerPolicyFiles policy, Logger log)
    : m_configured(PrivilegedHelperKit::CallerPolicy::isConfigured()),
      m_checker([policy = std::move(policy)](int fd) { return Platform::checkCaller(fd, policy); }),
      m_log(std::move(log)) {}

CallerGate::CallerGate(bool configured, Checker checker, Logger log)
    : m_configured(configured), m_checker(std::move(checker)), m_log(std::move(log)) {}

bool CallerGate::admit(int fd) const {
    Platform::CallerVerdict verdict;
    if (!m_configured) {
        m_log("ZelkorProHelper: Team ID not configured \u2014 refusing all");
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) verdict.pid = credentials.pid;
    } else {
        verdict = m_checker(fd);
    }
    if (verdict.allowed) return true;
    m_log("ZelkorProHelper: refused connection pid=" + std::to_string(verdict.pid) +
          " \u2014 code requirement not met");
    return false;
}

}  // namespace HelperDaemon
