import QtQuick
import QtQuick.Controls
import ZelkorPro

// The main window.
ApplicationWindow {
    id: window
    width: 1260
    height: 740
    minimumWidth: 1150
    minimumHeight: 620
    visible: true
    title: "Zelkor Pro"

    // The theme reaches the controls only through roles set on the window; mirror the
    // application palette, which the appearance settings switch between light and dark.
    palette.window: ApplicationPalette.window
    palette.windowText: ApplicationPalette.windowText
    palette.base: ApplicationPalette.base
    palette.alternateBase: ApplicationPalette.alternateBase
    palette.text: ApplicationPalette.text
    palette.button: ApplicationPalette.button
    palette.buttonText: ApplicationPalette.buttonText
    palette.brightText: ApplicationPalette.brightText
    palette.light: ApplicationPalette.light
    palette.midlight: ApplicationPalette.midlight
    palette.mid: ApplicationPalette.mid
    palette.dark: ApplicationPalette.dark
    palette.shadow: ApplicationPalette.shadow
    palette.toolTipBase: ApplicationPalette.toolTipBase
    palette.toolTipText: ApplicationPalette.toolTipText
    palette.placeholderText: ApplicationPalette.placeholderText
    palette.link: ApplicationPalette.link
    palette.disabled.text: ApplicationPalette.disabledText
    palette.disabled.buttonText: ApplicationPalette.disabledButtonText
    palette.disabled.windowText: ApplicationPalette.disabledWindowText

    // A closed dialog, menu or other pop-up gives the keyboard back to what opened it.
    FocusReturn {}

    // Closed into the tray, minimised or unmapped, and before its first expose, the window
    // may stay unseen for days: its content is hidden with it, so every screen reads as
    // off screen (monitors stop, spinners and pulses stand still) and nothing animates,
    // polishes or times for a window nobody sees.
    ContentView {
        anchors.fill: parent
        visible: WindowExposure.exposed
    }
}
