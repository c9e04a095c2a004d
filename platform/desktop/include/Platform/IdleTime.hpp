#pragma once

#include <optional>

namespace Platform {

/// How long the user has not touched keyboard or mouse, in seconds: the desktop's own
/// input idle time first (GNOME's idle monitor, then the freedesktop screen saver that
/// KDE answers, both on the session bus), logind's idle hint on the system bus last.
/// Absent when none of them answers; an unknown idle time never counts as idle.
/// Blocks for up to a few seconds per bus that does not answer.
std::optional<double> readIdleSeconds();

}  // namespace Platform
