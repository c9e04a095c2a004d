import QtQuick.Controls

Button { }
