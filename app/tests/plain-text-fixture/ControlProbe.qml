import QtQuick
import QtQuick.Controls

// Outside text in a control's own title on lines 7, 8 and 9; interface text, a control that
// draws its title in a plain Text, and a type of ours with a title of its own, elsewhere.
Column {
    Button { text: model.name }
    Dialog { title: qsTr("Remove %1").arg(model.name) }
    SwitchProbe { text: model.name }
    Button { text: checked ? qsTr("On") : "Off" }
    MenuItem {
        text: model.name
        contentItem: Text { text: "x"; textFormat: Text.PlainText }
    }
    TitledProbe { title: model.name }
}
