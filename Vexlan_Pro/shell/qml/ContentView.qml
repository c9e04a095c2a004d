import QtQuick
import ZelkorPro

// The root view of the main window: the workspace on the shared navigation model, with
// the palette's accent as the tint of selections and controls.
Item {
    palette.highlight: AppPalette.accent
    palette.highlightedText: "white"

    ProMainWorkspaceView {
        anchors.fill: parent
        appModel: ProAppModel
    }

    // Every raise of the review counter while this window exists becomes one review
    // request; the value the counter has when the window opens requests nothing.
    Connections {
        target: ReviewPromptManager
        function onPromptTickChanged() { ReviewPromptManager.requestReview() }
    }

    // Centred with room on both sides for the sidebar, whose foot it must not cover.
    HistoryStoreNotice {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(implicitWidth, parent.width - 2 * 320)
    }
}
