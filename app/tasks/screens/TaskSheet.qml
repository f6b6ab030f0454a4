import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The frame of the task sheets: a bottom sheet up to 88% of the window with a title and a
// close button over scrolling content. The callback gets `result` once the sheet has closed.
Popup {
    id: sheet
    property string title
    property var callback: null
    property var result
    default property alias content: body.data
    // Kept in view under the scrolling part: the error and the action button.
    property alias footer: footerBox.data
    readonly property alias flick: flick

    parent: Overlay.overlay
    // A screen reader names the sheet by its title.
    Accessible.name: title
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(560, parent ? parent.width : 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height * 0.88 : implicitHeight)
    padding: 0

    // Tab may land on a control scrolled out of view: bring it in.
    function reveal(item) {
        let p = item
        while (p && p !== body) p = p.parent
        if (!p) return
        const at = item.mapToItem(body, 0, 0)
        if (at.y + body.y < flick.contentY) flick.contentY = Math.max(0, at.y + body.y - 8)
        else if (at.y + body.y + item.height > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, at.y + body.y + item.height - flick.height + 8)
    }
    Connections {
        target: sheet.Overlay.overlay ? sheet.Overlay.overlay.Window.window : null
        function onActiveFocusItemChanged() {
            const w = sheet.Overlay.overlay.Window.window
            if (sheet.opened && w && w.activeFocusItem) sheet.reveal(w.activeFocusItem)
        }
    }

    Shortcut {
        sequences: Kit.backKeys(false)
        enabled: sheet.opened
        onActivated: sheet.close()
    }

    onClosed: {
        const cb = callback
        callback = null
        if (typeof cb === "function") cb(result)
    }

    background: Rectangle {
        color: C.surface
        radius: 18
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }
    Overlay.modal: Rectangle { color: C.scrim }
    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 220; easing.type: Easing.OutCubic }
    }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Layout.topMargin: 8
            Layout.preferredHeight: 52
            Label {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: sheet.title
                font.pixelSize: 18
                font.bold: true
                color: C.onSurface
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ToolButton {
                objectName: "sheetClose"
                Accessible.name: I18n.t("close")
                KitToolTip { text: I18n.t("close") }
                focusPolicy: Qt.NoFocus
                contentItem: Icon { name: "close"; size: 22; color: C.muted }
                onClicked: sheet.close()
            }
        }
        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: body.implicitHeight + 24
            contentHeight: body.implicitHeight + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}
            ColumnLayout {
                id: body
                x: 20
                y: 4
                width: flick.width - 40
                spacing: 10
            }
        }
        ColumnLayout {
            id: footerBox
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 12
            Layout.topMargin: 6
            spacing: 8
        }
    }
}
