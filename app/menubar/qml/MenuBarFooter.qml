import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The tray panel's foot: the keep-awake and privacy switches, then "open main window"
// and "quit". A switch shows its owner's state, so a refusal turns it back off.
ColumnLayout {
    id: footer

    property MenuBarController controller
    property PrivacyMonitor privacy
    signal openApp()
    signal quitApp()

    spacing: 8

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4

        PanelSwitch {
            symbol: "cup.and.saucer"
            text: qsTr("防休眠 (Keep Awake)")
            checked: footer.controller ? footer.controller.keepAwake : false
            onToggled: if (footer.controller) footer.controller.keepAwake = checked
        }
        Label {
            Layout.fillWidth: true
            visible: footer.controller !== null && footer.controller.keepAwakeFailure !== ""
            text: footer.controller ? footer.controller.keepAwakeFailure : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 10
            color: DesignStyle.readableOnWindow(AppPalette.orange)
        }
        PanelSwitch {
            symbol: "camera.metering.spot"
            text: qsTr("隐私防窥监测 (Privacy)")
            checked: footer.privacy ? footer.privacy.enabled : false
            onToggled: if (footer.privacy) footer.privacy.enabled = checked
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: footer.privacy !== null && footer.privacy.statusText !== ""
            text: footer.privacy ? footer.privacy.statusText : ""
            wrapMode: Text.Wrap
            font.pixelSize: 10
            color: DesignStyle.secondary
        }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: DesignStyle.withOpacity(DesignStyle.primary, 0.1) }

    RowLayout {
        Layout.fillWidth: true
        ZelkorToolButton {
            symbol: "macwindow"
            text: qsTr("打开主界面")
            onClicked: footer.openApp()
        }
        Item { Layout.fillWidth: true }
        ZelkorToolButton {
            symbol: "power"
            text: qsTr("退出")
            destructive: true
            onClicked: footer.quitApp()
        }
    }
}
