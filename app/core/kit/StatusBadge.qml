import QtQuick
import Tovimbra

// The status chip of a recording session.
Rectangle {
    id: badge
    property string status
    readonly property var _style: Kit.statusBadge(status)
    readonly property color strong: C.role(_style.tone)

    // From the label's natural width; a narrower badge cuts the label (whole in its name).
    implicitWidth: 16 + 12 + 4 + label.implicitWidth
    Accessible.role: Accessible.StaticText
    Accessible.name: _style.label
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
            id: label
            width: Math.min(implicitWidth, Math.max(0, badge.width - 32))
            elide: Text.ElideRight
            Accessible.ignored: true
            text: badge._style.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: badge.strong
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
