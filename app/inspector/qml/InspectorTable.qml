import QtQuick
import QtQuick.Controls
import QtQml.Models
import ZelkorPro

// One inspector table: a header whose column edges can be dragged within each column's
// bounds, the rows of the screen's current table with alternating backgrounds and the
// shared selection, the row buttons and the name cell's context menu.
Item {
    id: frame

    property SystemInspectorScreen screen
    readonly property InspectorTableModel table: frame.screen ? frame.screen.table : null
    readonly property alias view: tableView

    function hue(key) {
        switch (key) {
        case "primary": return DesignStyle.primary
        case "secondary": return DesignStyle.secondary
        case "tertiary": return DesignStyle.tertiary
        default: return AppPalette[key] !== undefined ? AppPalette[key] : DesignStyle.primary
        }
    }
    function widthOf(column) {
        if (!frame.table) return 0
        frame.table.widthRevision
        return frame.table.columnWidth(column, tableView.width)
    }
    // 1 when a merge has just moved rows, easing to 0: each row is drawn that share
    // of the way back to where it was, so rows slide to their new places. The share is
    // set once per whole pixel of a row's height (PixelEase): a Qt Quick animation set it
    // every tick and drew some sixteen frames for each sample that moved a row.
    readonly property real movePhase: moveEase.value
    PixelEase {
        id: moveEase
        // It moves after every sample: two frames for each move (most of the way with the
        // sample, the rest on the next step all eases share), not one per pixel.
        steps: 2
        shown: frame.visible
        duration: 260
        // Easing.OutCubic, 1 - (1 - t)^3, as a cubic Bézier.
        bezierCurve: [1 / 3, 1, 2 / 3, 1, 1, 1]
        pixelsPerUnit: 36
    }
    Connections {
        target: frame.table
        // A merge that moved nothing only clears the offsets of the last slide: starting
        // the slide again would redraw rows that stand still.
        function onMovesChanged() {
            if (!frame.table.movedRows()) return
            if (DesignStyle.reduceMotion) return
            moveEase.jumpTo(1)
            moveEase.moveTo(0)
        }
    }

    function fitTitle(column, textWidth) {
        if (frame.table) frame.table.fitTitle(column, textWidth + 20)
    }
    // A row is as wide as the columns together; each cell binds its own column's width.
    readonly property real rowWidth: {
        let sum = 0
        for (let column = 0; frame.table && column < frame.table.columns; ++column) sum += frame.widthOf(column)
        return sum
    }

    function fontWeight(weight) {
        return weight >= 3 ? Font.Bold : weight === 2 ? Font.DemiBold : weight === 1 ? Font.Medium : Font.Normal
    }

    Rectangle {
        id: header
        objectName: "tableHeader"
        width: parent.width
        height: 26
        clip: true
        color: AppPalette.dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(0, 0, 0, 0.03)

        Row {
            x: -tableView.contentX
            height: parent.height
            Repeater {
                model: frame.table ? frame.table.columns : 0
                Item {
                    id: headerCell
                    required property int index
                    width: frame.widthOf(index)
                    height: header.height
                    Text {
                        id: title
                        objectName: "columnTitle" + headerCell.index
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: frame.table && frame.table.columnAlignRight(headerCell.index)
                                             ? Text.AlignRight : Text.AlignLeft
                        text: frame.table ? frame.table.columnTitle(headerCell.index) : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: DesignStyle.secondary
                        // The title as drawn, in this language and font, with the margins
                        // around it: its column is never narrower. Told again for the
                        // table of another domain, whose titles may measure the same.
                        function fit() { frame.fitTitle(headerCell.index, title.implicitWidth) }
                        onImplicitWidthChanged: fit()
                        Component.onCompleted: fit()
                        Connections {
                            target: frame
                            function onTableChanged() { title.fit() }
                        }
                    }
                    Rectangle {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: parent.height - 10
                        color: DesignStyle.withOpacity(DesignStyle.secondary, 0.3)
                    }
                    // The drag handle on the column's trailing edge.
                    MouseArea {
                        objectName: "resizeHandle" + headerCell.index
                        anchors.right: parent.right
                        anchors.rightMargin: -4
                        width: 8
                        height: parent.height
                        cursorShape: Qt.SplitHCursor
                        property real startX: 0
                        property real startWidth: 0
                        onPressed: (mouse) => {
                            startX = mapToItem(header, mouse.x, 0).x
                            startWidth = headerCell.width
                        }
                        onPositionChanged: (mouse) => {
                            if (pressed && frame.table)
                                frame.table.resizeColumn(headerCell.index,
                                                         startWidth + mapToItem(header, mouse.x, 0).x - startX)
                        }
                    }
                }
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: DesignStyle.withOpacity(DesignStyle.secondary, 0.25)
        }
    }

    // The rows as a list of row delegates, each a row of cells as wide as the header's
    // columns. A table view laid out its whole viewport again, making its cells anew, at
    // every change of the row count (a typed filter, traffic rows coming and going): some
    // 33 ms of the GUI thread each time. A list adds or drops only the rows at its end, and
    // a row told that its place changed reads its cells again.
    ListView {
        id: tableView
        readonly property KeyboardReveal keyboardReveal: KeyboardReveal { flickable: tableView }
        objectName: "inspectorTableView"
        readonly property int rows: count
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: frame.table
        reuseItems: true
        // Only the rows in sight are made or filled: a filter that brings the rows back
        // after leaving none fills every row the list holds in one step, and the rows
        // kept beyond the view made that step a third longer.
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: frame.rowWidth
        flickableDirection: Flickable.AutoFlickIfNeeded
        ScrollBar.vertical: ZelkorScrollBar { policy: ScrollBar.AsNeeded }
        // The selection is the screen's; the list's own current row would follow the first
        // row and pull the view to it.
        currentIndex: -1
        keyNavigationEnabled: false

        // One Tab stop: Up and Down move the selection (Page Up and Page Down by a page, Home
        // and End to the ends), Space and Enter press the selected row's button, the Menu key
        // or Shift+F10 opens its menu at its name; the selected row shows the ring meanwhile.
        activeFocusOnTab: frame.table !== null && frame.table.rows > 0
        Keys.onUpPressed: frame.moveSelection(-1)
        Keys.onDownPressed: frame.moveSelection(1)
        Keys.onSpacePressed: frame.pressSelectedButton()
        Keys.onReturnPressed: frame.pressSelectedButton()
        Keys.onEnterPressed: frame.pressSelectedButton()
        Keys.onPressed: (event) => {
            if (!frame.table) return
            if (event.modifiers === Qt.NoModifier) {
                const page = Math.max(1, Math.floor(tableView.height / 36) - 1)
                const steps = {[Qt.Key_PageUp]: -page, [Qt.Key_PageDown]: page,
                               [Qt.Key_Home]: -frame.table.rows, [Qt.Key_End]: frame.table.rows}
                if (steps[event.key] !== undefined) {
                    event.accepted = true
                    frame.moveSelection(steps[event.key])
                    return
                }
            }
            if (!DesignStyle.isMenuKey(event.key, event.modifiers) || !frame.screen || frame.screen.selectedKey === "") return
            event.accepted = true
            const row = frame.table.rowOfKey(frame.screen.selectedKey)
            if (row < 0) return
            tableView.positionViewAtIndex(row, ListView.Contain)
            tableView.forceLayout()
            frame.openRowMenu(frame.screen.selectedKey, tableView.itemAtCell(Qt.point(0, row)))
        }

        // The drawn cell at `cell` (x its column, y its row), or null where no row is made.
        function itemAtCell(cell) {
            const line = tableView.itemAtIndex(cell.y)
            return line ? line.cellAt(cell.x) : null
        }

        // With no row selected the ring goes round the table itself.
        FocusRing {
            parent: tableView
            anchors.margins: 1
            control: tableView
            radiusOfControl: 3
            visible: tableView.activeFocus && (!frame.screen || frame.table.rowOfKey(frame.screen.selectedKey) < 0)
        }
        Item {
            readonly property int row: {
                if (!frame.table || !frame.screen) return -1
                frame.table.moveRevision
                return frame.table.rowOfKey(frame.screen.selectedKey)
            }
            parent: tableView.contentItem
            visible: row >= 0 && tableView.activeFocus
            y: row * 36
            width: tableView.contentWidth
            height: 36
            z: 3
            FocusRing {
                control: tableView
                anchors.margins: 1
                radiusOfControl: 3
            }
        }

        delegate: Item {
            id: line
            required property int index
            required property string rowKey
            // New whenever this place's row or cells change: the cells read themselves again.
            required property int revision
            // The place the cells read: the list parks a row whose place went away at a
            // shrink in its pool with no place (-1), and takes it again at the next grow.
            // Parked, the row keeps what it showed: emptying its texts then filling them
            // again at the grow would lay out every parked row's text twice for nothing.
            property int place: index
            Binding on place {
                when: line.index >= 0
                value: line.index
                restoreMode: Binding.RestoreNone
            }

            readonly property bool selected: frame.screen !== null && line.rowKey === frame.screen.selectedKey
            readonly property int moveOffset: {
                if (!frame.table) return 0
                frame.table.moveRevision
                return frame.table.moveOffset(line.rowKey)
            }
            width: frame.rowWidth
            height: 36
            z: line.moveOffset !== 0 && frame.movePhase > 0 ? 1 : 0
            transform: Translate { y: frame.movePhase * line.moveOffset * 36 }

            function cellAt(column) { return cells.itemAt(column) }

            Row {
                Repeater {
                    id: cells
                    model: frame.table ? frame.table.columns : 0
                    delegate: Rectangle {
                        id: cell
                        required property int index
                        readonly property int row: line.place
                        readonly property int column: cell.index
                        readonly property var content: {
                            line.revision
                            return frame.table ? frame.table.cell(line.place, cell.index) : ({})
                        }
                        readonly property string text: cell.content.text ?? ""
                        readonly property string sub: cell.content.sub ?? ""
                        readonly property string colorKey: cell.content.colorKey ?? "primary"
                        readonly property int weight: cell.content.weight ?? 0
                        readonly property string icon: cell.content.icon ?? ""
                        readonly property string symbol: cell.content.symbol ?? ""
                        readonly property string symbolColor: cell.content.symbolColor ?? "secondary"
                        readonly property bool mono: cell.content.mono ?? false
                        readonly property bool button: cell.content.button ?? false
                        readonly property string tip: cell.content.tip ?? ""
                        readonly property int fontSize: cell.content.fontSize ?? 11
                        readonly property bool alignRight: cell.content.alignRight ?? false
                        readonly property string rowKey: line.rowKey
                        readonly property bool selected: line.selected

                        readonly property real textRoom: cell.width - 20 - ((cell.icon.length > 0 || cell.symbol.length > 0) ? 26 : 0)
                        width: frame.widthOf(cell.index)
                        height: 36
                        color: selected ? DesignStyle.withOpacity(AppPalette.accent, 0.22)
                                        : (row % 2 === 1 ? (AppPalette.dark ? Qt.rgba(1, 1, 1, 0.03) : Qt.rgba(0, 0, 0, 0.025))
                                                         : "transparent")

                        TapHandler {
                            acceptedButtons: Qt.LeftButton
                            onTapped: frame.screen.select(cell.selected ? "" : cell.rowKey)
                        }
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            enabled: cell.column === 0
                            onTapped: frame.openRowMenu(cell.rowKey, null)
                        }

                        // Made only in a cell that shows it: a button is the dearest item of a
                        // row to make. Once made it is kept while the row waits in the list's
                        // pool (its place gone at a shrink, its content read as none): a
                        // column's cells show a button or never do, so the row taken again at
                        // the next grow shows it again instead of making it anew.
                        property bool buttonMade: false
                        Loader {
                            active: cell.button || cell.buttonMade
                            visible: cell.button
                            onLoaded: cell.buttonMade = true
                            anchors.centerIn: parent
                            sourceComponent: PlainButton {
                                text: cell.text
                                font.pixelSize: 11
                                padding: 4
                                leftPadding: 12
                                rightPadding: 12
                                // The table is the one Tab stop: Space or Enter presses the selected row's button.
                                focusPolicy: Qt.NoFocus
                                onClicked: frame.screen.rowAction(cell.rowKey, "button")
                            }
                        }

                        Row {
                            visible: !cell.button
                            spacing: 8
                            anchors.verticalCenter: parent.verticalCenter
                            // Placed by x rather than by anchors: the alignment is the column's, read
                            // with the cell's content.
                            x: cell.alignRight ? cell.width - 10 - width : 10

                            Image {
                                visible: cell.icon.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: 18
                                height: 18
                                sourceSize: Qt.size(36, 36)
                                source: cell.icon
                                smooth: true
                                asynchronous: true
                            }
                            SymbolIcon {
                                visible: cell.icon.length === 0 && cell.symbol.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: 18
                                height: 18
                                name: cell.symbol
                                size: 13
                                // On a selected row's accent tint the symbol keeps 3:1 against that tint.
                                color: cell.selected ? DesignStyle.readableOn(frame.hue(cell.symbolColor), cell.color)
                                                     : DesignStyle.symbolOnWindow(frame.hue(cell.symbolColor))
                            }
                            Column {
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 1
                                // As wide as the room, never as wide as the text: a width
                                // bound to the text's own width had every new text laid out
                                // twice, once unbounded to measure it and once to elide it.
                                Text {
                                    width: cell.textRoom
                                    text: cell.text
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                    horizontalAlignment: cell.alignRight ? Text.AlignRight : Text.AlignLeft
                                    font.pixelSize: cell.fontSize
                                    font.weight: frame.fontWeight(cell.weight)
                                    font.family: cell.mono ? "monospace" : Qt.application.font.family
                                    // On a selected row's accent tint the text keeps 4.5:1 against that tint.
                                    color: cell.selected ? DesignStyle.readableOn(frame.hue(cell.colorKey), cell.color)
                                                         : DesignStyle.readableOnWindow(frame.hue(cell.colorKey))
                                    ToolTip.visible: cell.tip.length > 0 && tipHover.hovered
                                    ToolTip.text: cell.tip
                                    HoverHandler { id: tipHover; enabled: cell.tip.length > 0 }
                                }
                                Text {
                                    visible: cell.sub.length > 0
                                    width: cell.textRoom
                                    text: cell.sub
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                    font.pixelSize: 10
                                    color: DesignStyle.secondary
                                }
                            }
                        }

                    }
                }
            }
        }
    }

    // The row menu of `key`: at the pointer, or at the row's name cell `item` from the keyboard.
    function openRowMenu(key, item) {
        const items = frame.screen.rowMenu(key)
        if (items.length === 0) return
        rowMenu.key = key
        rowMenu.items = items
        if (item) rowMenu.popupAt(item)
        else rowMenu.popup()
    }
    // The selected row's own button (a cell that shows one, drawn or not), as a click on it.
    function pressSelectedButton() {
        if (!frame.table || !frame.screen || frame.screen.selectedKey === "") return
        const row = frame.table.rowOfKey(frame.screen.selectedKey)
        for (let column = 0; row >= 0 && column < frame.table.columns; ++column) {
            if (frame.table.cell(row, column).button) {
                frame.screen.rowAction(frame.screen.selectedKey, "button")
                return
            }
        }
    }
    // The row `step` rows below the selected one (above for a negative step, held within the
    // table) becomes selected; from none, the first (the last for End).
    function moveSelection(step) {
        if (!frame.table || !frame.screen || frame.table.rows === 0) return
        const current = frame.table.rowOfKey(frame.screen.selectedKey)
        const last = frame.table.rows - 1
        const row = current >= 0 ? Math.max(0, Math.min(last, current + step)) : (step > last ? last : 0)
        frame.screen.select(frame.table.keyAt(row))
        tableView.positionViewAtIndex(row, ListView.Contain)
    }

    ZelkorMenu {
        id: rowMenu
        property string key
        property var items: []

        Instantiator {
            model: rowMenu.items
            delegate: PlainMenuItem {
                required property var modelData
                text: modelData.title
                palette.windowText: modelData.destructive ? AppPalette.red : DesignStyle.primary
                onTriggered: frame.screen.rowAction(rowMenu.key, modelData.action)
            }
            onObjectAdded: (index, object) => rowMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => rowMenu.removeItem(object)
        }
    }
}
