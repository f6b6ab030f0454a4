import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A bottom sheet of the settings tab: a drag handle, a title with a close button, then the
// content in a scrolling column. `callback` hears true when the sheet's work was done, or
// nothing when it was closed (close button, Escape, a click outside).
Popup {
    id: sheet

    property string title
    // A screen reader names the popup by the title of the item it shows (the popup itself
    // takes no Accessible properties).
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "title"
        value: sheet.title
    }
    property string titleIcon
    property color titleColor: C.onSurface
    property var callback: null
    default property alias content: body.data
    // While true (its request runs) the sheet stays: neither Escape, a click outside nor the
    // close button ends it, so what comes after the request still has its sheet to run in.
    property bool holding: false
    property bool _yield: false

    function finish() { _yield = true; close() }

    // A page pushed from the sheet lies under the overlay: the sheet steps away while the page
    // shows and comes back when it has closed (unless `keepAway` ends it there).
    property bool away: false
    function stepAway() { away = true; close() }
    function comeBack(keepAway) {
        away = false
        if (keepAway) _end()
        else open()
    }
    function _end() {
        const cb = callback
        callback = null
        if (typeof cb === "function") cb(_yield ? true : undefined)
        destroy()
    }

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: holding ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(560, parent ? parent.width : 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height : implicitHeight)
    padding: 0
    bottomPadding: 16

    background: Rectangle {
        color: C.surface
        radius: 18
        Rectangle {
            anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            objectName: "dragHandle"
            width: 36; height: 4; radius: 2
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            color: C.line
        }
    }
    Overlay.modal: Rectangle { color: C.scrim }

    // The keyboard goes back where it was when the sheet opened, so Escape and Alt+Left go
    // on working on the screen below; the screen itself takes it when that control is gone.
    property Item _focusBefore: null
    onAboutToShow: {
        const w = parent ? parent.Window.window : null
        if (!_focusBefore && w) _focusBefore = w.activeFocusItem
    }
    function _giveBackKeyboard() {
        const it = _focusBefore
        _focusBefore = null
        const screen = Navigator.stack ? Navigator.stack.currentItem : null
        if (it && it.visible && it.enabled) it.forceActiveFocus(Qt.PopupFocusReason)
        else if (screen && screen.visible) screen.forceActiveFocus(Qt.PopupFocusReason)
    }
    onClosed: if (!away) { _giveBackKeyboard(); _end() }

    contentItem: Flickable {
        implicitHeight: column.implicitHeight + 20
        contentHeight: column.implicitHeight + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            width: parent.width
            y: 20
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 8
                spacing: 8
                Icon { name: sheet.titleIcon; size: 24; color: sheet.titleColor }
                Label {
                    objectName: "sheetTitle"
                    Layout.fillWidth: true
                    text: sheet.title
                    wrapMode: Text.WordWrap
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: sheet.titleColor
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ToolButton {
                    objectName: "sheetClose"
                    enabled: !sheet.holding
                    Accessible.name: I18n.t("close")
                    KitToolTip { text: I18n.t("close") }
                    contentItem: Icon { name: "close"; size: 22; color: C.muted }
                    onClicked: sheet.close()
                }
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                spacing: 12
            }
        }
    }
}
