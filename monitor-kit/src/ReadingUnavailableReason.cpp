#include "MonitorKit/ReadingUnavailableReason.hpp"

#include <Platform/Sentence.hpp>

namespace MonitorKit {

std::string ReadingUnavailableReason::text() const {
    switch (m_kind) {
        case Kind::other:
            return m_detail;
        case Kind::notSampledYet:
            return Platform::RunTimeText::marked("not sampled yet");
        case Kind::unsupportedPlatform:
            return Platform::RunTimeText::marked("not available on this platform");
        case Kind::sandboxed:
            return Platform::RunTimeText::marked("blocked by the App Sandbox");
        case Kind::sourceUnavailable:
            return Platform::RunTimeText::marked("the source could not be opened");
        case Kind::notExposedByThisMachine:
            return Platform::RunTimeText::marked("not reported by this machine");
        case Kind::disabled:
            return Platform::RunTimeText::marked("turned off in settings");
    }
    return m_detail;
}

std::optional<std::string> ReadingUnavailableReason::detail() const {
    if (m_kind == Kind::other) return m_detail;
    return std::nullopt;
}

}  // namespace MonitorKit
