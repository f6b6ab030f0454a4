import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The account, or the organisation created with it, waits for approval.
AuthScaffold {
    id: screen
    objectName: "PendingScreen"
    property string org
    property bool orgRequest: false
    // The address just registered: the sign-in screen under this one shows it, whichever way
    // the user goes back.
    property string email
    property bool _told: false
    // As soon as it starts to show: a quick Back may leave before it has settled.
    StackView.onActivating: {
        if (_told) return
        _told = true
        const view = StackView.view
        const first = view && view.depth > 0 ? view.get(0, StackView.DontLoad) : null
        if (email !== "" && first && typeof first.useEmail === "function") first.useEmail(email)
    }
    title: I18n.t("pending_title")

    Icon {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 12
        name: "hourglass_top"
        size: 72
        color: C.warn
    }
    KitLabel {
        objectName: "notice"
        Layout.fillWidth: true
        text: AuthFlow.pendingNotice(screen.org, screen.orgRequest)
        horizontalAlignment: Text.AlignHCenter
        lineFactor: 1.4
    }
    KitButton {
        objectName: "backToLogin"
        Layout.alignment: Qt.AlignHCenter
        outlined: true
        text: I18n.t("back_to_login")
        onClicked: screen.StackView.view.pop(null)
    }
}
