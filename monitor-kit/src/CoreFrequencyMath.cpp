/*
 * Turns raw per-core state residencies into named clusters with an active share and an average
 * frequency for each core. clusters drives the work: parseChannel splits a channel name into
 * prefix and core index, reading does the arithmetic for one core, and the groups are then sorted,
 * named and tagged. Channels and cores that can't be read are dropped without an error.
 */
#include "MonitorKit/CoreFrequencyMath.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "BaseKit/FixedDecimal.hpp"
#include "BaseKit/Sentence.hpp"
#include "MonitorKit/PerformanceState.hpp"

namespace MonitorKit {

namespace CoreFrequencyMath {

// Splits at the first "CPU", so "ECPU3" gives {"E", 3}. "CPU3" is rejected for its missing prefix
// and "PCPU" for its missing digits.
std::optional<std::pair<std::string, int>> parseChannel(std::string_view channel) {
    const std::size_t at = channel.find("CPU");
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    std::string_view prefix = channel.substr(0, at);
    std::string_view digits = channel.substr(at + 3);
    if (!std::all_of(prefix.begin(), prefix.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int index = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // A digit string too large for int ends up here as an error rather than as a wrapped index.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return std::make_pair(std::string(prefix), index);
}

// Residencies serve as weights. With 50 in an inactive state, 30 in an active state at 1000 MHz
// and 20 in one at 2000 MHz, the active share is 50 / 100 = 0.5 and the frequency is (30000 +
// 40000) / 50 = 1400 MHz.
std::optional<CoreFrequencyReading> reading(int index, const std::vector<std::string>& stateNames,
                                            const std::vector<std::int64_t>& residencies,
                                            const std::optional<std::vector<double>>& tableMHz) {
    if (stateNames.size() != residencies.size()) return std::nullopt;
    // Doubles: a sum of int64 residencies could overflow an integer.
    double total = 0, active = 0, weighted = 0, weight = 0;
    for (std::size_t i = 0; i < stateNames.size(); ++i) {
        const double r = residencies[i] < 0 ? 0.0 : static_cast<double>(residencies[i]);
        total += r;
        const PerformanceState state = PerformanceState::parse(stateNames[i]);
        if (state.kind == PerformanceState::Kind::inactive) continue;
        active += r;
        // An active state without a usable table entry still counts as active time but not towards
        // the frequency, so a missing table costs only the frequency.
        if (state.tableIndex && tableMHz && *state.tableIndex >= 0 &&
            static_cast<std::size_t>(*state.tableIndex) < tableMHz->size()) {
            weighted += (*tableMHz)[static_cast<std::size_t>(*state.tableIndex)] * r;
            weight += r;
        }
    }
    if (total == 0) return std::nullopt;
    CoreFrequencyReading result{index, active / total, std::nullopt};
    // Residencies are whole numbers, so this test only excludes 0. It avoids a division by zero
    // and leaves a fully idle core without a frequency.
    if (weight >= 1) result.frequencyMHz = weighted / weight;
    return result;
}

namespace {

int indexedActiveStates(const std::vector<std::string>& names) {
    int count = 0;
    for (const auto& name : names) {
        const PerformanceState state = PerformanceState::parse(name);
        if (state.kind == PerformanceState::Kind::active && state.tableIndex) ++count;
    }
    return count;
}

// The last entry is the highest only in an ascending table, which is what
// CoreFrequencyTable::parse insists on.
std::optional<double> maximumOf(const Group& group) {
    if (!group.table || group.table->empty()) return std::nullopt;
    return group.table->back();
}

// The first character, upper-cased when it is ASCII; a multi-byte UTF-8
// character is kept whole rather than cut.
std::string tagOf(const std::string& name) {
    if (name.empty()) return "?";
    const auto lead = static_cast<unsigned char>(name.front());
    if (lead < 0x80) return std::string(1, static_cast<char>(std::toupper(lead)));
    std::size_t length = 1;
    while (length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) ++length;
    return name.substr(0, length);
}

int prefixClass(const std::string& prefix) {
    if (prefix == "P") return 0;
    if (prefix == "E") return 2;
    return 1;
}

// Puts the group with the highest maximum first, and groups with a known maximum before those
// without. Remaining ties go P, other prefixes, E, and then by prefix text.
bool comesFirst(const Group& a, const Group& b) {
    auto maxA = maximumOf(a), maxB = maximumOf(b);
    if (maxA && maxB && *maxA != *maxB) return *maxA > *maxB;
    if (maxA.has_value() != maxB.has_value()) return maxA.has_value();
    const int classA = prefixClass(a.prefix), classB = prefixClass(b.prefix);
    if (classA != classB) return classA < classB;
    return a.prefix < b.prefix;
}

}  // namespace

std::vector<CoreCluster> clusters(const std::vector<RawCoreResidency>& residencies, const TableLookup& tables,
                                  const std::vector<std::string>& perfLevelNames) {
    std::map<std::string, Group> groups;
    for (const RawCoreResidency& entry : residencies) {
        auto channel = parseChannel(entry.channel);
        if (!channel) continue;
        auto it = groups.find(channel->first);
        if (it == groups.end()) {
            // The first entry seen for a prefix picks the table for the whole group. The group
            // exists even if none of its cores gives a reading.
            Group group{channel->first, tables ? tables(indexedActiveStates(entry.stateNames)) : std::nullopt, {}};
            it = groups.emplace(channel->first, std::move(group)).first;
        }
        if (auto core = reading(channel->second, entry.stateNames, entry.residencies, it->second.table)) {
            it->second.readings.push_back(*core);
        }
    }

    std::vector<Group> ordered;
    for (auto& [prefix, group] : groups) ordered.push_back(std::move(group));
    std::stable_sort(ordered.begin(), ordered.end(), comesFirst);

    // Level names are matched by position, fastest group first, so they are used only when the
    // counts agree. Groups without readings count here too.
    const bool useLevelNames = perfLevelNames.size() == ordered.size();
    std::vector<CoreCluster> result;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        Group& group = ordered[i];
        // Skipping here, after sorting and counting, keeps i in step with perfLevelNames.
        if (group.readings.empty()) continue;
        CoreCluster cluster;
        if (useLevelNames) cluster.name = perfLevelNames[i];
        else if (group.prefix == "E")
            cluster.name = BaseKit::RunTimeText::marked("Efficiency");
        else if (group.prefix == "P")
            cluster.name = BaseKit::RunTimeText::marked("Performance");
        else cluster.name = group.prefix;
        cluster.tag = tagOf(cluster.name);
        std::stable_sort(group.readings.begin(), group.readings.end(),
                         [](const CoreFrequencyReading& a, const CoreFrequencyReading& b) { return a.index < b.index; });
        cluster.cores = std::move(group.readings);
        cluster.ratedMaxMHz = maximumOf(group);
        result.push_back(std::move(cluster));
    }
    return result;
}

}  // namespace CoreFrequencyMath

namespace CoreFrequencyFormat {

// 1400 becomes "1.40 GHz", while 600 stays "600 MHz".
std::string frequency(double mhz) {
    if (mhz >= 1000) return BaseKit::fixedDecimal(mhz / 1000.0, 2) + " GHz";
    return BaseKit::fixedDecimal(mhz, 0) + " MHz";
}

}  // namespace CoreFrequencyFormat

}  // namespace MonitorKit
