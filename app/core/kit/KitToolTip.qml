import QtQuick
import QtQuick.Controls
import Tovimbra

// A tooltip for a kit control: shown below its control (never over the row above), after the
// usual delay, while `shown` (typically the control's hovered state).
ToolTip {
    id: tip
    property bool shown: parent && parent.hovered === true
    visible: shown && text !== ""
    delay: 600
    y: parent ? parent.height + 6 : 0
    x: parent ? (parent.width - width) / 2 : 0
    // Stay inside the window sideways: the popup's margins keep it there.
    margins: 8
}
