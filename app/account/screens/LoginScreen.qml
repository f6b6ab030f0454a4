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
    // Screen readers name the page by its title.
    title: I18n.t("login")
    background: Rectangle { color: C.page }

    LoginState {
        id: st
        Component.onCompleted: start()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        FollowFocus { flickable: scroller }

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
            KitLabel {
                objectName: "tagline"
                Layout.fillWidth: true
                text: I18n.t("login_tagline")
                color: C.muted
                // 1.5 times the type size, by the kit's line rule.
                lineFactor: 1.5
            }

            KitField {
                id: emailField
                objectName: "email"
                Layout.fillWidth: true
                label: I18n.t("email")
                iconName: "mail"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: st.email
                onEdited: (t) => st.email = t
                onAccepted: screen.submit()
            }
            KitField {
                id: passwordField
                objectName: "password"
                Layout.fillWidth: true
                label: I18n.t("password")
                iconName: "lock"
                password: true
                revealed: !st.passwordHidden
                onRevealToggled: (r) => st.passwordHidden = !r
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: st.password
                onEdited: (t) => st.password = t
                onAccepted: screen.submit()
            }

            LinkButton {
                id: forgotLink
                objectName: "forgot"
                visible: st.showForgot
                Layout.alignment: Qt.AlignRight
                Layout.maximumWidth: column.width
                text: I18n.t("forgot_password")
                onClicked: screen.StackView.view.push(Qt.resolvedUrl("ForgotScreen.qml"))
            }

            Banner2 {
                objectName: "recordingCutOff"
                Layout.fillWidth: true
                visible: ChunkRescue.cutOff
                text: I18n.t("rec_cut_off")
                icon: "mic_off"
            }

            Banner2 {
                objectName: "error"
                Layout.fillWidth: true
                visible: st.error !== ""
                text: st.error
                warning: false
            }

            AsyncButton {
                id: loginButton
                objectName: "login"
                Layout.fillWidth: true
                iconName: "login"
                text: I18n.t("login")
                action: st.busy ? null : function() { return screen.submit() }
            }

            Row {
                visible: st.showRegister
                Layout.alignment: Qt.AlignHCenter
                spacing: 0
                KitLabel {
                    width: Math.min(implicitWidth, column.width - registerLink.width)
                    anchors.verticalCenter: parent.verticalCenter
                    text: I18n.t("no_account")
                    color: C.muted
                }
                LinkButton {
                    id: registerLink
                    objectName: "register"
                    width: Math.min(implicitWidth, column.width / 2)
                    text: I18n.t("register")
                    onClicked: screen.StackView.view.push(Qt.resolvedUrl("RegisterScreen.qml"))
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle { Layout.fillWidth: true; height: 1; color: C.line }
                KitLabel { text: I18n.t("or"); color: C.muted }
                Rectangle { Layout.fillWidth: true; height: 1; color: C.line }
            }

            AsyncButton {
                id: browserButton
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

            LinkButton {
                id: langButton
                objectName: "language"
                Layout.alignment: Qt.AlignHCenter
                iconName: "translate"
                text: I18n.t("ui_" + I18n.lang)
                Accessible.name: I18n.t("app_language") + ": " + text
                onClicked: Dialogs.pickUiLang(screen)
            }
        }
    }

    // Enter in either field signs in; the keyboard focus leaves the fields first.
    function submit() {
        screen.forceActiveFocus()
        return st.submit()
    }

    // The address a sign-up or reset on top of this screen ended with.
    function useEmail(e) { st.email = e }

    // A form screen opens with its first field focused.
    StackView.onActivated: emailField.focusField()
}
