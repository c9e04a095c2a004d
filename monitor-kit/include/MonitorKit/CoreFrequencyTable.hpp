#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace MonitorKit {

/// The frequency tables of CPU clusters, as firmware publishes them.
namespace CoreFrequencyTable {

/// A named table blob ("voltage-states5-sram" and its bytes).
struct Candidate {
    std::string name;
    std::vector<std::uint8_t> data;
};

/// Decodes a blob of 8-byte entries (first 4 bytes: little-endian frequency, in Hz
/// above 99,999,999, else in kHz) into MHz. Absent unless the blob is a non-empty
/// multiple of 8 bytes and every value lies in 200 to 8000 MHz, never decreasing.
std::optional<std::vector<double>> parse(std::span<const std::uint8_t> data);

/// The table for a cluster whose cores have `stateCount` indexed active states: of
/// the candidates that decode to exactly that many entries, the "-sram" ones when
/// there are any, the first by name in plain byte order. Absent when none fits.
std::optional<std::vector<double>> select(const std::vector<Candidate>& candidates, int stateCount);

}  // namespace CoreFrequencyTable

}  // namespace MonitorKit
