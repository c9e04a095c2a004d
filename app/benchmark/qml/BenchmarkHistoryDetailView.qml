import QtQuick
import QtQuick.Layouts
import ZelkorPro

// A saved run: the result view of its kind (without sharing), or a short text when its
// payload cannot be shown.
Item {
    id: view

    // runDetailData(): result data of a kind, or {kind: "fallback", title, message}
    property var detail: ({})

    signal dismiss()

    Loader {
        anchors.fill: parent
        sourceComponent: view.detail.kind === "cpu" ? cpuView
                       : view.detail.kind === "fallback" ? fallbackView
                       : view.detail.kind ? kindView : null
    }
    Component {
        id: cpuView
        CPUBenchmarkResultView { result: view.detail; onDismiss: view.dismiss() }
    }
    Component {
        id: kindView
        BenchmarkKindResultView { result: view.detail; onDismiss: view.dismiss() }
    }
    Component {
        id: fallbackView
        Item {
            ResultHeader {
                id: header
                anchors { left: parent.left; right: parent.right; top: parent.top }
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 8
                title: view.detail.title || ""
                onDismiss: view.dismiss()
            }
            Text {
                objectName: "fallbackMessage"
                anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }
                anchors.margins: 16
                text: view.detail.message || ""
                textFormat: Text.PlainText
                font.pixelSize: DesignStyle.subheadline
                color: DesignStyle.secondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
            }
        }
    }
}
