import QtQuick
import QtQuick.Controls

// Insets its content on the left and right by the screen margin: 24 in the regular size
// class, which every desktop window has, and 16 in the compact one. Top and bottom are
// never padded.
Pane {
    property bool compact: false

    leftPadding: compact ? 16 : 24
    rightPadding: compact ? 16 : 24
    topPadding: 0
    bottomPadding: 0
    background: null
}
