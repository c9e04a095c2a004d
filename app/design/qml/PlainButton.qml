import QtQuick
import ZelkorPro

// A push button whose title is drawn as plain text. The style's own label guesses the
// format, so a title that carries a name from outside ("<img src=a.png>") would be drawn
// as markup; any button whose title is not a fixed interface string is this one. It is
// the design system's bordered button.
ZelkorButton {
}
