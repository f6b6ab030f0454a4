import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A yes-or-no question. Keep, Escape and a click outside all answer false.
Popup {
    id: dlg
    objectName: "confirmDialog"

    property string title
    property string text
    property string confirmLabel
    property string keepLabel
    property bool danger: true
    property var callback: null
    property bool _answered: false
    // Destructive questions confirm in the error red, others in the accent colour.
    readonly property color confirmColor: danger ? C.live : C.accent

    // Once: true only from the confirm button.
    signal answered(bool yes)

    function answer(yes) {
        if (_answered) return
        _answered = true
        answered(yes)
        if (typeof callback === "function") callback(yes)
    }

    // Asked from the keyboard (what had it showed its mark): the answer Enter gives shows its
    // mark too, so the user sees that Enter keeps.
    property bool _fromKeys: false
    onAboutToShow: {
        const w = dlg.parent ? dlg.parent.Window.window : null
        const f = w ? w.activeFocusItem : null
        _fromKeys = f !== null && f.visualFocus === true
    }
    onOpened: {
        if (!_fromKeys) return
        const b = danger ? keepButton : confirmButton
        b.forceActiveFocus(Qt.TabFocusReason)
        // It has the keyboard already (from the popup): the reason alone shows the mark.
        b.focusReason = Qt.TabFocusReason
    }

    parent: Overlay.overlay
    // A screen reader names the popup by the title of the item it shows (the popup itself
    // takes no Accessible properties).
    Binding {
        target: dlg.contentItem ? dlg.contentItem.parent : null
        property: "title"
        value: dlg.title
    }
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(400, (parent ? parent.width : 400) - 48)
    padding: 24
    topPadding: 22
    bottomPadding: 16

    Material.elevation: 6
    background: Rectangle {
        color: C.surface
        radius: 18
        border.width: C.dark ? 1 : 0
        border.color: C.line
    }
    Overlay.modal: Rectangle { color: C.scrim }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.94; to: 1; duration: 150; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    onClosed: answer(false)

    contentItem: ColumnLayout {
        spacing: 0

        Label {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            text: dlg.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 18
            font.weight: Font.Bold
            color: C.onSurface
        }
        KitLabel {
            objectName: "confirmText"
            Layout.fillWidth: true
            Layout.topMargin: 10
            visible: dlg.text !== ""
            text: dlg.text
            font.pixelSize: 14
            color: C.muted
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 20
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                id: keepButton
                objectName: "keepButton"
                text: dlg.keepLabel
                flat: true
                implicitHeight: 48
                font.pixelSize: 14
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                Material.foreground: C.onSurface
                Accessible.name: text
                // A destructive question starts on the safe answer: Enter keeps, and only a
                // user who moved to the confirm button confirms with it.
                focus: dlg.danger
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: dlg.close()
            }
            KitButton {
                id: confirmButton
                objectName: "confirmButton"
                // Enter answers yes where nothing is lost by it.
                focus: !dlg.danger
                text: dlg.confirmLabel
                tint: dlg.confirmColor
                onClicked: {
                    dlg.answer(true)
                    dlg.close()
                }
            }
        }
    }
}
