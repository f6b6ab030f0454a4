import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A new password for a forgotten one: the e-mail gets a code, the code step sets the password.
AuthScaffold {
    id: screen
    objectName: "ForgotScreen"
    title: I18n.t("forgot_password")
    subtitle: st.codeSent ? I18n.t("otp_sent_if", {e: st.mail}) : I18n.t("forgot_sub")

    ForgotState {
        id: st
        onPending: (org, orgRequest) => screen.StackView.view.replace(Qt.resolvedUrl("PendingScreen.qml"),
                                                                     {org: org, orgRequest: orgRequest, email: st.mail})
        // A refused entry takes the keyboard to the field that is wrong.
        onFieldRefused: (field) => {
            const f = {email: emailField, otp: otpField, newPassword: newPassword}[field]
            if (f && f.visible) f.focusField()
        }
    }

    KitField {
        id: emailField
        objectName: "email"
        visible: !st.codeSent
        Layout.fillWidth: true
        label: I18n.t("email")
        iconName: "mail"
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        text: st.email
        onEdited: (t) => st.email = t
        onAccepted: sendButton.run()
    }
    OtpField {
        id: otpField
        visible: st.codeSent
        Layout.fillWidth: true
        text: st.code
        onEdited: (t) => st.code = t
        // Enter goes on to the new password; the sixth digit leaves the keyboard here, so
        // the user's own Tab reaches the password field and not the button after it.
        onAccepted: newPassword.focusField()
    }
    KitField {
        id: newPassword
        objectName: "newPassword"
        visible: st.codeSent
        Layout.fillWidth: true
        label: I18n.t("new_password")
        iconName: "lock"
        password: true
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        text: st.newPassword
        onEdited: (t) => st.newPassword = t
        onAccepted: setButton.run()
    }

    Banner2 {
        objectName: "error"
        Layout.fillWidth: true
        visible: st.error !== ""
        text: st.error
        warning: false
    }

    AsyncButton {
        id: sendButton
        objectName: "sendCode"
        visible: !st.codeSent
        Layout.fillWidth: true
        iconName: "mail"
        text: I18n.t("send_code")
        action: function() { return st.start() }
    }
    AsyncButton {
        id: setButton
        objectName: "setPassword"
        visible: st.codeSent
        Layout.fillWidth: true
        iconName: "key"
        text: I18n.t("set_new_password")
        action: function() { return st.reset() }
    }
    LinkButton {
        objectName: "resend"
        visible: st.codeSent
        Layout.alignment: Qt.AlignHCenter
        iconName: "refresh"
        text: I18n.t("resend_code")
        // A plain button: pressing it again while a request runs is allowed.
        onClicked: st.start()
    }

    firstField: st.codeSent ? null : emailField.input
}
