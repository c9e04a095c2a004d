import QtQuick
import ZelkorPro

// Uses of components from another file: a caption faded by the group around it, one on a
// fill of its own, one through a component of this file's that fades it once more, and a
// faded icon.
Item {
    Item {
        opacity: 0.6
        Caption {}
        Glyph {}
    }
    Rectangle {
        color: AppPalette.accent
        Caption {}
    }
    Shelf { opacity: 0.5 }
}
