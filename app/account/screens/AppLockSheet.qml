import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The app lock while a PIN is set: change it, biometric unlock, the auto-lock delay, turn it off.
SettingsSheet {
    id: sheet
    objectName: "AppLockSheet"
    title: I18n.t("app_lock")
    // The PIN flow in a mode over the shell; the sheet waits out of sight. A PIN turned off
    // ends the sheet; otherwise it comes back.
    function pinFlow(mode, done) {
        const stack = Navigator.stack
        if (!stack) return
        stepAway()
        stack.push(Qt.resolvedUrl("PinFlowScreen.qml"), {mode: mode, callback: function(ok) {
            comeBack(mode === PinFlow.Off && ok === true)
            done(ok)
        }})
    }
    AppLockSheetState { id: st }
    Component.onCompleted: st.start()
    onOpened: changeTile.forceActiveFocus()

    SettingsTile {
        id: changeTile
        objectName: "pinChange"
        divider: false
        iconName: "pin"
        title: I18n.t("pin_change")
        onClicked: sheet.pinFlow(PinFlow.Change, function(ok) { if (ok === true) Toast.show(I18n.t("saved")) })
    }
    SettingsTile {
        objectName: "bioTile"
        iconName: "face"
        title: I18n.t("app_lock_bio")
        subtitle: st.bioKnown && !st.bioAvailable ? I18n.t("app_lock_unavailable") : ""
        tappable: false
        accessory: Component {
            Switch {
                objectName: "bioSwitch"
                checked: AppLock.bio
                enabled: st.bioKnown && st.bioAvailable
                Accessible.name: I18n.t("app_lock_bio")
                Accessible.description: st.bioKnown && !st.bioAvailable ? I18n.t("app_lock_unavailable") : ""
                onToggled: {
                    const on = checked
                    checked = Qt.binding(() => AppLock.bio)
                    st.setBio(on)
                }
            }
        }
    }
    SettingsTile {
        objectName: "autoTile"
        iconName: "timer"
        title: I18n.t("app_lock_auto")
        subtitle: st.autoLabel
        onClicked: Dialogs.pickSheet(sheet.contentItem, I18n.t("app_lock_auto"), st.delayItems(), AppLock.autoMinutes,
                                     function(v) { if (v !== undefined && v !== null) st.setAutolock(v) })
    }
    SettingsTile {
        objectName: "pinOff"
        iconName: "lock_open"
        tint: C.live
        titleColor: C.live
        title: I18n.t("pin_off")
        onClicked: sheet.pinFlow(PinFlow.Off, function(ok) {})
    }
}
