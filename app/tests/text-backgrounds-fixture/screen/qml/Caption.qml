import QtQuick
import ZelkorPro

// A component whose text fills nothing under it: it is drawn at the opacity and on the
// fill of wherever another file places it.
Item {
    Text { text: "-"; textFormat: Text.PlainText; color: DesignStyle.secondary }
}
