import QtQuick
import QtQuick.Controls
import ZelkorPro

// Where a screen saves a file. choose() opens the desktop's own save dialog; where no
// desktop chooser answers, this sheet asks instead: a file name, one of the user's
// folders, and a Save button that says Replace when the file is there already. Either
// way `accepted` hands over the file to write; cancelling changes nothing.
Popup {
    id: sheet

    property alias title: desktop.title
    property alias acceptLabel: desktop.acceptLabel
    property alias proposedName: desktop.proposedName
    property alias filterName: desktop.filterName
    property alias suffix: desktop.suffix
    property alias mimeType: desktop.mimeType
    readonly property alias desktop: desktop
    property var folders: []
    readonly property var target: {
        const folder = folders[folderButton.currentIndex]
        return desktop.target(folder ? folder.path : "", nameField.text)
    }

    signal accepted(url file)

    function choose() { desktop.ask(sheet.parent ? sheet.parent.Window.window : null) }
    function accept() {
        if (!target.valid) return
        const file = target.url
        close()
        accepted(file)
    }

    DesktopSaveChooser {
        id: desktop
        acceptLabel: qsTr("Save")
        onChosen: file => sheet.accepted(file)
        onUnavailable: {
            sheet.folders = desktop.folders()
            folderButton.currentIndex = 0
            nameField.text = desktop.proposedName
            sheet.open()
        }
    }

    anchors.centerIn: Overlay.overlay
    width: 420
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    onOpened: {
        nameField.forceActiveFocus(Qt.TabFocusReason)
        // The name without its suffix is selected, ready to be typed over.
        const dot = nameField.text.lastIndexOf(".")
        nameField.select(0, dot > 0 ? dot : nameField.text.length)
    }
    background: ZelkorMenuBackground {
        radius: 12
    }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: DesignStyle.secondary
    }

    contentItem: Column {
        spacing: 10
        Text {
            width: sheet.availableWidth
            text: sheet.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 15
            font.bold: true
            color: DesignStyle.primary
        }
        FieldLabel { text: qsTr("File name") }
        ZelkorTextField {
            id: nameField
            objectName: "saveSheetName"
            width: sheet.availableWidth
            selectByMouse: true
            KeyNavigation.tab: folderButton
            Keys.onReturnPressed: sheet.accept()
            Keys.onEnterPressed: sheet.accept()
        }
        FieldLabel { text: qsTr("Folder") }
        ZelkorMenuButton {
            id: folderButton
            objectName: "saveSheetFolder"
            width: sheet.availableWidth
            model: sheet.folders.map(folder => folder.title)
            KeyNavigation.tab: cancelButton
        }
        Text {
            objectName: "saveSheetNote"
            width: sheet.availableWidth
            visible: text.length > 0
            text: !sheet.target.valid ? (nameField.text.trim().length > 0 ? qsTr("A file name can't contain “/” or be “.” or “..”.") : "")
                : sheet.target.exists ? qsTr("“%1” is there already. Saving replaces it.").arg(sheet.target.name) : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: sheet.target.exists ? DesignStyle.readableOnWindow(AppPalette.warning) : DesignStyle.secondary
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            PlainButton {
                id: cancelButton
                objectName: "saveSheetCancel"
                text: qsTr("Cancel")
                KeyNavigation.tab: acceptButton
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: sheet.close()
            }
            PlainButton {
                id: acceptButton
                objectName: "saveSheetAccept"
                text: sheet.target.exists ? qsTr("Replace") : sheet.acceptLabel
                enabled: sheet.target.valid
                highlighted: true
                KeyNavigation.tab: nameField
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: sheet.accept()
            }
        }
    }
}
