import QtQuick
import QtQuick.Layouts
import Tovimbra

// For empty and failed lists: icon, title, optional text, optional action button.
Item {
    id: es

    property string icon: "inbox"
    property string title
    property string text
    property string actionText
    property string actionIcon
    signal actionClicked()

    implicitWidth: col.implicitWidth + 64
    implicitHeight: col.implicitHeight + 64

    ColumnLayout {
        id: col
        anchors.centerIn: parent
        width: Math.min(es.width - 64, 420)
        spacing: 0

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: es.icon
            size: 40
            color: C.accent
        }
        Text {
            objectName: "emptyTitle"
            Layout.fillWidth: true
            Layout.topMargin: 12
            text: es.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 17
            font.weight: Font.DemiBold
            color: C.onSurface
            // What a screen reader announces first when a list comes up empty.
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        KitLabel {
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: es.text !== ""
            text: es.text
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            color: C.muted
        }
        KitButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            visible: es.actionText !== ""
            outlined: true
            text: es.actionText
            iconName: es.actionIcon
            onClicked: es.actionClicked()
        }
    }
}
