/*
 * Turns one HealthInput snapshot into a list of graded findings. evaluate passes the same vector
 * through one rule per subject; a rule appends items carrying an id, category, level, finding data
 * and an optional action, and appends nothing when its reading is absent. The rules don't read
 * each other's items, so their call order only matters for ties in the final sort, which puts the
 * worst levels first. Severity comparisons use std::max and > on HealthLevel, so its enumerators
 * must stay ordered from ok up to critical.
 */
#include "HealthKit/HealthRules.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace HealthKit::HealthRules {

namespace {

constexpr double bytesPerGiB = 1073741824.0;

// Healthy items carry no action; the others offer the one the rule passes in.
std::optional<HealthAction> unlessOk(HealthLevel level, HealthAction action) {
    if (level == HealthLevel::ok) return std::nullopt;
    return action;
}

void volumeSpace(const HealthInput& input, std::vector<HealthItem>& out) {
    for (const VolumeHealth& v : input.volumes) {
        // A zero total would divide by zero below, so such a volume gets no item at all, as do
        // volumes that aren't local.
        if (!v.isLocal || v.totalBytes == 0) continue;
        const double free = static_cast<double>(v.freeBytes) * 100 / static_cast<double>(v.totalBytes);
        HealthLevel level = HealthLevel::ok;
        // Tightest limit first, because a nearly full volume is below all three. With 50 of 200
        // bytes free, the value compared is 25 percent; a value exactly on a limit falls to the
        // milder level.
        if (free < spaceCriticalBelow)
            level = HealthLevel::critical;
        else if (free < spaceWarningBelow)
            level = HealthLevel::warning;
        else if (free < spaceInfoBelow)
            level = HealthLevel::info;
        out.push_back({"space:" + v.mount, HealthCategory::storage, level,
                       Finding::VolumeSpace{v.mount, v.freeBytes, v.totalBytes},
                       unlessOk(level, HealthAction::openCleaner)});
    }
}

void diskSMART(const HealthInput& input, std::vector<HealthItem>& out) {
    for (const DiskHealth& d : input.disks) {
        // A disk is left out only when it offers neither attributes nor a usable status. One
        // reporting "Not Supported" but with attributes is still graded on those.
        if (!d.hasAttributes && (d.smartStatus.empty() || d.smartStatus == "Not Supported")) continue;
        HealthLevel level = HealthLevel::ok;
        // Checks can only raise the level, so a mild result later on can't hide a severe one found
        // earlier, and their order is free.
        auto atLeast = [&level](HealthLevel l) { level = std::max(level, l); };
        if (d.wearPercent) {
            if (*d.wearPercent >= wearCriticalAtOrAbove)
                atLeast(HealthLevel::critical);
            else if (*d.wearPercent >= wearWarningAtOrAbove)
                atLeast(HealthLevel::warning);
        }
        // Spare runs the other way from wear: less is worse, so the critical test again comes
        // first but uses "below". A missing figure leaves the level alone.
        if (d.sparePercent) {
            if (*d.sparePercent < spareCriticalBelow)
                atLeast(HealthLevel::critical);
            else if (*d.sparePercent < spareWarningBelow)
                atLeast(HealthLevel::warning);
        }
        if (d.mediaErrors && *d.mediaErrors >= 1) atLeast(HealthLevel::warning);
        // Any status text other than these two counts as a failure, "Failing" for instance. An
        // empty status means nothing was reported and isn't held against the disk.
        if (!d.smartStatus.empty() && d.smartStatus != "Verified" && d.smartStatus != "Not Supported")
            atLeast(HealthLevel::critical);
        out.push_back({"smart:" + d.device, HealthCategory::storage, level,
                       Finding::DiskSMART{d.device, d.name, d.wearPercent, d.sparePercent, d.mediaErrors,
                                          d.temperatureCelsius, d.smartStatus},
                       std::nullopt});
    }
}

void battery(const HealthInput& input, std::vector<HealthItem>& out) {
    if (!input.battery || !input.battery->isInstalled) return;
    const BatteryHealth& b = *input.battery;
    HealthLevel level = HealthLevel::ok;
    std::optional<std::int64_t> capacityPercent;
    // Without both capacities there is no percentage: the level stays ok and capacityPercent stays
    // absent, yet the battery still gets its item.
    if (b.designCapacity >= 1 && b.maxCapacity >= 1) {
        const double capacity = static_cast<double>(b.maxCapacity) * 100 / static_cast<double>(b.designCapacity);
        // Only the reported figure is rounded; grading uses the exact one. A maximum of 3980
        // against a design of 5000 is 79.6 percent, shown as 80 but compared as 79.6.
        capacityPercent = static_cast<std::int64_t>(std::round(capacity));
        if (capacity < batteryCriticalBelow)
            level = HealthLevel::critical;
        else if (capacity < batteryWarningBelow)
            level = HealthLevel::warning;
        else if (capacity < batteryInfoBelow)
            level = HealthLevel::info;
    }
    std::optional<HealthAction> action = unlessOk(level, HealthAction::openBattery);
    if (b.condition) {
        // Matching is done on a lowercased copy, so the finding keeps the condition's original
        // spelling. The cast to unsigned char is required because std::tolower is undefined for
        // negative char values.
        std::string lower = *b.condition;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("service") != std::string::npos || lower.find("replace") != std::string::npos) {
            // The condition text outranks capacity. The action has to be set again here, since a
            // battery with good capacity had level ok above and therefore no action.
            level = HealthLevel::critical;
            action = HealthAction::openBattery;
        }
    }
    out.push_back({"battery", HealthCategory::battery, level,
                   Finding::BatteryHealth{capacityPercent, b.cycleCount, b.condition}, action});
}

void thermal(const HealthInput& input, std::vector<HealthItem>& out) {
    if (!input.thermal) return;
    // Indexed by the thermal enumerator's numeric value, so this table must have one entry per
    // enumerator, in the same order. A new thermal level without an entry would read past the end.
    static constexpr HealthLevel levels[] = {HealthLevel::ok, HealthLevel::info, HealthLevel::warning,
                                             HealthLevel::critical};
    const HealthLevel level = levels[static_cast<int>(*input.thermal)];
    out.push_back({"thermal", HealthCategory::thermal, level, Finding::ThermalState{*input.thermal, input.hottestCelsius},
                   unlessOk(level, HealthAction::openSensors)});
}

void memory(const HealthInput& input, std::vector<HealthItem>& out) {
    if (!input.memoryPressure) return;
    // Unknown swap is graded as zero, while the finding below keeps the optional so that "unknown"
    // and "none" stay distinct.
    const std::uint64_t swap = input.swapBytes.value_or(0);
    const double gib = static_cast<double>(swap) / bytesPerGiB;
    HealthLevel level = HealthLevel::ok;
    if (*input.memoryPressure == MemoryPressureLevel::warning) level = HealthLevel::warning;
    if (*input.memoryPressure == MemoryPressureLevel::critical) level = HealthLevel::critical;
    HealthLevel swapLevel = HealthLevel::ok;
    if (gib > swapWarningAbove)
        swapLevel = HealthLevel::warning;
    else if (gib > swapInfoAbove)
        swapLevel = HealthLevel::info;
    // The worse of pressure and swap wins. Swap alone can reach warning but not critical: 3 GiB
    // swapped is compared as 3.0, whatever the pressure level says.
    level = std::max(level, swapLevel);
    out.push_back({"memory", HealthCategory::memory, level, Finding::Memory{*input.memoryPressure, input.swapBytes},
                   unlessOk(level, HealthAction::openOptimize)});
}

void load(const HealthInput& input, std::vector<HealthItem>& out) {
    if (!input.loadOneMinute) return;
    // A core count of zero or less is treated as one, which keeps the limits below positive.
    const std::int64_t cores = std::max<std::int64_t>(input.logicalCores, 1);
    const double value = *input.loadOneMinute;
    HealthLevel level = HealthLevel::ok;
    // Both limits are exclusive. On 8 cores a load of 8 is ok, 8.5 is info, 16 is still info and
    // 16.5 is a warning.
    if (value > 2.0 * static_cast<double>(cores))
        level = HealthLevel::warning;
    else if (value > static_cast<double>(cores))
        level = HealthLevel::info;
    out.push_back({"load", HealthCategory::system, level, Finding::Load{value, cores}, std::nullopt});
}

void zombies(const HealthInput& input, std::vector<HealthItem>& out) {
    if (input.zombieProcessNames.empty()) return;
    const auto& names = input.zombieProcessNames;
    // At most five names are copied, but the finding gets the full count: 12 zombies give 12 and
    // the first five names. The min keeps the end iterator inside a shorter list.
    std::vector<std::string> first(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(names.size(), 5)));
    out.push_back({"zombies", HealthCategory::system, HealthLevel::warning,
                   Finding::Zombies{static_cast<std::int64_t>(names.size()), std::move(first)}, std::nullopt});
}

void uptime(const HealthInput& input, std::vector<HealthItem>& out) {
    if (!input.uptimeSeconds) return;
    const double days = *input.uptimeSeconds / 86400;
    // Short uptimes produce no item, not an ok one. Written as a negated >= so that a NaN is
    // dropped too. 172800 seconds count as 2 days.
    if (!(days >= uptimeInfoDays)) return;
    const HealthLevel level = days >= uptimeWarningDays ? HealthLevel::warning : HealthLevel::info;
    out.push_back({"uptime", HealthCategory::system, level, Finding::Uptime{days}, std::nullopt});
}

void security(const HealthInput& input, std::vector<HealthItem>& out) {
    if (!input.security) return;
    for (SecuritySetting setting : allSecuritySettings) {
        const std::optional<bool> state = input.security->state(setting);
        HealthLevel level = HealthLevel::info;
        // Three outcomes: enabled is ok, disabled is a warning except for the firewall, which is
        // only info, and an unknown state keeps the info set above.
        if (state) level = *state ? HealthLevel::ok : (setting == SecuritySetting::firewall ? HealthLevel::info
                                                                                          : HealthLevel::warning);
        BaseKit::Sentence reason;
        // A reason is attached only when the state is unknown; for a known state it stays empty
        // even if the input holds one.
        if (!state) {
            const auto it = input.security->reasons.find(setting);
            if (it != input.security->reasons.end()) reason = it->second;
        }
        out.push_back({"security:" + std::string(rawValue(setting)), HealthCategory::security, level,
                       Finding::Security{setting, state, std::move(reason)}, std::nullopt});
    }
}

}  // namespace

std::vector<HealthItem> evaluate(const HealthInput& input) {
    std::vector<HealthItem> items;
    volumeSpace(input, items);
    diskSMART(input, items);
    battery(input, items);
    thermal(input, items);
    memory(input, items);
    load(input, items);
    zombies(input, items);
    uptime(input, items);
    security(input, items);
    // Worst level first, then category order, then id, which makes the result independent of the
    // rules' order. Items equal in all three, such as two volumes with the same mount, keep their
    // input order.
    std::stable_sort(items.begin(), items.end(), [](const HealthItem& a, const HealthItem& b) {
        if (a.level != b.level) return a.level > b.level;
        if (a.category != b.category) return a.category < b.category;
        return a.id < b.id;
    });
    return items;
}

}  // namespace HealthKit::HealthRules
