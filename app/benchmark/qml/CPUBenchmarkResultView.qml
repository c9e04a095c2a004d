import QtQuick
import QtQuick.Layouts
import ZelkorPro

// One CPU result: meta row, the score card with the single-/multi-core switch (opening on
// multi-core), the comparison for the chosen pass, category bars, accelerator tiles and
// the workloads of the chosen pass.
BenchmarkResultFrame {
    id: view

    // cpuResultData(): {title, meta, version, caption, tabs: [single, multi]}
    property var result: ({})
    property int selectedTab: 1
    readonly property var tab: result.tabs ? result.tabs[selectedTab] : ({})

    title: result.title || ""

    ResultMetaRow { meta: view.result.meta || ({}) }

    SectionCard {
        title: qsTr("CPU Score")
        icon: "cpu"
        iconColor: AppPalette.blue
        Layout.fillWidth: true
        SegmentedPicker {
            objectName: "cpuTabs"
            Layout.alignment: Qt.AlignHCenter
            label: qsTr("Tab")
            options: [qsTr("Single-Core"), qsTr("Multi-Core")]
            currentIndex: view.selectedTab
            onActivated: index => view.selectedTab = index
        }
        HeroScore {
            objectName: "heroScore"
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            value: view.tab.heroValue || ""
            unit: view.tab.unit || ""
            caption: view.result.caption || ""
            color: view.tab.heroInvalid ? AppPalette.red : AppPalette.blue
        }
    }

    // A new card per tab: switching starts the comparison afresh.
    Loader {
        Layout.fillWidth: true
        active: !!view.tab.metric
        sourceComponent: view.selectedTab === 0 ? singleComparison : multiComparison
    }
    Component {
        id: singleComparison
        LeaderboardComparisonView {
            title: qsTr("Single-Core Comparison")
            iconColor: AppPalette.blue
            metric: "single_core"
            benchmarkVersion: view.result.version || ""
            myScore: view.tab.myScore || 0
            runProcessors: (view.result.meta || {}).processors || 0
            runLimit: (view.result.meta || {}).processorLimit || ""
            runMachine: (view.result.meta || {}).machine || ""
        }
    }
    Component {
        id: multiComparison
        LeaderboardComparisonView {
            title: qsTr("Multi-Core Comparison")
            iconColor: AppPalette.blue
            metric: "multi_core"
            benchmarkVersion: view.result.version || ""
            myScore: view.tab.myScore || 0
            runProcessors: (view.result.meta || {}).processors || 0
            runLimit: (view.result.meta || {}).processorLimit || ""
            runMachine: (view.result.meta || {}).machine || ""
        }
    }

    SectionCard {
        title: qsTr("Category Scores")
        icon: "chart.bar.fill"
        iconColor: AppPalette.blue
        Layout.fillWidth: true
        CategoryBarList {
            bars: view.tab.categories || []
            color: AppPalette.blue
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        visible: (view.tab.tiles || []).length > 0
        Repeater {
            model: view.tab.tiles || []
            MetricTile {
                required property var modelData
                label: modelData.label
                value: modelData.value
                icon: modelData.icon
                color: AppPalette[modelData.color]
            }
        }
    }

    SectionCard {
        title: view.tab.testsTitle || ""
        icon: "list.bullet.rectangle"
        iconColor: AppPalette.blue
        Layout.fillWidth: true
        WorkloadList {
            workloads: view.tab.workloads || []
            color: AppPalette.blue
        }
    }
}
