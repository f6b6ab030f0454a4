import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The frame of the sign-up, reset and pending screens: a top bar with the back control, then
// a centred scrolling column at most 420 wide with the title, the subtitle and the content.
Page {
    id: frame
    property string subtitle
    // Focused when the screen opens (a form's first field).
    property Item firstField: null
    StackView.onActivated: if (firstField) firstField.forceActiveFocus(Qt.TabFocusReason)
    default property alias content: body.data

    background: Rectangle { color: C.page }

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        ToolButton {
            objectName: "back"
            focusPolicy: Qt.StrongFocus
            Accessible.name: I18n.t("back")
            KitToolTip { text: I18n.t("back") }
            contentItem: Icon { name: "arrow_back"; color: C.onSurface; size: 22 }
            onClicked: frame.StackView.view.pop()
            Keys.onReturnPressed: clicked()
            FocusMark { control: parent; anchors.margins: 2; radiusBase: 20 }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        FollowFocus { flickable: scroller }

        ColumnLayout {
            id: column
            width: Math.min(420, frame.width - 48)
            x: (frame.width - width) / 2
            y: 12
            spacing: 8

            KitLabel {
                objectName: "screenTitle"
                Layout.fillWidth: true
                text: frame.title
                font.pixelSize: 26
                font.bold: true
            }
            KitLabel {
                objectName: "subtitle"
                Layout.fillWidth: true
                visible: frame.subtitle !== ""
                text: frame.subtitle
                color: C.muted
            }
            Item { implicitHeight: 12 }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                spacing: 14
            }
        }
    }
}
