#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DebloatKit {

/// One installed configuration profile as the profile listing describes it.
/// Equality covers all five fields.
struct ConfigProfile {
    enum class InstallLevel { computer, user };
    /// The kinds profiles are sorted into; declaration order is the listing order.
    enum class Classification { mdm, aiTelemetry, restriction, developer, other };

    std::string identifier;
    /// The display name, or the identifier when the listing has none.
    std::string displayName;
    std::optional<std::string> organization;
    InstallLevel installLevel = InstallLevel::user;
    /// The payload types of the profile's items, in listing order.
    std::vector<std::string> payloadTypes;

    const std::string& id() const { return identifier; }

    /// Decided by substring tests on the lower-cased identifier, organisation and
    /// payload types joined by spaces; the display name takes no part.
    Classification classification() const;

    bool operator==(const ConfigProfile&) const = default;
};

std::string_view rawValue(ConfigProfile::InstallLevel level);
std::string_view rawValue(ConfigProfile::Classification classification);
/// "Device Management", "AI / Telemetry", "Restrictions", "Developer", "Other".
std::string_view displayName(ConfigProfile::Classification classification);

}  // namespace DebloatKit
