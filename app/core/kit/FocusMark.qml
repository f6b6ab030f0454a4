import QtQuick
import Tovimbra

// The keyboard focus mark of the kit's controls: an accent ring just outside the control,
// shown only while the control has focus from the keyboard.
Rectangle {
    objectName: "focusMark"
    property Item control: parent
    readonly property var pal: C.of(control)
    property real radiusBase: 10
    anchors.fill: parent
    anchors.margins: -3
    radius: radiusBase + 3
    color: "transparent"
    border.width: 2
    border.color: pal.accent
    visible: control && control.visualFocus === true
    Accessible.ignored: true
}
