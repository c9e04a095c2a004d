#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ZelkorPro::WaylandTextInput {

/// Qt's Wayland text input asks the compositor's first seat for its direction and locale
/// whenever a text item lays out while empty (a tooltip's text, a label not filled in
/// yet): on a compositor that announces no seat at all (a headless weston, a kiosk
/// without input devices) the program would crash at the first such item, before or
/// after its first window. Where the program will draw on Wayland, no input method is
/// named (QT_IM_MODULE) and the compositor announces no "wl_seat", Qt's compose input
/// method takes the place of the compositor's: without a seat there is nothing to type
/// with. Call in main() before the QApplication exists; returns why it chose, for the
/// log, when it did.
std::optional<QString> avoidTextInputWithoutSeat();

/// Whether Qt will pick its Wayland platform for these variables (QT_QPA_PLATFORM,
/// XDG_SESSION_TYPE, as Qt reads them): a platform list whose first entry is a Wayland
/// one, or none named in a Wayland session. Pure.
bool drawsOnWayland(const QByteArray& platform, const QByteArray& sessionType);

}  // namespace ZelkorPro::WaylandTextInput
