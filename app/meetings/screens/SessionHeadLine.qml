pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The status line of a session: the badge, then source, speaker and length.
RowLayout {
    id: line
    required property SessionHeader header
    spacing: 8
    StatusBadge {
        status: line.header.status
        Accessible.role: Accessible.StaticText
        Accessible.name: Kit.statusBadge(line.header.status).label || line.header.status
    }
    Label {
        objectName: "headLine"
        Layout.fillWidth: true
        text: line.header.head
        textFormat: Text.PlainText
        color: C.muted
        font.pixelSize: 13
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
