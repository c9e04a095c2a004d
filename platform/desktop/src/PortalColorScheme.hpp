#pragma once

#include <systemd/sd-bus.h>

#include "Platform/DesktopColorScheme.hpp"

namespace Platform {

/// The scheme a portal "color-scheme" value asks for, read from the variant at the
/// message's current position: 1 is "prefer dark", 0 "no preference" and 2 "prefer
/// light" (both light). Read() answers with a variant holding the setting's variant
/// and SettingChanged sends the setting's variant itself, so every variant layer is
/// unwrapped. Unknown for a value that is not an unsigned number (or is no variant).
ColorScheme parsePortalColorScheme(sd_bus_message* message);

}  // namespace Platform
