import QtQuick
import QtQuick.Layouts
import Tovimbra

// A small rounded label with an icon: tone is a palette role ("accent", "warn", "info",
// "purple") or "muted" for the neutral chip.
Rectangle {
    id: chip
    property string icon
    property string text
    property string tone: "accent"
    readonly property color strong: tone === "muted" ? C.muted : C.role(tone)

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    radius: 20
    color: C.soft(tone)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon { name: chip.icon; size: 13; color: chip.strong; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: chip.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: chip.strong
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(40, (chip.parent ? chip.parent.width : 300) - 40))
            elide: Text.ElideRight
        }
    }
}
