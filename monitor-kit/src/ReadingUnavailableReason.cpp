#include "MonitorKit/ReadingUnavailableReason.hpp"

namespace MonitorKit {

std::string ReadingUnavailableReason::text() const {
    switch (m_kind) {
        case Kind::other:
            return m_detail;
        case Kind::notSampledYet:
            return "not sampled yet";
        case Kind::unsupportedPlatform:
            return "not available on this platform";
        case Kind::sandboxed:
            return "blocked by the App Sandbox";
        case Kind::sourceUnavailable:
            return "the source could not be opened";
        case Kind::notExposedByThisMachine:
            return "not reported by this machine";
        case Kind::disabled:
            return "turned off in settings";
    }
    return m_detail;
}

std::optional<std::string> ReadingUnavailableReason::detail() const {
    if (m_kind == Kind::other) return m_detail;
    return std::nullopt;
}

}  // namespace MonitorKit
