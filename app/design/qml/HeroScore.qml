import QtQuick
import QtQuick.Layouts
import ZelkorPro

// A headline number with an optional unit line and caption line under it, centred. A long
// value shrinks to half size on its one line before it is cut; a new value rolls in from
// below. Texts are shown as given.
Item {
    id: hero

    property string value
    // Unit line; empty for none.
    property string unit
    // Caption line; empty for none.
    property string caption
    property color color: AppPalette.accent

    implicitWidth: lines.implicitWidth
    implicitHeight: lines.implicitHeight

    ColumnLayout {
        id: lines
        anchors.fill: parent
        spacing: 5

        Text {
            id: valueText
            Layout.fillWidth: true
            // A shrunken value takes only the height it is drawn at, so the lines below
            // stay close to it.
            Layout.preferredHeight: contentHeight
            text: hero.value
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 23
            font.pixelSize: 46
            font.weight: Font.ExtraBold
            // The score's colour as far as it reads at 4.5:1 (orange or teal would not).
            color: DesignStyle.readableOnWindow(hero.color)

            transform: Translate { id: roll }
        }

        Text {
            visible: hero.unit.length > 0
            Layout.alignment: Qt.AlignHCenter
            text: hero.unit
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.subheadline
            font.weight: Font.DemiBold
            color: DesignStyle.secondary
        }

        Text {
            visible: hero.caption.length > 0
            Layout.alignment: Qt.AlignHCenter
            text: hero.caption
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.caption
            font.weight: Font.Medium
            color: DesignStyle.tertiary
        }
    }

    ParallelAnimation {
        id: rollIn
        NumberAnimation {
            target: roll
            property: "y"
            from: valueText.height * 0.35
            to: 0
            duration: 300
            easing.type: Easing.BezierSpline
            easing.bezierCurve: DesignStyle.easeOut
        }
        NumberAnimation {
            target: valueText
            property: "opacity"
            from: 0.2
            to: 1
            duration: 300
            easing.type: Easing.BezierSpline
            easing.bezierCurve: DesignStyle.easeOut
        }
    }

    // A live figure (a gauge's read-out) changes several times a second: rolling each one in
    // would keep the number faded. Values that follow within a second show at once.
    Timer {
        id: live
        interval: 1000
    }

    onValueChanged: {
        if (!hero.visible) return
        if (live.running) {
            rollIn.complete()
        } else if (!DesignStyle.reduceMotion) {
            rollIn.restart()
        }
        live.restart()
    }
    // Hidden, it shows its newest figure as it stands and times nothing: a running job
    // goes on changing the value while nobody sees it.
    onVisibleChanged: {
        if (visible) return
        rollIn.complete()
        live.stop()
    }
}
