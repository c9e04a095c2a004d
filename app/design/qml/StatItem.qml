import QtQuick

// One cell of a StatStrip: a symbol, a value and a small label. Every item is its own cell,
// even when two carry the same fields.
QtObject {
    property string icon
    property color color
    property string value
    property string label
}
