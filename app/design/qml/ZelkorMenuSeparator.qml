import QtQuick
import QtQuick.Controls
import ZelkorPro

// The hairline between groups of a ZelkorMenu's entries.
MenuSeparator {
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8
    contentItem: Rectangle {
        implicitWidth: 160
        implicitHeight: 1
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.14) : Qt.rgba(0, 0, 0, 0.12)
    }
}
