import QtQuick
import Tovimbra

// The status chip of a recording session.
Rectangle {
    id: badge
    property string status
    readonly property var _style: Kit.statusBadge(status)
    readonly property color strong: C.role(_style.tone)

    implicitWidth: row.implicitWidth + 16
    implicitHeight: Math.max(22, row.implicitHeight + 6)
    radius: 20
    color: C.soft(_style.tone)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Item {
            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                visible: badge._style.icon === "dot"
                anchors.centerIn: parent
                width: 8
                height: 8
                radius: 4
                color: badge.strong
            }
            Icon {
                visible: badge._style.icon !== "dot"
                name: visible ? badge._style.icon : ""
                size: 12
                color: badge.strong
            }
        }
        Text {
            text: badge._style.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: badge.strong
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
