#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

/// What a Wayland compositor announces to its clients, asked over its socket in the
/// protocol's own wire format (no client library): the interfaces of its globals, such as
/// "wl_seat", the input devices. Safe from any thread; keeps no state.
namespace WaylandCompositor {

/// The socket a Wayland client of this session connects to: WAYLAND_DISPLAY as a path
/// when absolute, else below XDG_RUNTIME_DIR ("wayland-0" when WAYLAND_DISPLAY is unset
/// or empty); absent without a runtime folder for a relative name.
std::optional<std::filesystem::path> socketPath(const char* display, const char* runtimeDir);

/// What the replies to a registry request held so far.
struct RegistryReplies {
    std::vector<std::string> interfaces;  ///< each global's interface, in announced order
    bool complete = false;                ///< the sync callback came: every global was announced
};

/// Reads the whole events at the start of `bytes`, sent to a client that asked for the
/// registry as object `registry` and then for a sync callback as object `callback`:
/// global events of the registry add their interface, the callback's done event
/// completes it, other events are passed over. Returns how many bytes it read (a
/// partial event at the end stays for the next call), or absent on an event no
/// compositor sends (a size below its header, a string running past its event) or an
/// error event of the display.
std::optional<std::size_t> readRegistryEvents(std::string_view bytes, std::uint32_t registry, std::uint32_t callback,
                                              RegistryReplies& replies);

/// The interfaces the compositor at `socket` announces, asked and read within `wait`;
/// absent when nothing listens there, it does not answer in time or its answer cannot
/// be read.
std::optional<std::vector<std::string>> announcedInterfaces(const std::filesystem::path& socket,
                                                           std::chrono::milliseconds wait);

}  // namespace WaylandCompositor

}  // namespace Platform
