#pragma once

#include <array>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "HealthKit/HistorySample.hpp"

namespace HealthKit::HistoryCSV {

inline constexpr std::array<std::string_view, 7> header{
    "time",         "cpu_percent",           "memory_percent",         "hottest_celsius",
    "system_watts", "network_in_bytes_per_s", "network_out_bytes_per_s",
};

/// The CSV text of `samples` in the given order: the header line, then one line per
/// sample (UTC time "YYYY-MM-DDTHH:MM:SS.mmmZ", percentages and °C and W with two
/// decimals, rates with none), an empty cell for an absent or non-finite value, LF
/// after every line. Numbers never depend on the process locale. Any thread.
std::string encode(std::span<const HistorySample> samples);
std::string encode(const std::deque<HistorySample>& samples);

/// `time` in the CSV's form, milliseconds truncated towards the past.
std::string formatTime(WallTime time);

/// Writes encode(samples) to `file` atomically (UTF-8, no byte-order mark, mode 0644).
/// Returns the error text on failure, in which case an existing file is unchanged.
std::optional<BaseKit::Sentence> write(const std::deque<HistorySample>& samples,
                                       const std::filesystem::path& file);

}  // namespace HealthKit::HistoryCSV
