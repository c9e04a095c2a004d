import QtQuick.Controls

Switch { }
