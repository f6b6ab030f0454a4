import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovimbra

// One round key of the PIN pad: a digit on the sunken colour, or an icon. The keyboard focus
// shows as an accent ring.
Button {
    id: key

    property string label
    property string iconName
    property color iconColor: C.onSurface
    // No disc behind it (backspace).
    property bool plain: false

    implicitWidth: 72
    implicitHeight: 72
    padding: 0
    // Material insets the background of a button; a key is a full circle.
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    hoverEnabled: true
    text: label
    Accessible.name: label

    contentItem: Item {
        Text {
            anchors.centerIn: parent
            visible: key.label !== ""
            text: key.label
            textFormat: Text.PlainText
            font.pixelSize: 26
            font.weight: Font.Medium
            color: C.onSurface
            opacity: key.enabled ? 1 : 0.45
        }
        Icon {
            anchors.centerIn: parent
            name: key.iconName
            size: 28
            color: key.iconColor
            opacity: key.enabled ? 1 : 0.45
        }
    }

    background: Rectangle {
        radius: width / 2
        color: key.plain ? "transparent" : C.sunk
        border.width: key.visualFocus ? 2 : 0
        border.color: C.accent
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: C.onSurface
            opacity: !key.enabled ? 0 : key.down ? 0.14 : key.hovered ? 0.06 : 0
            Behavior on opacity { NumberAnimation { duration: 90 } }
        }
    }
}
