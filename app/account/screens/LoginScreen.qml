import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The screen of a signed-out user: e-mail and password, the browser sign-in, the links to
// the reset and sign-up screens the backend allows, and the interface language.
Page {
    id: screen
    objectName: "LoginScreen"
    background: Rectangle { color: C.page }

    LoginState {
        id: st
        Component.onCompleted: start()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: Math.min(420, screen.width - 48)
            x: (screen.width - width) / 2
            y: Math.max(24, (screen.height - implicitHeight) / 2)
            spacing: 14

            RowLayout {
                spacing: 12
                Rectangle {
                    width: 44; height: 44; radius: 12
                    color: C.accent
                    Icon { anchors.centerIn: parent; name: "graphic_eq"; size: 26; color: C.onAccent }
                }
                Label {
                    text: I18n.t("app_name")
                    font.pixelSize: 26; font.bold: true
                    color: C.onSurface
                }
            }
            Label {
                Layout.fillWidth: true
                text: I18n.t("login_tagline")
                color: C.muted
                lineHeight: 1.15
                wrapMode: Text.WordWrap
            }

            TextField {
                id: emailField
                objectName: "email"
                Layout.fillWidth: true
                placeholderText: I18n.t("email")
                leftPadding: 40
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: st.email
                onTextEdited: st.email = text
                Icon { name: "mail"; color: C.muted; x: 10; anchors.verticalCenter: parent.verticalCenter }
            }
            TextField {
                id: passwordField
                objectName: "password"
                Layout.fillWidth: true
                placeholderText: I18n.t("password")
                leftPadding: 40
                rightPadding: 44
                echoMode: st.passwordHidden ? TextInput.Password : TextInput.Normal
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: st.password
                onTextEdited: st.password = text
                onAccepted: { focus = false; st.submit() }
                Icon { name: "lock"; color: C.muted; x: 10; anchors.verticalCenter: parent.verticalCenter }
                ToolButton {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: I18n.t("show_password")
                    contentItem: Icon {
                        name: st.passwordHidden ? "visibility" : "visibility_off"
                        color: C.muted
                    }
                    onClicked: st.passwordHidden = !st.passwordHidden
                }
            }

            Button {
                visible: st.showForgot
                Layout.alignment: Qt.AlignRight
                flat: true
                Material.foreground: C.accent
                font.capitalization: Font.MixedCase
                text: I18n.t("forgot_password")
                onClicked: screen.StackView.view.push(Qt.resolvedUrl("ForgotScreen.qml"))
            }

            Banner2 {
                objectName: "error"
                Layout.fillWidth: true
                visible: st.error !== ""
                text: st.error
                warning: false
            }

            AsyncButton {
                objectName: "login"
                Layout.fillWidth: true
                iconName: "login"
                text: I18n.t("login")
                action: st.busy ? null : function() {
                    emailField.focus = false
                    passwordField.focus = false
                    return st.submit()
                }
            }

            RowLayout {
                visible: st.showRegister
                Layout.alignment: Qt.AlignHCenter
                Label { text: I18n.t("no_account"); color: C.muted }
                Button {
                    flat: true
                    Material.foreground: C.accent
                    font.capitalization: Font.MixedCase
                    text: I18n.t("register")
                    onClicked: screen.StackView.view.push(Qt.resolvedUrl("RegisterScreen.qml"))
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle { Layout.fillWidth: true; height: 1; color: C.line }
                Label { text: I18n.t("or"); color: C.muted }
                Rectangle { Layout.fillWidth: true; height: 1; color: C.line }
            }

            AsyncButton {
                objectName: "browser"
                Layout.fillWidth: true
                outlined: true
                iconName: "open_in_browser"
                text: I18n.t("login_") + I18n.t("browser")
                action: st.busy ? null : function() { return st.browser() }
            }

            BrowserSignInPanel {
                Layout.fillWidth: true
                login: st
            }

            Button {
                Layout.alignment: Qt.AlignHCenter
                flat: true
                Material.foreground: C.accent
                font.capitalization: Font.MixedCase
                contentItem: RowLayout {
                    spacing: 6
                    Icon { name: "translate"; size: 18; color: C.accent }
                    Label { text: I18n.t("ui_" + I18n.lang); color: C.accent }
                }
                onClicked: Dialogs.pickUiLang(screen)
            }
        }
    }
}
