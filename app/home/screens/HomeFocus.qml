import QtQuick
import Tovimbra

// The keyboard focus mark of the dashboard and the shell: an accent ring around its parent.
Rectangle {
    property bool shown: false
    property real inset: -2
    anchors.fill: parent
    anchors.margins: inset
    radius: 12
    color: "transparent"
    border.width: 2
    border.color: C.accent
    visible: shown
}
