import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// A small muted heading, then a card holding the group's entries one below the other.
ColumnLayout {
    id: group
    property string heading
    default property alias entries: card.data
    Layout.fillWidth: true
    spacing: 6

    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        text: group.heading
        wrapMode: Text.WordWrap
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: C.muted
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight + 8
        radius: 14
        color: C.surface
        border.color: C.line
        ColumnLayout {
            id: card
            anchors.left: parent.left; anchors.right: parent.right
            anchors.margins: 4
            y: 4
            spacing: 0
        }
    }
}
