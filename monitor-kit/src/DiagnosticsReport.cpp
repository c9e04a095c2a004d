/*
 * Renders a diagnostics report as plain text, with a header of four lines, a blank line and then
 * one line per item. An available item shows its value; otherwise the line shows the reason in
 * English and the hint, if there is one.
 */
#include "MonitorKit/DiagnosticsReport.hpp"

#include <cstdio>
#include <ctime>

namespace MonitorKit {

namespace {

std::string iso8601(std::chrono::system_clock::time_point moment) {
    // Rounding down rather than towards zero keeps moments before 1970 in the right second: half a
    // second before the epoch becomes -1, not 0.
    auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    std::time_t time = static_cast<std::time_t>(seconds.time_since_epoch().count());
    std::tm utc{};
    if (::gmtime_r(&time, &utc) == nullptr) return {};
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

}  // namespace

// Levels of 8 and 4 cores without names read "8 Performance + 4 Efficiency".
std::string DiagnosticsReport::describe(const CoreTopology& topology) {
    if (topology.levels.empty()) return "unknown";
    std::string text;
    for (std::size_t rank = 0; rank < topology.levels.size(); ++rank) {
        const auto& level = topology.levels[rank];
        if (rank > 0) text += " + ";
        text += std::to_string(level.logicalCoreCount) + " " + level.displayName(static_cast<int>(rank));
    }
    return text;
}

std::string DiagnosticsReport::text() const {
    std::string out = "platform: " + platform;
    out += "\nmodel: " + (modelIdentifier.empty() ? std::string("<unknown>") : modelIdentifier);
    out += "\nclusters: " + describe(topology);
    out += "\ngenerated: " + iso8601(generatedAt);
    out += "\n";
    for (const auto& item : items) {
        out += "\n" + item.id + ": ";
        // A hint is printed only for an unavailable item, so an available one ends here.
        if (item.reading.value()) {
            out += *item.reading.value();
            continue;
        }
        out += "unavailable \u2014 " + item.reading.reason().value_or(BaseKit::Sentence()).english();
        if (item.hint) out += " (hint: " + *item.hint + ")";
    }
    return out;
}

}  // namespace MonitorKit
