import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// Sign-up for a person or a new organisation: the form mails a code, the code step confirms it.
AuthScaffold {
    id: screen
    objectName: "RegisterScreen"
    title: I18n.t("register")
    subtitle: st.codeSent ? I18n.t("otp_sent", {e: st.mail}) : I18n.t("register_sub")

    RegisterState {
        id: st
        onPending: (org, orgRequest) => screen.StackView.view.replace(Qt.resolvedUrl("PendingScreen.qml"),
                                                                     {org: org, orgRequest: orgRequest})
    }

    // ---- form step
    Label { visible: !st.codeSent; text: I18n.t("account_type"); color: C.muted; font.pixelSize: 13 }
    RowLayout {
        visible: !st.codeSent
        Layout.fillWidth: true
        spacing: 10
        Repeater {
            model: [{type: "personal", icon: "person"}, {type: "org", icon: "apartment"}]
            delegate: Rectangle {
                required property var modelData
                readonly property bool chosen: st.type === modelData.type
                objectName: "type_" + modelData.type
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: cardColumn.implicitHeight + 24
                radius: 12
                color: chosen ? C.accentSoft : C.surface
                border.width: chosen ? 2 : 1
                border.color: chosen ? C.accent : C.line
                Accessible.role: Accessible.RadioButton
                Accessible.name: I18n.t("acct_" + modelData.type)
                Accessible.checked: chosen
                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 4
                    Icon { name: modelData.icon; size: 24; color: chosen ? C.accent : C.muted }
                    Label {
                        Layout.fillWidth: true
                        text: I18n.t("acct_" + modelData.type)
                        font.bold: true
                        color: C.onSurface
                        wrapMode: Text.WordWrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: I18n.t("acct_" + modelData.type + "_hint")
                        font.pixelSize: 12
                        color: C.muted
                        wrapMode: Text.WordWrap
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: st.type = modelData.type }
            }
        }
    }
    LabeledField {
        objectName: "orgName"
        visible: !st.codeSent && st.type === "org"
        Layout.fillWidth: true
        label: I18n.t("admin_org_name")
        placeholder: I18n.t("org_name_ph")
        text: st.orgName
        onEdited: (t) => st.orgName = t
    }
    LabeledField {
        objectName: "name"
        visible: !st.codeSent
        Layout.fillWidth: true
        label: I18n.t("name")
        text: st.name
        onEdited: (t) => st.name = t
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
    LabeledField {
        objectName: "password"
        visible: !st.codeSent
        Layout.fillWidth: true
        label: I18n.t("password_min")
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        text: st.password
        onEdited: (t) => st.password = t
    }
    Label {
        visible: !st.codeSent
        Layout.fillWidth: true
        text: I18n.t(st.type === "org" ? "register_org_hint" : "register_personal_hint")
        font.pixelSize: 12
        color: C.muted
        wrapMode: Text.WordWrap
    }

    // ---- code step
    OtpField {
        visible: st.codeSent
        Layout.fillWidth: true
        text: st.code
        onEdited: (t) => st.code = t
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
        objectName: "verify"
        visible: st.codeSent
        Layout.fillWidth: true
        iconName: "check"
        text: I18n.t("verify_register")
        action: function() { return st.verify() }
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
