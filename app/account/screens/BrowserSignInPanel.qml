import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The browser sign-in while it runs: "continue in your browser" with a cancel button, the
// address to copy when no browser could be opened, and the question whether to continue as
// the account the browser came back with.
Rectangle {
    id: panel
    objectName: "browserPanel"

    required property var login
    property var _dialog: null

    visible: !!login && login.browserWaiting
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: C.surface
    border.width: 1
    border.color: C.line

    Accessible.role: Accessible.Grouping
    Accessible.name: I18n.t("browser_wait_title")

    onVisibleChanged: if (visible) cancelButton.forceActiveFocus()

    Shortcut {
        sequence: "Esc"
        enabled: panel.visible
        onActivated: panel.login.cancelBrowser()
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: panel.width - 32
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            BusyIndicator {
                running: panel.visible
                implicitWidth: 28
                implicitHeight: 28
                padding: 0
                Accessible.ignored: true
            }
            Label {
                objectName: "browserWaitTitle"
                Layout.fillWidth: true
                text: I18n.t("browser_wait_title")
                wrapMode: Text.Wrap
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: C.onSurface
            }
        }
        Label {
            Layout.fillWidth: true
            text: panel.login && panel.login.browserOpenFailed ? I18n.t("browser_open_failed")
                                                               : I18n.t("browser_wait_text")
            wrapMode: Text.Wrap
            color: panel.login && panel.login.browserOpenFailed ? C.warn : C.muted
        }
        TextField {
            id: linkField
            objectName: "browserLink"
            Layout.fillWidth: true
            visible: panel.login && panel.login.browserOpenFailed
            readOnly: true
            selectByMouse: true
            text: panel.login ? panel.login.browserLink : ""
            // The start of the address says where it leads.
            onTextChanged: cursorPosition = 0
            Component.onCompleted: cursorPosition = 0
            Accessible.name: I18n.t("browser_link")
            Accessible.description: text
            KitToolTip { text: parent.text }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            layoutDirection: Qt.RightToLeft
            KitButton {
                id: cancelButton
                objectName: "browserCancel"
                outlined: true
                text: I18n.t("browser_cancel")
                Accessible.name: text
                onClicked: panel.login.cancelBrowser()
            }
            KitButton {
                objectName: "browserCopy"
                visible: linkField.visible
                outlined: true
                iconName: "content_copy"
                text: I18n.t("browser_copy")
                Accessible.name: text
                onClicked: {
                    panel.login.copyBrowserLink()
                    Toast.show(I18n.t("browser_copied"))
                }
            }
        }
    }

    // Whose account the browser signed in to: nothing is kept until the user says so.
    Connections {
        target: panel.login
        function onBrowserChanged() {
            if (!panel.login.confirming || panel._dialog) return
            const name = panel.login.candidateName
            const email = panel.login.candidateEmail
            let who = name !== "" && email !== "" ? name + " (" + email + ")" : (name !== "" ? name : email)
            if (who.length > 120) who = who.substring(0, 119) + "…"
            panel._dialog = Dialogs.confirm(panel, {
                title: I18n.t("browser_confirm_title", {who: who}),
                text: I18n.t("browser_confirm_text"),
                confirmLabel: I18n.t("browser_continue"),
                keepLabel: I18n.t("browser_cancel"),
                danger: false
            }, function(yes) {
                panel._dialog = null
                if (panel.login) panel.login.confirmAccount(yes)
            })
        }
    }

    Component.onDestruction: if (_dialog) _dialog.close()
}
