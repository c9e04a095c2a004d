#pragma once

#include <optional>
#include <string>

namespace MonitorKit {

/// The catalogue of reasons why a monitor reading is missing, each with a fixed
/// lower-case English text, plus `other` carrying a free text.
class ReadingUnavailableReason {
  public:
    enum class Kind {
        other,
        notSampledYet,
        unsupportedPlatform,
        sandboxed,
        sourceUnavailable,
        notExposedByThisMachine,
        disabled,
    };

    static ReadingUnavailableReason other(std::string text) {
        return ReadingUnavailableReason(Kind::other, std::move(text));
    }
    static ReadingUnavailableReason notSampledYet() { return ReadingUnavailableReason(Kind::notSampledYet); }
    static ReadingUnavailableReason unsupportedPlatform() {
        return ReadingUnavailableReason(Kind::unsupportedPlatform);
    }
    static ReadingUnavailableReason sandboxed() { return ReadingUnavailableReason(Kind::sandboxed); }
    static ReadingUnavailableReason sourceUnavailable() {
        return ReadingUnavailableReason(Kind::sourceUnavailable);
    }
    static ReadingUnavailableReason notExposedByThisMachine() {
        return ReadingUnavailableReason(Kind::notExposedByThisMachine);
    }
    static ReadingUnavailableReason disabled() { return ReadingUnavailableReason(Kind::disabled); }

    Kind kind() const { return m_kind; }
    /// The reason's text: the fixed text of the case, or the payload of `other`.
    std::string text() const;
    /// The payload of `other`; absent for every fixed case.
    std::optional<std::string> detail() const;

    /// Fixed cases are equal when they are the same case; `other` cases when their
    /// texts are equal; an `other` never equals a fixed case, whatever its text.
    bool operator==(const ReadingUnavailableReason&) const = default;

  private:
    explicit ReadingUnavailableReason(Kind kind, std::string detail = {})
        : m_kind(kind), m_detail(std::move(detail)) {}

    Kind m_kind;
    std::string m_detail;
};

}  // namespace MonitorKit
