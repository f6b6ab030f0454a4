pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The status line of a session: the badge, then source, speaker and length.
RowLayout {
    id: line
    required property SessionDetailState state
    spacing: 8
    StatusBadge {
        status: line.state.status
        Accessible.role: Accessible.StaticText
        Accessible.name: Kit.statusBadge(line.state.status).label || line.state.status
    }
    Label {
        objectName: "headLine"
        Layout.fillWidth: true
        text: line.state.head
        textFormat: Text.PlainText
        color: C.muted
        font.pixelSize: 13
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
