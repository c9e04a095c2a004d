import QtQuick
import QtQuick.Controls
import ZelkorPro

// The card container of the design system: the content inset by 18 on every edge over a
// translucent rounded fill (corner radius 20), tinted underneath by `gradient` at 0.08
// when one is given, with a hairline border and a soft shadow 4 px below.
Pane {
    id: card

    // Tint under the fill; null for a plain card.
    property Gradient gradient: null
    // The flat colour the card lies on, when the owner knows it (transparent: unknown). A
    // plain card then covers its inside with the one opaque colour its translucent layers
    // make over that backdrop: the software renderer skips whatever lies beneath an opaque
    // rectangle, so a change inside the card no longer blends the shadow and fill layers
    // again (tall blends that Qt hands to its thread pool, one wake-up each).
    property color backdrop: "transparent"
    readonly property color fillColor: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.6)

    padding: 18

    background: Item {
        // A blurred shadow (black 0.06, radius 12, 4 px down) built from a few widening
        // layers, which needs no graphical-effects module.
        Repeater {
            model: 4
            Rectangle {
                required property int index
                readonly property real spread: (index + 1) * 3
                x: -spread
                y: 4 - spread
                width: card.width + 2 * spread
                height: card.height + 2 * spread
                radius: 20 + spread
                color: "black"
                opacity: 0.06 / 4
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 20
            visible: card.gradient !== null
            gradient: card.gradient
            opacity: 0.08
        }

        Rectangle {
            anchors.fill: parent
            radius: 20
            color: card.fillColor
        }

        // Inset so that it stays inside the rounded corners (20 × (1 − 1/√2) < 6) and
        // under the border; the shadow layers all cover this part of the card.
        Rectangle {
            readonly property color shaded: Qt.tint(Qt.tint(Qt.tint(Qt.tint(card.backdrop, Qt.rgba(0, 0, 0, 0.015)),
                Qt.rgba(0, 0, 0, 0.015)), Qt.rgba(0, 0, 0, 0.015)), Qt.rgba(0, 0, 0, 0.015))
            visible: card.gradient === null && card.backdrop.a === 1
            anchors.fill: parent
            anchors.margins: 6
            color: Qt.tint(shaded, card.fillColor)
        }

        HairlineBorder {
            anchors.fill: parent
            radius: 20
            topOpacity: 0.14
            bottomOpacity: 0.05
        }
    }
}
