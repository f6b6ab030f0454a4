import QtQuick
import QtQuick.Controls
import Tovimbra

// A task status in its colours; an unknown status is shown as it came, in muted colours.
Rectangle {
    id: pill
    property string status
    readonly property color strong: status === "IN_PROGRESS" ? C.info : status === "DONE" ? C.accent
                                  : status === "CANCELLED" ? C.live : C.muted
    readonly property color soft: status === "IN_PROGRESS" ? C.infoSoft : status === "DONE" ? C.accentSoft
                                : status === "CANCELLED" ? C.liveSoft : C.sunk
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: soft
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text
    Label {
        id: label
        anchors.centerIn: parent
        text: Tasks.statusLabel(pill.status)
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: pill.strong
    }
}
