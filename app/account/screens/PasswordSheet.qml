import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// Changing the password: the backend checks the current one and answers with a new session.
SettingsSheet {
    id: sheet
    objectName: "PasswordSheet"
    title: I18n.t("change_password")
    PasswordForm { id: form; onDone: sheet.finish() }
    onOpened: current.field.forceActiveFocus()

    SecretField {
        id: current
        objectName: "pwCurrent"
        Layout.fillWidth: true
        label: I18n.t("current_password")
        onEdited: (t) => form.current = t
        onAccepted: next.field.forceActiveFocus()
    }
    SecretField {
        id: next
        objectName: "pwNew"
        Layout.fillWidth: true
        label: I18n.t("new_password")
        onEdited: (t) => form.next = t
        onAccepted: confirm.field.forceActiveFocus()
    }
    SecretField {
        id: confirm
        objectName: "pwConfirm"
        Layout.fillWidth: true
        label: I18n.t("confirm_password")
        onEdited: (t) => form.confirm = t
        onAccepted: save.run()
    }
    Label {
        objectName: "pwError"
        Layout.fillWidth: true
        visible: form.error !== ""
        text: form.error
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: C.live
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    AsyncButton {
        id: save
        objectName: "pwSave"
        Layout.fillWidth: true
        text: I18n.t("change_password")
        action: function() { return form.submit() }
    }
}
