/*
 * Builds the ordered list of diagnostic items from facts about the machine and, when there is one,
 * a sampled snapshot. The one-argument collect gathers the facts and passes them to the other
 * overload, which can therefore be run with chosen facts. A value that can't be given stays in the
 * list as an unavailable reading with a reason, so the same ids appear in the same order with or
 * without a snapshot.
 */
#include "MonitorKit/DiagnosticsCollector.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "BaseKit/ByteFormat.hpp"
#include "BaseKit/FixedDecimal.hpp"
#include "MonitorKit/ChipFrequency.hpp"
#include "MonitorKit/DiagnosticsReport.hpp"
#include "MonitorKit/SystemInfo.hpp"

namespace MonitorKit {

namespace {

// Takes a fraction, not a percentage: 0.256 becomes "25.6%".
std::string percent(double fraction) {
    return BaseKit::fixedDecimal(fraction * 100.0, 1) + "%";
}

std::string ratedFrequencyText(const ChipFrequency& chip) {
    return chip.chipName + ": " + ChipFrequency::formatGHz(chip.pCoreGHz) + " P / " +
           ChipFrequency::formatGHz(chip.eCoreGHz) + " E";
}

// Separators go only between parts, so one part is returned unchanged and an empty list gives an
// empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

}  // namespace

// The formatter is given a signed count, so larger values are capped at the signed maximum; a
// plain cast would turn them negative.
std::string DiagnosticsCollector::memoryByteCount(std::uint64_t bytes) {
    const auto capped = std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max());
    return BaseKit::ByteFormat::size(static_cast<std::int64_t>(capped), BaseKit::ByteUnits::binary);
}

// The values follow the field order of Facts, so reordering its fields needs the same change here.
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
    // There are three outcomes: a listed model gives its clocks, an empty identifier gets its own
    // reason, and an unlisted model is named in the reason. The identifier travels as an argument
    // for %1, apart from the marked text.
    Text rated =
        chip ? Text(ratedFrequencyText(*chip))
        : facts.modelIdentifier.empty()
            ? Text::unavailable(BaseKit::RunTimeText::marked("no entry for an unknown model"))
            : Text::unavailable({BaseKit::RunTimeText::marked("no entry for %1"), {facts.modelIdentifier}});
    items.push_back({"cpu.ratedFrequency", "Rated frequency", rated,
                     "Rated clocks come from a static table and are absent for unlisted hardware."});
    items.push_back(
        {"memory.total", "Physical memory", Text(memoryByteCount(facts.totalMemory)), std::nullopt});

    // These placeholders repeat the ids and labels of the sampled items further down, so an item
    // added to or renamed in one list needs the same change in the other.
    if (!snapshot) {
        const Text notSampled = Text::unavailable(ReadingUnavailableReason::notSampledYet());
        items.push_back({"cpu.overallUsage", "CPU usage", notSampled, "Open the dashboard once."});
        items.push_back({"cpu.perCore", "Per-core usage", notSampled, std::nullopt});
        items.push_back({"memory.used", "Memory used", notSampled, std::nullopt});
        items.push_back({"network.path", "Network path", notSampled, std::nullopt});
        items.push_back({"network.interfaces", "Interfaces", notSampled, std::nullopt});
        return items;
    }

    // The hint matches CPUSampler::usage, which falls back to since-boot shares when it has no
    // earlier ticks to compare with.
    items.push_back(
        {"cpu.overallUsage", "CPU usage",
         snapshot->cpu.map([](const CPUSnapshot& cpu) { return percent(cpu.overallUsage); }),
         "The first sample after launch is a cumulative figure since boot; wait for the second."});
    // The percentages keep the order of perCoreUsage and carry no core numbers, as in "12.5%
    // 3.0%".
    items.push_back({"cpu.perCore", "Per-core usage", snapshot->cpu.map([](const CPUSnapshot& cpu) {
                         std::vector<std::string> parts;
                         for (double usage : cpu.perCoreUsage) parts.push_back(percent(usage));
                         return joined(parts, " ");
                     }),
                     std::nullopt});
    items.push_back({"memory.used", "Memory used", snapshot->memory.map([](const MemorySnapshot& memory) {
                         // A total of 0 would make the division 0 / 0 or infinite, so the share is
                         // set to 0. With 8 of 16 GiB used, the share is 0.5 and prints as 50.0%.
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
                         // A snapshot without interfaces gives an empty text here, not an
                         // unavailable reading.
                         std::vector<std::string> names;
                         for (const auto& stats : network.interfaces) names.push_back(stats.name);
                         return joined(names, ", ");
                     }),
                     std::nullopt});
    return items;
}

}  // namespace MonitorKit
