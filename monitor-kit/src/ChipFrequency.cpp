/*
 * Maps a hardware model identifier to a chip name and its P and E core clocks in GHz, using a
 * table built at compile time, and formats such clocks for display. The lookup scans for an exact,
 * case-sensitive match and never falls back to a similar model. An unlisted identifier gives an
 * empty optional, which callers have to handle.
 */
#include "MonitorKit/ChipFrequency.hpp"

#include <array>

#include "BaseKit/FixedDecimal.hpp"

namespace MonitorKit {

namespace {

// The views point at string literals, which live as long as the program, so the table can be
// constexpr and needs no allocation.
struct Row {
    std::string_view modelIdentifier;
    std::string_view chipName;
    double pCoreGHz;
    double eCoreGHz;
};

// The size has to follow the number of rows. One row too many fails to compile, but one too few
// leaves a blank row at the end, and a lookup with an empty identifier would then match it and
// return clocks of 0.
constexpr std::array<Row, 69> table = {{
    {"iPhone14,4", "A15 Bionic", 3.23, 2.02},
    {"iPhone14,5", "A15 Bionic", 3.23, 2.02},
    {"iPhone14,2", "A15 Bionic", 3.23, 2.02},
    {"iPhone14,3", "A15 Bionic", 3.23, 2.02},
    {"iPhone14,7", "A15 Bionic", 3.23, 2.02},
    {"iPhone14,8", "A15 Bionic", 3.23, 2.02},
    {"iPhone15,2", "A16 Bionic", 3.46, 2.02},
    {"iPhone15,3", "A16 Bionic", 3.46, 2.02},
    {"iPhone15,4", "A16 Bionic", 3.46, 2.02},
    {"iPhone15,5", "A16 Bionic", 3.46, 2.02},
    {"iPhone16,1", "A17 Pro", 3.78, 2.11},
    {"iPhone16,2", "A17 Pro", 3.78, 2.11},
    {"iPhone17,1", "A18 Pro", 4.05, 2.42},
    {"iPhone17,2", "A18 Pro", 4.05, 2.42},
    {"iPhone17,3", "A18", 4.04, 2.2},
    {"iPhone17,4", "A18", 4.04, 2.2},
    {"iPhone17,5", "A18", 4.04, 2.2},
    {"iPhone18,1", "A19 Pro", 4.26, 2.59},
    {"iPhone18,2", "A19 Pro", 4.26, 2.59},
    {"iPhone18,4", "A19 Pro", 4.26, 2.59},
    {"iPhone18,3", "A19", 4.26, 2.59},
    {"iPhone18,5", "A19", 4.26, 2.59},
    {"MacBookAir10,1", "M1", 3.2, 2.06},
    {"MacBookPro17,1", "M1", 3.2, 2.06},
    {"Macmini9,1", "M1", 3.2, 2.06},
    {"iMac21,1", "M1", 3.2, 2.06},
    {"iMac21,2", "M1", 3.2, 2.06},
    {"MacBookPro18,1", "M1 Max", 3.23, 2.06},
    {"MacBookPro18,2", "M1 Max", 3.23, 2.06},
    {"MacBookPro18,3", "M1 Pro", 3.23, 2.06},
    {"MacBookPro18,4", "M1 Pro", 3.23, 2.06},
    {"iPad14,8", "M2", 3.49, 2.42},
    {"iPad14,9", "M2", 3.49, 2.42},
    {"Mac14,2", "M2", 3.49, 2.42},
    {"Mac14,15", "M2", 3.49, 2.42},
    {"Mac14,7", "M2", 3.49, 2.42},
    {"Mac14,3", "M2", 3.49, 2.42},
    {"RealityDevice14,1", "M2", 3.49, 2.42},
    {"Mac14,12", "M2 Pro", 3.5, 2.42},
    {"Mac14,9", "M2 Pro", 3.5, 2.42},
    {"Mac14,5", "M2 Max", 3.68, 2.42},
    {"Mac14,6", "M2 Max", 3.68, 2.42},
    {"Mac14,10", "M2 Max", 3.68, 2.42},
    {"Mac14,13", "M2 Max", 3.68, 2.42},
    {"Mac14,14", "M2 Ultra", 3.68, 2.42},
    {"Mac15,12", "M3", 4.05, 2.75},
    {"Mac15,13", "M3", 4.05, 2.75},
    {"Mac15,3", "M3", 4.05, 2.75},
    {"Mac15,4", "M3", 4.05, 2.75},
    {"Mac15,5", "M3", 4.05, 2.75},
    {"Mac15,6", "M3 Pro", 4.05, 2.75},
    {"Mac15,8", "M3 Pro", 4.05, 2.75},
    {"Mac15,10", "M3 Pro", 4.05, 2.75},
    {"Mac15,7", "M3 Max", 4.05, 2.75},
    {"Mac15,9", "M3 Max", 4.05, 2.75},
    {"Mac15,11", "M3 Max", 4.05, 2.75},
    {"iPad16,3", "M4", 4.41, 2.86},
    {"iPad16,4", "M4", 4.41, 2.86},
    {"iPad16,5", "M4", 4.41, 2.86},
    {"iPad16,6", "M4", 4.41, 2.86},
    {"Mac16,1", "M4", 4.41, 2.86},
    {"Mac16,2", "M4", 4.41, 2.86},
    {"Mac16,3", "M4", 4.41, 2.86},
    {"Mac16,10", "M4", 4.41, 2.86},
    {"Mac16,7", "M4 Pro", 4.51, 2.96},
    {"Mac16,8", "M4 Pro", 4.51, 2.96},
    {"Mac16,11", "M4 Pro", 4.51, 2.96},
    {"Mac16,5", "M4 Max", 4.51, 2.96},
    {"Mac16,6", "M4 Max", 4.51, 2.96},
}};

}  // namespace

// The first match wins, so a second row with the same identifier would never be reached. Row order
// has no other effect on the result.
std::optional<ChipFrequency> ChipFrequency::lookup(std::string_view modelIdentifier) {
    for (const Row& row : table) {
        if (row.modelIdentifier == modelIdentifier)
            return ChipFrequency{std::string(row.chipName), row.pCoreGHz, row.eCoreGHz};
    }
    return std::nullopt;
}

// Two decimals are kept even when the table has fewer, so 3.2 is shown as 3.20 GHz.
std::string ChipFrequency::formatGHz(double value) {
    return BaseKit::fixedDecimal(value, 2) + " GHz";
}

}  // namespace MonitorKit
