import QtQuick
import ZelkorPro

// The buttons of the helper card and the fan screen: the design system's push button,
// bordered or `prominent`, regular or `large`.
ZelkorButton {
}
