import QtQuick
import ZelkorPro

// A caption inside a component, so that a use of this one fades the caption too.
Column {
    Caption { opacity: 0.8 }
}
