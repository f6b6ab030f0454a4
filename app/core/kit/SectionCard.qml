import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// A card with a header (icon, title, optional action) and a body: the items declared in it.
Rectangle {
    id: card

    property string icon
    property string title
    property string actionText
    property string actionIcon
    signal actionClicked()
    default property alias content: body.data

    implicitWidth: 320
    implicitHeight: col.implicitHeight + 32
    radius: 14
    color: C.surface
    border.width: 1
    border.color: C.line

    ColumnLayout {
        id: col
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 24
            spacing: 8
            Icon {
                visible: card.icon !== ""
                name: card.icon
                size: 18
                color: C.accent
            }
            Text {
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: Font.Bold
                color: C.onSurface
            }
            Button {
                objectName: "sectionAction"
                visible: card.actionText !== ""
                text: card.actionText
                Accessible.name: card.actionText
                flat: true
                topInset: 0
                bottomInset: 0
                implicitHeight: 30
                leftPadding: 8
                rightPadding: 8
                onClicked: card.actionClicked()
                contentItem: Row {
                    spacing: 4
                    Icon {
                        visible: card.actionIcon !== ""
                        name: card.actionIcon
                        size: 16
                        color: C.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: card.actionText
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: C.accent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 0
        }
    }
}
