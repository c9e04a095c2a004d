import QtQuick
import QtQuick.Layouts
import ZelkorPro

// The root view of the main window: the workspace on the shared navigation model, with
// the palette's accent as the tint of selections and controls.
Item {
    palette.highlight: AppPalette.accent
    palette.highlightedText: "white"

    // The notice takes a strip of its own below the workspace rather than lying over the
    // bottom of the page; while the store is persistent it takes no room at all.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ProMainWorkspaceView {
            objectName: "mainWorkspace"
            Layout.fillWidth: true
            Layout.fillHeight: true
            appModel: ProAppModel
        }

        HistoryStoreNotice {
            objectName: "historyStoreNotice"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width - 32
            Layout.topMargin: 8
            Layout.bottomMargin: 8
        }
    }

    // Every raise of the review counter while this window exists becomes one review
    // request; the value the counter has when the window opens requests nothing.
    Connections {
        target: ReviewPromptManager
        function onPromptTickChanged() { ReviewPromptManager.requestReview() }
    }
}
