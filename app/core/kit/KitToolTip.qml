import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovimbra

// The one tooltip of the interface: shown below its control (never over the row above), after
// the usual delay, while `shown` (typically the control's hovered state). Its text is always
// plain: tooltips repeat names from the backend, and the style's own tooltip would render
// markup in them and fetch any image they point at.
ToolTip {
    id: tip
    property bool shown: parent && parent.hovered === true
    visible: shown && text !== ""
    delay: 600
    y: parent ? parent.height + 6 : 0
    x: parent ? (parent.width - width) / 2 : 0
    // Stay inside the window sideways: the popup's margins keep it there.
    margins: 8
    contentItem: Text {
        text: TextCap.tip(tip.text)
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.Material.foreground
    }
}
