/*
 * Turns measured rates and latencies into display text and converts server details to and from
 * JSON, where decoding yields either a complete object or nothing.
 */
#include "NetworkTestKit/SpeedtestResult.hpp"

#include <nlohmann/json.hpp>

#include "BaseKit/ByteFormat.hpp"
#include "BaseKit/FixedDecimal.hpp"

namespace NetworkTestKit {

// Megabits are decimal here: 25'000'000 bits per second is passed on as 25.
std::string SpeedtestResult::formatBps(double bps) {
    return BaseKit::ByteFormat::megabitsFigure(bps / 1'000'000.0) + " Mbps";
}

// A negative value stands for no measurement and shows as a dash. Below 10 ms one decimal is kept;
// from 10 ms on there is none.
std::string SpeedtestResult::formatLatencyMs(double milliseconds) {
    if (milliseconds < 0) return "\u2014";
    if (milliseconds < 10) return BaseKit::fixedDecimal(milliseconds, 1) + " ms";
    return BaseKit::fixedDecimal(milliseconds, 0) + " ms";
}

std::string ServerInfo::displayString() const { return asOrganization + " " + city + " (" + colo + ")"; }

nlohmann::json ServerInfo::toJson() const {
    return {{"colo", colo}, {"city", city}, {"country", country}, {"asOrganization", asOrganization}};
}

std::optional<ServerInfo> ServerInfo::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    ServerInfo info;
    // Each key is paired with the member it fills, so one missing or non-string entry rejects the
    // whole object.
    for (auto [key, field] : {std::pair{"colo", &info.colo}, std::pair{"city", &info.city},
                              std::pair{"country", &info.country}, std::pair{"asOrganization", &info.asOrganization}}) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    return info;
}

}  // namespace NetworkTestKit
