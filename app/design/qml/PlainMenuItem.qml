import QtQuick
import ZelkorPro

// A menu entry whose title is not a fixed interface string. Every design-system entry
// draws its title as plain text; the name says why this one must.
ZelkorMenuItem {
}
