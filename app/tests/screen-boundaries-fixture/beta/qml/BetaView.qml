import QtQuick

Item {
    AlphaCard {}
    SharedCard {}
    AlphaCardFrame {}
}
