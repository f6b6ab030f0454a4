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
        Icon {
            name: badge._style.icon === "dot" ? "fiber_manual_record" : badge._style.icon
            size: 12
            color: badge.strong
            anchors.verticalCenter: parent.verticalCenter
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
