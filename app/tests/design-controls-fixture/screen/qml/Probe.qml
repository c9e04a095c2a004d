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
}
