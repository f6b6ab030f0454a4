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
                                                                     {org: org, orgRequest: orgRequest, email: st.mail})
        // A refused entry takes the keyboard to the field that is wrong.
        onFieldRefused: (field) => {
            const f = {name: nameField, email: emailField, orgName: orgField, password: passwordField, otp: otpField}[field]
            if (f && f.visible) f.focusField()
        }
    }

    // ---- form step
    KitLabel {
        visible: !st.codeSent
        Layout.fillWidth: true
        text: I18n.t("account_type")
        color: C.muted
        font.pixelSize: 13
        font.weight: Font.Medium
    }
    RowLayout {
        id: typeRow
        visible: !st.codeSent
        Layout.fillWidth: true
        spacing: 10
        Repeater {
            id: typeCards
            model: [{type: "personal", icon: "person"}, {type: "org", icon: "apartment"}]
            delegate: AbstractButton {
                id: card
                required property var modelData
                required property int index
                readonly property bool chosen: st.type === modelData.type
                objectName: "type_" + modelData.type
                // Equal widths, and the row's height for both, so the two cards match.
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                implicitHeight: cardColumn.implicitHeight + 24
                padding: 12
                focusPolicy: Qt.StrongFocus
                checkable: true
                checked: chosen
                Accessible.role: Accessible.RadioButton
                Accessible.name: I18n.t("acct_" + modelData.type)
                Accessible.description: I18n.t("acct_" + modelData.type + "_hint")
                Accessible.checked: chosen
                onClicked: st.type = modelData.type
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                // The two cards are one choice: the arrow keys move it.
                Keys.onLeftPressed: screen.pickType(0)
                Keys.onRightPressed: screen.pickType(1)
                background: Rectangle {
                    radius: 12
                    color: card.chosen ? C.accentSoft : C.surface
                    border.width: card.chosen ? 2 : 1
                    border.color: card.chosen ? C.accent : C.line
                    FocusMark { control: card; radiusBase: 12 }
                }
                contentItem: ColumnLayout {
                    id: cardColumn
                    spacing: 4
                    Icon { name: card.modelData.icon; size: 24; color: card.chosen ? C.accent : C.muted }
                    KitLabel {
                        Layout.fillWidth: true
                        text: I18n.t("acct_" + card.modelData.type)
                        font.bold: true
                    }
                    KitLabel {
                        Layout.fillWidth: true
                        text: I18n.t("acct_" + card.modelData.type + "_hint")
                        font.pixelSize: 12
                        color: C.muted
                    }
                    Item { Layout.fillHeight: true }
                }
            }
        }
    }
    KitField {
        id: orgField
        objectName: "orgName"
        visible: !st.codeSent && st.type === "org"
        Layout.fillWidth: true
        label: I18n.t("admin_org_name")
        iconName: "apartment"
        placeholder: I18n.t("org_name_ph")
        text: st.orgName
        onEdited: (t) => st.orgName = t
        onAccepted: sendButton.run()
    }
    KitField {
        id: nameField
        objectName: "name"
        visible: !st.codeSent
        Layout.fillWidth: true
        label: I18n.t("name")
        iconName: "person"
        text: st.name
        onEdited: (t) => st.name = t
        onAccepted: sendButton.run()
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
    KitField {
        id: passwordField
        objectName: "password"
        visible: !st.codeSent
        Layout.fillWidth: true
        label: I18n.t("password_min")
        iconName: "lock"
        password: true
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        text: st.password
        onEdited: (t) => st.password = t
        onAccepted: sendButton.run()
    }
    KitLabel {
        visible: !st.codeSent
        Layout.fillWidth: true
        text: I18n.t(st.type === "org" ? "register_org_hint" : "register_personal_hint")
        font.pixelSize: 12
        color: C.muted
    }

    // ---- code step
    OtpField {
        id: otpField
        visible: st.codeSent
        Layout.fillWidth: true
        text: st.code
        onEdited: (t) => st.code = t
        onCompleted: verifyButton.run()
        onAccepted: verifyButton.run()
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
        id: verifyButton
        objectName: "verify"
        visible: st.codeSent
        Layout.fillWidth: true
        iconName: "check"
        text: I18n.t("verify_register")
        action: function() { return st.verify() }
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

    function pickType(i) {
        const card = typeCards.itemAt(i)
        if (!card) return
        card.forceActiveFocus(Qt.TabFocusReason)
        card.clicked()
    }

    firstField: st.codeSent ? null : (st.type === "org" ? orgField.input : nameField.input)
}
