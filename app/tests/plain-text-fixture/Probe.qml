import QtQuick
import QtQuick.Controls

// A guessed format on line 7; stated formats, and a brace inside a string, elsewhere.
Column {
    property string name: "{"
    Text { text: name }
    Label {
        textFormat: Text.PlainText
        text: "} {"
    }
    Text { textFormat: Text.PlainText; text: name; MouseArea { } }
}
