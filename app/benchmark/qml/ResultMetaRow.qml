import QtQuick
import QtQuick.Layouts
import ZelkorPro

// The line under a result header: the machine that ran it (with the processors it had
// when they were fewer than the machine's), the time of the run, whether the result is
// official and its benchmark version; under it, why a result is not official.
ColumnLayout {
    id: column

    // {model, date, official, reasons, version, processors, processorLimit}
    property var meta: ({})

    spacing: 4
    Layout.fillWidth: true

    RowLayout {
        id: row

        property var meta: column.meta

        spacing: 8
        Layout.fillWidth: true

        Text {
            text: row.meta.model || ""
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.caption
            font.weight: Font.Medium
            color: DesignStyle.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            text: row.meta.date || ""
            textFormat: Text.PlainText
            font.pixelSize: DesignStyle.caption
            color: DesignStyle.secondary
            maximumLineCount: 1
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        StatusBadge {
            objectName: "officialBadge"
            text: row.meta.official ? qsTr("Official") : qsTr("Unofficial")
            color: row.meta.official ? AppPalette.green : AppPalette.yellow
        }
        Rectangle {
            implicitWidth: versionText.implicitWidth + 16
            implicitHeight: versionText.implicitHeight + 8
            radius: height / 2
            color: DesignStyle.withOpacity(DesignStyle.primary, 0.06)
            Text {
                id: versionText
                anchors.centerIn: parent
                text: qsTr("v%1").arg(row.meta.version || "")
                textFormat: Text.PlainText
                font.pixelSize: DesignStyle.caption
                font.weight: Font.DemiBold
                color: DesignStyle.secondary
            }
        }
    }
    Text {
        objectName: "notOfficialReasons"
        visible: !column.meta.official && !!column.meta.reasons
        text: column.meta.reasons || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: DesignStyle.caption
        color: DesignStyle.readableOnWindow(AppPalette.yellow)
        Layout.fillWidth: true
    }
}
