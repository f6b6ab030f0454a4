import QtQuick
import QtTest
import Tovimbra

// The browser sign-in panel: what it offers while waiting, and the question it asks before
// an account from the browser is kept.
Item {
    id: root
    width: 480
    height: 720

    // Stands in for the sign-in state: the panel's inputs, and a log of what it asked for.
    QtObject {
        id: login
        property bool browserWaiting: false
        property bool browserOpenFailed: false
        property string browserLink: "http://127.0.0.1:1/api/auth/desktop?cb=http%3A%2F%2Flocalhost%3A43823%2Fauth"
        property bool confirming: false
        property string candidateName: ""
        property string candidateEmail: ""
        property var calls: []
        signal browserChanged()
        function cancelBrowser() { calls.push("cancel") }
        function confirmAccount(yes) { calls.push("confirm " + yes) }
        function copyBrowserLink() { calls.push("copy") }
    }

    BrowserSignInPanel {
        id: panel
        width: 432
        login: login
    }

    TestCase {
        name: "BrowserPanel"
        when: windowShown

        function init() {
            login.calls = []
            login.browserWaiting = false
            login.browserOpenFailed = false
            login.confirming = false
        }
        function child(name) { return findChild(panel, name) }

        function test_waiting_offers_cancel_with_the_keyboard() {
            verify(!panel.visible)
            login.browserWaiting = true
            tryVerify(function() { return panel.visible })
            compare(child("browserWaitTitle").text, "Continue in your browser")
            const cancel = child("browserCancel")
            compare(cancel.Accessible.name, "Cancel")
            tryVerify(function() { return cancel.activeFocus })
            verify(!child("browserLink").visible)
            verify(!child("browserCopy").visible)
            keyClick(Qt.Key_Escape)
            mouseClick(cancel)
            compare(login.calls, ["cancel", "cancel"])
        }

        function test_no_browser_offers_the_address() {
            login.browserWaiting = true
            login.browserOpenFailed = true
            const link = child("browserLink")
            tryVerify(function() { return link.visible })
            compare(link.text, login.browserLink)
            verify(link.readOnly)
            compare(link.Accessible.name, "Sign-in address")
            mouseClick(child("browserCopy"))
            compare(login.calls, ["copy"])
        }

        function test_the_account_is_confirmed_before_it_is_kept_data() {
            return [
                { tag: "continue", button: "confirmButton", answer: "confirm true" },
                { tag: "cancel", button: "keepButton", answer: "confirm false" },
            ]
        }
        function test_the_account_is_confirmed_before_it_is_kept(data) {
            login.candidateName = "<b>Mallory</b>"
            login.candidateEmail = "mallory@example.net"
            login.confirming = true
            login.browserChanged()
            let dlg = null
            tryVerify(function() { dlg = findChild(root.Window.contentItem, "confirmDialog"); return dlg && dlg.opened })
            const title = findChild(dlg.contentItem, "confirmTitle")
            compare(title.text, "Continue as <b>Mallory</b> (mallory@example.net)?")
            compare(title.textFormat, Text.PlainText)
            compare(findChild(dlg.contentItem, "confirmButton").text, "Continue")
            mouseClick(findChild(dlg.contentItem, data.button))
            tryVerify(function() { return login.calls.length === 1 })
            compare(login.calls, [data.answer])
        }
    }
}
