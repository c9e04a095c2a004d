import QtQuick
import QtQuick.Layouts
import ZelkorPro

// An older CPU record: its best score and the per-category scores it kept.
BenchmarkResultFrame {
    id: view

    // legacyDetailData(): {title, heroValue, heroInvalid, caption, single, multi}
    property var detail: ({})

    title: detail.title || ""

    SectionCard {
        title: qsTr("CPU Score")
        icon: "cpu"
        iconColor: AppPalette.blue
        Layout.fillWidth: true
        HeroScore {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            value: view.detail.heroValue || ""
            unit: "CPU Score"
            caption: view.detail.caption || ""
            color: view.detail.heroInvalid ? AppPalette.red : AppPalette.blue
        }
    }
    SectionCard {
        title: qsTr("Single-Core")
        icon: "chart.bar.fill"
        iconColor: AppPalette.blue
        Layout.fillWidth: true
        CategoryBarList { bars: view.detail.single || [] }
    }
    SectionCard {
        title: qsTr("Multi-Core")
        icon: "chart.bar.fill"
        iconColor: AppPalette.blue
        Layout.fillWidth: true
        CategoryBarList { bars: view.detail.multi || [] }
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: qsTr("Saved by an older version: per-test details were not recorded.")
        font.pixelSize: DesignStyle.caption
        color: DesignStyle.secondary
        wrapMode: Text.Wrap
    }
}
