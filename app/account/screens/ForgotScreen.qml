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
                                                                     {org: org, orgRequest: orgRequest})
    }

    LabeledField {
        objectName: "email"
        visible: !st.codeSent
        Layout.fillWidth: true
        label: I18n.t("email")
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        text: st.email
        onEdited: (t) => st.email = t
    }
    OtpField {
        visible: st.codeSent
        Layout.fillWidth: true
        text: st.code
        onEdited: (t) => st.code = t
    }
    LabeledField {
        objectName: "newPassword"
        visible: st.codeSent
        Layout.fillWidth: true
        label: I18n.t("new_password")
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        text: st.newPassword
        onEdited: (t) => st.newPassword = t
    }

    Banner2 {
        objectName: "error"
        Layout.fillWidth: true
        visible: st.error !== ""
        text: st.error
        warning: false
    }

    AsyncButton {
        objectName: "sendCode"
        visible: !st.codeSent
        Layout.fillWidth: true
        iconName: "mail"
        text: I18n.t("send_code")
        action: function() { return st.start() }
    }
    AsyncButton {
        objectName: "setPassword"
        visible: st.codeSent
        Layout.fillWidth: true
        iconName: "key"
        text: I18n.t("set_new_password")
        action: function() { return st.reset() }
    }
    Button {
        objectName: "resend"
        visible: st.codeSent
        Layout.alignment: Qt.AlignHCenter
        flat: true
        Material.foreground: C.accent
        font.capitalization: Font.MixedCase
        text: I18n.t("resend_code")
        contentItem: RowLayout {
            spacing: 6
            Icon { name: "refresh"; size: 18; color: C.accent }
            Label { text: I18n.t("resend_code"); color: C.accent }
        }
        // A plain button: pressing it again while a request runs is allowed.
        onClicked: st.start()
    }
}
