import QtQuick

Item {
    property string title
    Text { text: parent.title; textFormat: Text.PlainText }
}
