import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovimbra

// The one tooltip of the interface: shown below its control (never over the row above), after
// the usual delay, while `shown` (typically the control's hovered state). Its text is always
// plain: tooltips repeat names from the backend, and the style's own tooltip would render
// markup in them and fetch any image they point at.
// A press on the control puts the hint away until the pointer leaves: what the press opens
// (a menu below the button) is not to lie under it.
ToolTip {
    id: tip
    property bool shown: parent && parent.hovered === true
    property bool _hushed: false
    visible: shown && !_hushed && text !== ""
    Connections {
        target: tip.parent
        ignoreUnknownSignals: true
        function onPressedChanged() { if (tip.parent.pressed) tip._hushed = true }
        function onHoveredChanged() { if (!tip.parent.hovered) tip._hushed = false }
        // The keyboard arriving anew (Tab) may show it again; a menu taking the focus may not.
        function onVisualFocusChanged() { if (tip.parent.visualFocus) tip._hushed = false }
    }
    delay: 600
    y: parent ? parent.height + 6 : 0
    x: parent ? (parent.width - width) / 2 : 0
    // Stay inside the window sideways: the popup's margins keep it there.
    margins: 8
    // The palette where the hint's control is (the style's tooltip is always of the dark
    // theme): in the dark theme the hint is a surface as dark as the menus around it, in the
    // light one the style's grey.
    readonly property var pal: C.of(tip.parent)
    background: Rectangle {
        implicitHeight: 24
        radius: 2
        color: tip.pal.dark ? tip.pal.sunk : tip.Material.tooltipColor
        border.width: tip.pal.dark ? 1 : 0
        border.color: tip.pal.line
    }
    contentItem: Text {
        text: TextCap.tip(tip.text)
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.Material.foreground
    }
}
