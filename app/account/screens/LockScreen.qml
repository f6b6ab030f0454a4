import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The lock over everything while the app lock is engaged: above every page, sheet, dialog
// and notice, opaque, holding the keyboard; the rest of the overlay is hidden meanwhile. It
// only covers the screen: whatever runs below (a recording and its uploads) goes on. The
// root places it in the window's overlay (`parent`); it opens as soon as it is there.
Popup {
    id: lock
    objectName: "lockScreen"

    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    z: 10000
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    // Only the lock itself takes itself away: a reset of the navigation below leaves it.
    readonly property bool keepOnReset: true
    padding: 0
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    Overlay.modal: Item {}
    background: Rectangle { color: C.page }
    // Covers at once: nothing below shows through while it would fade in.
    enter: Transition {}
    exit: Transition {}

    property var _life: ({ alive: true })
    Component.onDestruction: _life.alive = false
    Component.onCompleted: _openWhenPlaced()
    onParentChanged: _openWhenPlaced()
    function _openWhenPlaced() {
        if (parent && parent.Window.window && !opened && !visible) open()
    }

    LockVeil {
        overlay: lock.parent
        aboveZ: lock.z
    }
    // Biometric unlock, when switched on, is offered once the lock is drawn.
    onOpened: Qt.callLater(function() { if (lock._life.alive) AppLock.bioUnlock() })

    // A popup that opens later (from work going on below) takes the keyboard as it opens;
    // the lock takes it back. Only what lies above the lock (its own question) may keep it.
    Connections {
        target: lock.contentItem ? lock.contentItem.Window.window : null
        function onActiveFocusItemChanged() { Qt.callLater(lock._keepKeyboard) }
    }
    function _keepKeyboard() {
        if (!_life.alive || !opened) return
        const w = contentItem.Window.window
        for (let it = w ? w.activeFocusItem : null; it && it !== lock.parent; it = it.parent)
            if (it.z >= lock.z) return
        pad.forceActiveFocus()
    }

    function forgot() {
        const life = _life
        const dlg = Dialogs.confirm(pad, { title: I18n.t("pin_forgot_confirm"), confirmLabel: I18n.t("logout"),
                                           danger: true },
                                    function(yes) {
                                        if (yes) {
                                            AppLock.forgot().then(function(error) {
                                                if (!life.alive) return
                                                if (error) pad.error = error
                                                pad.forceActiveFocus()
                                            })
                                        } else if (life.alive) {
                                            pad.forceActiveFocus()
                                        }
                                    })
        // The question belongs to the lock, so it lies above it.
        if (dlg) dlg.z = lock.z + 1
    }

    contentItem: Item {
        Accessible.role: Accessible.Dialog
        Accessible.name: I18n.t("app_lock_title")
        ColumnLayout {
            width: Math.min(360, lock.width - 48)
            anchors.centerIn: parent
            spacing: 0

            Icon {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 16
                name: "lock"
                size: 52
                color: C.accent
            }
            PinPad {
                id: pad
                Layout.fillWidth: true
                focus: true
                title: I18n.t("app_lock_title")
                subtitle: AppLock.broken ? I18n.t("app_lock_broken") : I18n.t("pin_enter")
                accepting: !AppLock.broken
                waiting: AppLock.waitLeft > 0 ? I18n.t("pin_wait", {s: AppLock.waitLeft}) : ""
                complete: function(pin) { return AppLock.submitPin(pin) }
                bio: AppLock.bio ? function() { AppLock.bioUnlock() } : null
                footer: Component {
                    Button {
                        objectName: "forgot"
                        flat: true
                        text: I18n.t("pin_forgot")
                        font.pixelSize: 14
                        font.capitalization: Font.MixedCase
                        Material.foreground: C.muted
                        Accessible.name: text
                        contentItem: Label {
                            text: I18n.t("pin_forgot")
                            textFormat: Text.PlainText
                            color: C.muted
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                        }
                        onClicked: lock.forgot()
                    }
                }
            }
        }
    }
}
