import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// A new member of the organisation; the backend judges every field.
SettingsSheet {
    id: sheet
    objectName: "AddUserSheet"
    title: I18n.t("add_user")
    AddUserForm { id: form; onDone: sheet.finish() }
    onOpened: nameField.focusField()

    KitField {
        id: nameField
        objectName: "addName"
        Layout.fillWidth: true
        label: I18n.t("name")
        onEdited: (t) => form.name = t
        onAccepted: save.run()
    }
    KitField {
        objectName: "addEmail"
        Layout.fillWidth: true
        label: I18n.t("email")
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        onEdited: (t) => form.email = t
        onAccepted: save.run()
    }
    SecretField {
        objectName: "addPassword"
        Layout.fillWidth: true
        label: I18n.t("password_min")
        onEdited: (t) => form.password = t
        onAccepted: save.run()
    }
    SheetField {
        objectName: "addRole"
        Layout.fillWidth: true
        label: I18n.t("role")
        items: [{value: "MEMBER", label: I18n.t("role_MEMBER")}, {value: "OWNER", label: I18n.t("role_OWNER")}]
        value: form.role
        onPicked: (v) => form.role = v
    }
    Banner2 {
        objectName: "addError"
        Layout.fillWidth: true
        visible: form.error !== ""
        text: form.error
        warning: false
    }
    AsyncButton {
        id: save
        objectName: "addSave"
        Layout.fillWidth: true
        iconName: "check"
        text: I18n.t("save")
        action: function() { return form.submit() }
    }
}
