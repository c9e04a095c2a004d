#include "MonitorKit/DiagnosticsCollector.hpp"

#include <array>
#include <string_view>

#include "FixedDecimal.hpp"
#include "MonitorKit/ChipFrequency.hpp"
#include "MonitorKit/DiagnosticsReport.hpp"
#include "MonitorKit/SystemInfo.hpp"

namespace MonitorKit {

namespace {

std::string percent(double fraction) {
    return fixedDecimal(fraction * 100.0, 1) + "%";
}

std::string ratedFrequencyText(const ChipFrequency& chip) {
    return chip.chipName + ": " + ChipFrequency::formatGHz(chip.pCoreGHz) + " P / " +
           ChipFrequency::formatGHz(chip.eCoreGHz) + " E";
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

std::string dropTrailingZeros(std::string text) {
    if (text.find('.') == std::string::npos) return text;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

std::string DiagnosticsCollector::memoryByteCount(std::uint64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static constexpr std::array<std::string_view, 6> units = {"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr std::array<int, 6> decimals = {0, 1, 2, 2, 2, 2};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (unit + 1 < units.size() && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    std::string text = dropTrailingZeros(fixedDecimal(value, decimals[unit]));
    // Rounding can reach the next unit (1023.99 MB shows as 1024 MB otherwise).
    if (text == "1024" && unit + 1 < units.size()) {
        ++unit;
        text = "1";
    }
    return text + " " + std::string(units[unit]);
}

DiagnosticsCollector::Facts DiagnosticsCollector::machineFacts() {
    return {SystemInfo::logicalCoreCount(), SystemInfo::topology(), SystemInfo::modelIdentifier(),
            SystemInfo::totalMemory()};
}

std::vector<DiagnosticItem> DiagnosticsCollector::collect(const std::optional<SystemSnapshot>& snapshot) {
    return collect(snapshot, machineFacts());
}

std::vector<DiagnosticItem> DiagnosticsCollector::collect(const std::optional<SystemSnapshot>& snapshot,
                                                          const Facts& facts) {
    using Text = Reading<std::string>;
    std::vector<DiagnosticItem> items;
    items.push_back(
        {"cpu.logicalCores", "Logical cores", Text(std::to_string(facts.logicalCoreCount)), std::nullopt});
    items.push_back(
        {"cpu.clusters", "Clusters", Text(DiagnosticsReport::describe(facts.topology)), std::nullopt});

    auto chip = ChipFrequency::lookup(facts.modelIdentifier);
    Text rated = chip ? Text(ratedFrequencyText(*chip))
                      : Text::unavailable("no entry for " + (facts.modelIdentifier.empty()
                                                                 ? std::string("<unknown model>")
                                                                 : facts.modelIdentifier));
    items.push_back({"cpu.ratedFrequency", "Rated frequency", rated,
                     "Rated clocks come from a static table and are absent for unlisted hardware."});
    items.push_back(
        {"memory.total", "Physical memory", Text(memoryByteCount(facts.totalMemory)), std::nullopt});

    if (!snapshot) {
        const Text notSampled = Text::unavailable(ReadingUnavailableReason::notSampledYet());
        items.push_back({"cpu.overallUsage", "CPU usage", notSampled, "Open the dashboard once."});
        items.push_back({"cpu.perCore", "Per-core usage", notSampled, std::nullopt});
        items.push_back({"memory.used", "Memory used", notSampled, std::nullopt});
        items.push_back({"network.path", "Network path", notSampled, std::nullopt});
        items.push_back({"network.interfaces", "Interfaces", notSampled, std::nullopt});
        return items;
    }

    items.push_back(
        {"cpu.overallUsage", "CPU usage",
         snapshot->cpu.map([](const CPUSnapshot& cpu) { return percent(cpu.overallUsage); }),
         "The first sample after launch is a cumulative figure since boot; wait for the second."});
    items.push_back({"cpu.perCore", "Per-core usage", snapshot->cpu.map([](const CPUSnapshot& cpu) {
                         std::vector<std::string> parts;
                         for (double usage : cpu.perCoreUsage) parts.push_back(percent(usage));
                         return joined(parts, " ");
                     }),
                     std::nullopt});
    items.push_back({"memory.used", "Memory used", snapshot->memory.map([](const MemorySnapshot& memory) {
                         double share = memory.total == 0 ? 0.0
                                                          : static_cast<double>(memory.used) /
                                                                static_cast<double>(memory.total);
                         return memoryByteCount(memory.used) + " of " + memoryByteCount(memory.total) + " (" +
                                percent(share) + ")";
                     }),
                     std::nullopt});
    items.push_back(
        {"network.path", "Network path",
         snapshot->network.map([](const NetworkSnapshot& network) { return network.pathStatusLabel(); }),
         std::nullopt});
    items.push_back({"network.interfaces", "Interfaces",
                     snapshot->network.map([](const NetworkSnapshot& network) {
                         std::vector<std::string> names;
                         for (const auto& stats : network.interfaces) names.push_back(stats.name);
                         return joined(names, ", ");
                     }),
                     std::nullopt});
    return items;
}

}  // namespace MonitorKit
