import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// Deleting the account: the password, or for accounts without one the e-mail, confirms it.
SettingsSheet {
    id: sheet
    objectName: "DeleteAccountSheet"
    title: I18n.t("delete_account_title")
    titleIcon: "warning"
    titleColor: C.live
    // The deletion cannot be called back: the sheet waits for its answer, which ends in the
    // notice and the sign-in screen.
    holding: go.busy
    DeleteAccountForm { id: form; onDone: sheet.finish() }
    onOpened: (form.hasPassword ? secret.field : plain.field).forceActiveFocus()

    Label {
        Layout.fillWidth: true
        text: I18n.t("delete_account_text")
        wrapMode: Text.WordWrap
        color: C.muted
    }
    SecretField {
        id: secret
        objectName: "deletePassword"
        visible: form.hasPassword
        Layout.fillWidth: true
        label: I18n.t("delete_account_pw")
        onEdited: (t) => form.input = t
        onAccepted: go.run()
    }
    KitField {
        id: plain
        objectName: "deleteEmail"
        visible: !form.hasPassword
        Layout.fillWidth: true
        label: I18n.t("delete_account_email")
        placeholder: form.email
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        onEdited: (t) => form.input = t
        onAccepted: go.run()
    }
    // The same error banner as every other screen's, announced when it appears.
    Banner2 {
        objectName: "deleteError"
        Layout.fillWidth: true
        visible: form.error !== ""
        warning: false
        text: form.error
    }
    AsyncButton {
        id: go
        objectName: "deleteGo"
        Layout.fillWidth: true
        iconName: "delete"
        tint: C.live
        text: I18n.t("delete_account_go")
        action: function() { return form.submit() }
    }
}
