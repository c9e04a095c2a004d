#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace MonitorKit {

/// The one live value the tray readout shows. Stored in settings by its raw value.
enum class MenuBarReadout { cpu, memory, gpu, ane, download, upload, power };

/// Every readout in declaration order.
inline constexpr std::array<MenuBarReadout, 7> allMenuBarReadouts{
    MenuBarReadout::cpu,      MenuBarReadout::memory, MenuBarReadout::gpu,   MenuBarReadout::ane,
    MenuBarReadout::download, MenuBarReadout::upload, MenuBarReadout::power,
};

/// The stored form: "cpu", "memory", "gpu", "ane", "download", "upload", "power".
std::string_view rawValue(MenuBarReadout readout);

/// The readout with this exact (case-sensitive) raw value; absent for any other text.
std::optional<MenuBarReadout> menuBarReadoutFromRawValue(std::string_view raw);

/// The system symbol shown beside the value ("cpu", "memorychip", "display",
/// "brain.head.profile", "arrow.down", "arrow.up", "bolt.fill"); the application
/// maps these names onto its icon font.
std::string_view symbolName(MenuBarReadout readout);

}  // namespace MonitorKit
