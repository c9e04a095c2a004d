import QtQuick
import QtQuick.Controls
import ZelkorPro

// The context and pop-up menu of every screen: a rounded panel of ZelkorMenuItem entries.
// The arrows move through the entries, Enter takes one, Escape closes it.
Menu {
    id: menu

    padding: 4
    delegate: ZelkorMenuItem {}
    background: ZelkorMenuBackground {
        implicitWidth: 180
    }
}
