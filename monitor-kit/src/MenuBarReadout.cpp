/*
 * Gives each menu bar readout its raw name and symbol name from one table, and finds a readout
 * again by its raw name.
 */
#include "MonitorKit/MenuBarReadout.hpp"

namespace MonitorKit {

namespace {

struct ReadoutNames {
    std::string_view raw;
    std::string_view symbol;
};

// The enum value is the index, so the rows must follow the enum's order; at() throws for a value
// beyond the table.
constexpr std::array<ReadoutNames, 7> kNames{{
    {"cpu", "cpu"},
    {"memory", "memorychip"},
    {"gpu", "display"},
    {"ane", "brain.head.profile"},
    {"download", "arrow.down"},
    {"upload", "arrow.up"},
    {"power", "bolt.fill"},
}};

}  // namespace

std::string_view rawValue(MenuBarReadout readout) {
    return kNames.at(static_cast<std::size_t>(readout)).raw;
}

std::optional<MenuBarReadout> menuBarReadoutFromRawValue(std::string_view raw) {
    for (auto readout : allMenuBarReadouts) {
        if (rawValue(readout) == raw) return readout;
    }
    return std::nullopt;
}

std::string_view symbolName(MenuBarReadout readout) {
    return kNames.at(static_cast<std::size_t>(readout)).symbol;
}

}  // namespace MonitorKit
