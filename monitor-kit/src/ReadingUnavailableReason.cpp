/*
 * Words the reason why a reading is missing: a fixed phrase for each known kind, or the stored
 * detail for the kind other.
 */
#include "MonitorKit/ReadingUnavailableReason.hpp"

#include <BaseKit/Sentence.hpp>

namespace MonitorKit {

std::string ReadingUnavailableReason::text() const {
    switch (m_kind) {
        case Kind::other:
            return m_detail;
        case Kind::notSampledYet:
            return BaseKit::RunTimeText::marked("not sampled yet");
        case Kind::unsupportedPlatform:
            return BaseKit::RunTimeText::marked("not available on this platform");
        case Kind::sandboxed:
            return BaseKit::RunTimeText::marked("blocked by the App Sandbox");
        case Kind::sourceUnavailable:
            return BaseKit::RunTimeText::marked("the source could not be opened");
        case Kind::notExposedByThisMachine:
            return BaseKit::RunTimeText::marked("not reported by this machine");
        case Kind::disabled:
            return BaseKit::RunTimeText::marked("turned off in settings");
    }
    // Reached only when m_kind holds none of the values above. The switch has no default, so a
    // compiler can warn when a new kind lacks its phrase.
    return m_detail;
}

std::optional<std::string> ReadingUnavailableReason::detail() const {
    if (m_kind == Kind::other) return m_detail;
    return std::nullopt;
}

}  // namespace MonitorKit
