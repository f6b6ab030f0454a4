import QtQuick
import QtQuick.Controls
import Tovimbra

// A form field showing the label of its value; a click opens the sheet picker with its items.
// It keeps no state: `picked` reports the choice (also the current one) to the owner.
AbstractButton {
    id: field

    property string label
    property var value
    property var items: []         // [{value, label}]
    property string iconName
    signal picked(var value)

    readonly property string shownLabel: Kit.sheetFieldLabel(items, value)

    implicitWidth: 280
    implicitHeight: 56
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.ComboBox
    Accessible.name: label
    Accessible.description: shownLabel
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    onClicked: Dialogs.pickSheet(field, label, items, value, function(v) {
        if (v !== undefined) field.picked(v)
    })

    background: Rectangle {
        radius: 10
        color: C.surface
        border.width: field.visualFocus ? 2 : 1
        border.color: field.visualFocus ? C.accent : C.line
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: C.onSurface
            opacity: field.down ? 0.08 : field.hovered ? 0.04 : 0
        }
    }

    contentItem: Item {
        Icon {
            id: lead
            visible: field.iconName !== ""
            name: field.iconName
            size: 20
            color: C.muted
            x: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: cap
            x: lead.visible ? 46 : 14
            y: 8
            width: parent.width - x - 44
            text: field.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            color: C.muted
        }
        Text {
            objectName: "sheetFieldValue"
            x: cap.x
            anchors.top: cap.bottom
            anchors.topMargin: 1
            width: parent.width - x - 44
            text: field.shownLabel
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 15
            color: C.onSurface
        }
        Icon {
            name: "expand_more"
            size: 22
            color: C.muted
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
