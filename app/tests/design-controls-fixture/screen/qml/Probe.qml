import QtQuick
import QtQuick.Controls as Q

Item {
    // Button { } in a comment is not a control
    property string hint: "Switch { }"
    ZelkorButton { text: qsTr("Ok") }
    Button { text: qsTr("Bare") }
    Q.ComboBox { }
    ZelkorSwitch { }
    component Field: TextField { }
    Switch {}
    BusyIndicator { running: true }
    Item { OpacityAnimator on opacity { } }
    ZelkorBusyIndicator { }
    ToolButton { }
    Q.Menu {
        MenuItem { }
        PlainMenuItem { }
        MenuSeparator { }
    }
    ZelkorMenu { ZelkorMenuItem { } }
    CheckBox { }
    RadioButton { }
    ProgressBar { }
    ListView { delegate: ItemDelegate { } }
    Dialog { }
    ScrollBar.vertical: ScrollBar { }
    ZelkorTextField { background: null }
    ZelkorTextField { search: true; Rectangle { border.color: "red" } }
    ListView { ScrollIndicator.vertical: ScrollIndicator { } }
    Q.ScrollView { ScrollBar.vertical.policy: ScrollBar.AlwaysOn }
    ZelkorScrollView { ScrollBar.vertical: ZelkorScrollBar { } }
    FileDialog { }
    Item { TapHandler { acceptedButtons: Qt.RightButton; onTapped: rowMenu.popup() } ZelkorMenu { id: rowMenu } }
    Popup { modal: true; focus: true }
    Popup {
        id: asked
        modal: true
        onOpened: DesignStyle.focusFirstWithin(contentItem)
        contentItem: Item { Keys.onTabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(asked.contentItem, true) }
    }
    ZelkorButton { background: Rectangle { radius: 4 } }
    ZelkorButton { id: ringed; background: Rectangle { FocusRing { control: ringed } } }
}
