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
}
