import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The name of the signed-in user; the e-mail is shown, not edited.
SettingsSheet {
    id: sheet
    objectName: "ProfileSheet"
    title: I18n.t("profile")
    ProfileForm { id: form; onDone: sheet.finish() }
    onOpened: nameField.focusField()

    KitField {
        id: nameField
        objectName: "profileName"
        Layout.fillWidth: true
        label: I18n.t("name")
        text: form.name
        onEdited: (t) => form.name = t
        onAccepted: save.run()
    }
    KitField {
        objectName: "profileEmail"
        Layout.fillWidth: true
        label: I18n.t("email")
        text: form.email
        enabled: false
    }
    AsyncButton {
        id: save
        objectName: "profileSave"
        Layout.fillWidth: true
        text: I18n.t("save")
        action: function() { return form.submit() }
    }
}
