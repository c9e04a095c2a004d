import QtQuick
import QtQuick.Layouts
import ZelkorPro

// Every design component in its main states, for looking at them side by side in the light
// and the dark appearance (rendered by ComponentGalleryTest). Not part of the module.
Item {
    id: gallery

    implicitWidth: 1280
    implicitHeight: 1040

    component Caption: Text {
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: DesignStyle.tertiary
        font.capitalization: Font.AllUppercase
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        // Column 1: cards, rows, tiles, badges.
        ColumnLayout {
            Layout.preferredWidth: 400
            Layout.maximumWidth: 400
            Layout.alignment: Qt.AlignTop
            spacing: 14

            Caption { text: "SectionCard · InfoRow" }

            SectionCard {
                Layout.fillWidth: true
                title: "处理器"
                icon: "cpu"
                iconColor: AppPalette.cpu

                InfoRow { Layout.fillWidth: true; label: "型号"; value: "AMD Ryzen 7 7840U"; icon: "cpu" }
                InfoRow { Layout.fillWidth: true; label: "核心"; value: "8 / 16"; icon: "memorychip" }
                InfoRow { Layout.fillWidth: true; label: "Without icon"; value: "42 %" }
            }

            SectionCard {
                Layout.fillWidth: true
                title: "No icon: circle"
                iconColor: AppPalette.success

                Text { textFormat: Text.PlainText; text: "Header falls back to a filled circle."; color: DesignStyle.secondary }
            }

            SectionCard {
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; text: "A card without a title shows only its content."; color: DesignStyle.secondary }
            }

            Caption { text: "MetricTile" }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                MetricTile { label: "单核"; value: "2 431"; icon: "bolt.fill"; color: AppPalette.cpu }
                MetricTile { label: "多核"; value: "14 877"; color: AppPalette.gpu }
                MetricTile { label: "Long value"; value: "123 456 789 012 pts"; icon: "gauge"; color: AppPalette.neural }
            }

            Caption { text: "StatusBadge · GradientLabel" }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                StatusBadge { text: "正常"; color: AppPalette.success }
                StatusBadge { text: "Warm"; color: AppPalette.warning }
                StatusBadge { text: "过热"; color: AppPalette.danger }
                StatusBadge { text: "Running"; color: AppPalette.cpu }
                StatusBadge { text: ""; color: AppPalette.neural }
            }

            GradientLabel { icon: "thermometer"; title: "传感器"; color: AppPalette.tempHot }

            Caption { text: "HistoryRow" }

            ZelkorCard {
                Layout.fillWidth: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 2
                    HistoryRow {
                        Layout.fillWidth: true
                        icon: "speedometer"; color: AppPalette.download
                        title: "Speed test"; subtitle: "2024-05-03 21:14 · Wi-Fi"
                        trailing: "412 Mbps"; trailingColor: AppPalette.download; showsChevron: true
                    }
                    HistoryRow {
                        Layout.fillWidth: true
                        icon: "cpu"; color: AppPalette.cpu
                        title: "CPU benchmark with a rather long title that has to be cut"
                        subtitle: "Yesterday"; trailing: "14 877"; trailingColor: AppPalette.cpu
                    }
                    HistoryRow { Layout.fillWidth: true; icon: "folder"; color: AppPalette.disk; title: "Title only" }
                }
            }

            Caption { text: "ModuleCard" }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                ModuleCard { Layout.alignment: Qt.AlignTop; icon: "cpu"; color: AppPalette.cpu; title: "CPU"; score: "14 877"; caption: "2 min ago" }
                ModuleCard { Layout.alignment: Qt.AlignTop; icon: "chart.bar.fill"; color: AppPalette.gpu; title: "GPU"; score: "" }
                ModuleCard { Layout.alignment: Qt.AlignTop; icon: "externaldrive"; color: AppPalette.disk; title: "Disk"; score: "3.1 GB/s" }
            }
        }

        // Column 2: bars, strips, sparklines, rings, hero scores.
        ColumnLayout {
            Layout.preferredWidth: 400
            Layout.maximumWidth: 400
            Layout.alignment: Qt.AlignTop
            spacing: 14

            Caption { text: "BarRow" }

            ZelkorCard {
                Layout.fillWidth: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 8
                    BarRow { Layout.fillWidth: true; label: "Normal"; value: "62 %"; fraction: 0.62; color: AppPalette.cpu }
                    BarRow { Layout.fillWidth: true; label: "Highlighted"; value: "14 877"; fraction: 0.9; color: AppPalette.cpu; highlighted: true }
                    BarRow { Layout.fillWidth: true; label: "Dim label"; value: "30 %"; fraction: 0.3; color: AppPalette.memory; dimLabel: true }
                    BarRow { Layout.fillWidth: true; label: "No value"; fraction: 0.45; color: AppPalette.disk }
                    BarRow { Layout.fillWidth: true; label: "Below 0"; value: "-10 %"; fraction: -0.1; color: AppPalette.gpu }
                    BarRow { Layout.fillWidth: true; label: "Above 1"; value: "130 %"; fraction: 1.3; color: AppPalette.gpu }
                    BarRow { Layout.fillWidth: true; label: "Tiny"; value: "2 %"; fraction: 0.02; color: AppPalette.network }
                }
            }

            Caption { text: "StatStrip" }

            StatStrip {
                Layout.fillWidth: true
                items: [
                    StatItem { icon: "arrow.down.circle"; color: AppPalette.download; value: "412.6"; label: "download" },
                    StatItem { icon: "arrow.up.circle"; color: AppPalette.upload; value: "38.2"; label: "Upload" },
                    StatItem { icon: "wifi"; color: AppPalette.ping; value: "12 ms"; label: "ping" },
                    StatItem { icon: "bolt.fill"; color: AppPalette.power; value: "1234567.89"; label: "long value" }
                ]
            }

            StatStrip {
                Layout.fillWidth: true
                items: [
                    StatItem { icon: "cpu"; color: AppPalette.cpu; value: "8"; label: "same" },
                    StatItem { icon: "cpu"; color: AppPalette.cpu; value: "8"; label: "same" }
                ]
            }

            Caption { text: "Sparkline: series · flat · negative · one value" }

            ZelkorCard {
                Layout.fillWidth: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 10
                    Sparkline {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        color: AppPalette.cpu
                        values: [12, 18, 15, 30, 42, 38, 55, 47, 61, 58, 72, 64, 80, 77, 69]
                    }
                    Sparkline { Layout.fillWidth: true; Layout.preferredHeight: 30; color: AppPalette.memory; values: [5, 5, 5, 5, 5] }
                    Sparkline { Layout.fillWidth: true; Layout.preferredHeight: 30; color: AppPalette.danger; values: [-3, -12, -7, -20, -1, -9] }
                    Sparkline { Layout.fillWidth: true; Layout.preferredHeight: 20; color: AppPalette.success; values: [4] }
                }
            }

            Caption { text: "RingGauge" }

            RowLayout {
                spacing: 22

                RingGauge {
                    value: 0.35; size: 72; lineWidth: 8; color: AppPalette.cpu
                    gradientEndColor: AppPalette.gradientEndColor(AppPalette.cpu)
                    Text { textFormat: Text.PlainText; text: "35%"; font.pixelSize: 14; font.weight: Font.Bold; color: DesignStyle.primary }
                }
                RingGauge {
                    value: 0.75; overlayValue: 0.5; size: 72; lineWidth: 8; color: AppPalette.memory
                    overlayColor: AppPalette.warning
                    Text { textFormat: Text.PlainText; text: "75+50"; font.pixelSize: 12; color: DesignStyle.secondary }
                }
                RingGauge { value: -0.2; overlayValue: 0.3; size: 56; lineWidth: 6; color: AppPalette.gpu; overlayColor: AppPalette.neural }
                RingGauge { value: 1.4; overlayValue: 0.2; size: 56; lineWidth: 6; color: AppPalette.danger; overlayColor: AppPalette.neural }
            }

            Caption { text: "HeroScore" }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                HeroScore { Layout.alignment: Qt.AlignTop; Layout.fillWidth: true; Layout.preferredWidth: 1; value: "14 877"; unit: "points"; caption: "CPU · multi-core"; color: AppPalette.cpu }
                HeroScore { Layout.alignment: Qt.AlignTop; Layout.fillWidth: true; Layout.preferredWidth: 1; value: "412"; color: AppPalette.download }
                HeroScore { Layout.alignment: Qt.AlignTop; Layout.fillWidth: true; Layout.preferredWidth: 1; value: "1 234 567 890"; unit: "Mbps"; color: AppPalette.accent }
            }
        }

        // Column 3: progress and action components, the arc gauge.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 14

            Caption { text: "PhasePips" }

            PhasePips { labels: ["PING", "DOWNLOAD", "UPLOAD"]; doneCount: 1; activeIndex: 1; activeColor: AppPalette.download }
            PhasePips { labels: ["PING", "DOWNLOAD", "UPLOAD"]; doneCount: 2; activeIndex: 1; activeColor: AppPalette.upload }
            PhasePips { labels: ["PING", "DOWNLOAD", "UPLOAD"]; doneCount: 0 }
            PhasePips { labels: ["PING", "DOWNLOAD", "UPLOAD"]; doneCount: 3; activeIndex: 5 }

            Caption { text: "GlassButton" }

            Flow {
                Layout.fillWidth: true
                spacing: 14
                GlassButton { icon: "play.fill"; title: "开始测试"; color: AppPalette.accent }
                GlassButton { icon: "play.fill"; title: "Running"; color: AppPalette.cpu; isRunning: true }
                GlassButton { title: "No icon"; color: AppPalette.success }
            }
            GlassButton { icon: "arrow.clockwise"; title: "Full width"; color: AppPalette.gpu; fullWidth: true }

            Caption { text: "ZelkorBusyIndicator: default · 20 · 16 · stopped" }

            RowLayout {
                spacing: 14
                ZelkorBusyIndicator { running: true }
                ZelkorBusyIndicator { running: true; implicitWidth: 20; implicitHeight: 20 }
                ZelkorBusyIndicator { running: true; implicitWidth: 16; implicitHeight: 16 }
                ZelkorBusyIndicator { running: false }
            }

            Caption { text: "ZelkorSwitch: on · off · small · disabled on · disabled off" }

            RowLayout {
                spacing: 14
                ZelkorSwitch { checked: true }
                ZelkorSwitch { checked: false }
                ZelkorSwitch { checked: true; small: true }
                ZelkorSwitch { checked: true; enabled: false }
                ZelkorSwitch { checked: false; enabled: false }
                ZelkorSwitch { checked: true; text: "<b>Titled</b>" }
            }

            Caption { text: "ZelkorButton: bordered · prominent · small · large · destructive · flat · disabled" }

            Flow {
                Layout.fillWidth: true
                spacing: 10
                ZelkorButton { text: "Bordered" }
                ZelkorButton { text: "Prominent"; prominent: true }
                ZelkorButton { text: "Small"; small: true }
                ZelkorButton { text: "Small prominent"; small: true; prominent: true }
                ZelkorButton { text: "Large"; large: true; symbol: "play.fill" }
                ZelkorButton { text: "Delete"; destructive: true }
                ZelkorButton { text: "Flat"; flat: true }
                ZelkorButton { text: "Disabled"; enabled: false }
                ZelkorButton { text: "Disabled prominent"; prominent: true; enabled: false }
                ZelkorButton { text: "Running"; prominent: true; running: true }
            }

            Caption { text: "ZelkorMenuButton · ZelkorTextField: empty · filled · focused · disabled" }

            Flow {
                Layout.fillWidth: true
                spacing: 10
                ZelkorMenuButton { model: ["System Default", "English", "<i>Markup</i>"] }
                ZelkorMenuButton { model: ["Disabled"]; enabled: false }
                ZelkorTextField { placeholderText: "E-mail" }
                ZelkorTextField { text: "name@example.org" }
                ZelkorTextField { placeholderText: "Focused"; focus: true }
                ZelkorTextField { placeholderText: "Disabled"; enabled: false }
                ZelkorTextField { placeholderText: "Search"; search: true }
                ZelkorTextField { text: "vim"; search: true }
            }

            Caption { text: "ZelkorToolButton · ZelkorCheckBox · ZelkorRadioButton · ZelkorProgressBar · menu entries" }

            Flow {
                Layout.fillWidth: true
                spacing: 10
                ZelkorToolButton { symbol: "arrow.clockwise"; text: "Rescan" }
                ZelkorToolButton { symbol: "eye"; text: "Checked"; checkable: true; checked: true }
                ZelkorToolButton { symbol: "power"; text: "Quit"; destructive: true }
                ZelkorToolButton { symbol: "folder"; enabled: false }
                ZelkorCheckBox { text: "<b>Unchecked</b>" }
                ZelkorCheckBox { text: "Checked"; checked: true }
                ZelkorRadioButton { text: "Chosen"; checked: true }
                ZelkorRadioButton { text: "Other" }
                ZelkorRadioButton { text: "Disabled"; enabled: false }
                ZelkorProgressBar { value: 0.4 }
                ZelkorProgressBar { value: 0.8; tint: AppPalette.green; thickness: 4 }
                Rectangle {
                    width: 200
                    height: entries.implicitHeight + 8
                    radius: 8
                    color: AppPalette.dark ? "#2B2B2E" : "#FAFAFA"
                    Column {
                        id: entries
                        x: 4
                        y: 4
                        width: 192
                        ZelkorMenuItem { width: parent.width; text: "Copy Path" }
                        ZelkorMenuItem { width: parent.width; text: "Highlighted"; highlighted: true }
                        ZelkorMenuItem { width: parent.width; text: "By Size"; checkable: true; checked: true }
                        ZelkorMenuItem { width: parent.width; text: "Disabled"; enabled: false }
                    }
                }
            }

            Caption { text: "GoButton: idle · running · again" }

            RowLayout {
                spacing: 24
                GoButton { state: GoButtonState.Idle }
                GoButton { state: GoButtonState.Running }
                GoButton { state: GoButtonState.Again }
            }

            Caption { text: "ArcGauge: 55 · idle · 0 · 250 (no minor ticks)" }

            GridLayout {
                columns: 2
                columnSpacing: 8
                rowSpacing: 8

                Rectangle {
                    color: "#161618"
                    radius: 20
                    implicitWidth: 220
                    implicitHeight: 220
                    ArcGauge {
                        anchors.centerIn: parent
                        value: 55; ladder: [0, 10, 100]; trackRadius: 70; needleLength: 56
                        activeColor: AppPalette.download
                        gradientEndColor: AppPalette.gradientEndColor(AppPalette.cpu)
                    }
                }
                Rectangle {
                    color: "#161618"
                    radius: 20
                    implicitWidth: 220
                    implicitHeight: 220
                    ArcGauge {
                        anchors.centerIn: parent
                        value: 55; ladder: [0, 10, 100]; trackRadius: 70; needleLength: 56; isIdle: true
                    }
                }
                Rectangle {
                    color: "#161618"
                    radius: 20
                    implicitWidth: 220
                    implicitHeight: 220
                    ArcGauge {
                        anchors.centerIn: parent
                        value: 0; ladder: [0, 1, 5, 10, 50, 100, 500, 1000]; trackRadius: 70; needleLength: 56
                        minorPerSegment: 1
                    }
                }
                Rectangle {
                    color: "#161618"
                    radius: 20
                    implicitWidth: 220
                    implicitHeight: 220
                    ArcGauge {
                        anchors.centerIn: parent
                        value: 250; ladder: [0, 2.5, 10, 100]; trackRadius: 70; needleLength: 56
                        minorPerSegment: 0; activeColor: AppPalette.upload
                    }
                }
            }
        }
    }
}
