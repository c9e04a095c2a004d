/*
 * Decodes candidate frequency tables from raw bytes and picks one whose length equals the wanted
 * number of states. parse rejects a whole table at its first implausible entry, and select relies
 * on that to discard unsuitable candidates.
 */
#include "MonitorKit/CoreFrequencyTable.hpp"

#include <algorithm>

namespace MonitorKit::CoreFrequencyTable {

// The data is a run of 8-byte records, of which only the first four bytes are read, as a
// little-endian number.
std::optional<std::vector<double>> parse(std::span<const std::uint8_t> data) {
    if (data.size() < 8 || data.size() % 8 != 0) return std::nullopt;
    std::vector<double> table;
    table.reserve(data.size() / 8);
    for (std::size_t offset = 0; offset < data.size(); offset += 8) {
        const std::uint32_t raw = static_cast<std::uint32_t>(data[offset]) |
                                  (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
                                  (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
                                  (static_cast<std::uint32_t>(data[offset + 3]) << 24);
        // Large values are taken as Hz and the rest as kHz, so 3,228,000,000 and 3,228,000 both
        // give 3228 MHz.
        const double mhz = raw > 99'999'999 ? raw / 1'000'000.0 : raw / 1'000.0;
        if (mhz < 200 || mhz > 8000) return std::nullopt;
        // Equal neighbours are allowed, but a falling value rejects the table.
        if (!table.empty() && mhz < table.back()) return std::nullopt;
        table.push_back(mhz);
    }
    return table;
}

std::optional<std::vector<double>> select(const std::vector<Candidate>& candidates, int stateCount) {
    std::vector<std::pair<std::string, std::vector<double>>> kept;
    for (const Candidate& candidate : candidates) {
        auto table = parse(candidate.data);
        if (table && table->size() == static_cast<std::size_t>(std::max(stateCount, 0)) && stateCount >= 0) {
            kept.emplace_back(candidate.name, std::move(*table));
        }
    }
    // Once a fitting "-sram" table exists, the others are dropped. The smallest name then wins,
    // whatever order differently named candidates arrive in.
    const bool anySram = std::any_of(kept.begin(), kept.end(), [](const auto& k) { return k.first.ends_with("-sram"); });
    if (anySram) {
        std::erase_if(kept, [](const auto& k) { return !k.first.ends_with("-sram"); });
    }
    if (kept.empty()) return std::nullopt;
    auto first = std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return first->second;
}

}  // namespace MonitorKit::CoreFrequencyTable
