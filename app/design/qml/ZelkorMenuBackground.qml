import QtQuick
import ZelkorPro

// The rounded panel under every pop-up menu's entries.
Rectangle {
    implicitWidth: 180
    radius: 8
    color: AppPalette.dark ? "#2B2B2E" : "#FAFAFA"
    border.width: 1
    border.color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.14)
}
