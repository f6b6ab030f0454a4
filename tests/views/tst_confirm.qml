import QtQuick
import QtQuick.Controls
import QtTest
import Tovimbra

// The confirmation dialog: only the confirm button says yes.
Item {
    id: root
    width: 480
    height: 640

    // Where the question was asked from: the keyboard comes back here once it is answered.
    Button {
        id: opener
        objectName: "opener"
        text: "Delete"
    }

    TestCase {
        name: "Confirm"
        when: windowShown

        property var answers: []
        property var dlg: null

        function open(danger) {
            answers = []
            dlg = Dialogs.confirm(root, { title: "Delete task?", text: "<b>Buy milk</b>", confirmLabel: "Delete",
                                          danger: danger }, function(yes) { answers.push(yes) })
            verify(dlg !== null)
            tryVerify(function() { return dlg.opened })
        }
        function button(name) { return findChild(dlg.contentItem, name) }

        function test_ways_of_answering_data() {
            return [
                { tag: "confirm", how: "confirm", answer: true },
                { tag: "keep", how: "keep", answer: false },
                { tag: "escape", how: "escape", answer: false },
                // A destructive question starts on Keep; Enter on Delete only after Tab.
                { tag: "enter", how: "enter", answer: false },
                { tag: "tab, enter", how: "tab enter", answer: true },
                { tag: "enter, not destructive", how: "enter", answer: true, safe: true },
                { tag: "click outside", how: "outside", answer: false },
            ]
        }
        function test_ways_of_answering(data) {
            open(data.safe !== true)
            if (data.how === "confirm") mouseClick(button("confirmButton"))
            else if (data.how === "keep") mouseClick(button("keepButton"))
            else if (data.how === "escape") keyClick(Qt.Key_Escape)
            else if (data.how === "enter") keyClick(Qt.Key_Return)
            else if (data.how === "tab enter") {
                verify(button("keepButton").activeFocus)
                keyClick(Qt.Key_Tab)
                verify(button("confirmButton").activeFocus)
                keyClick(Qt.Key_Return)
            }
            else mouseClick(root, 5, 5)
            tryVerify(function() { return answers.length === 1 })
            compare(answers[0], data.answer)
            wait(0)
            compare(answers.length, 1)
        }

        function test_the_keyboard_goes_back_to_the_opener_data() {
            return [ { tag: "escape", how: "escape" }, { tag: "keep", how: "keep" }, { tag: "enter", how: "enter" } ]
        }
        function test_the_keyboard_goes_back_to_the_opener(data) {
            opener.forceActiveFocus(Qt.TabFocusReason)
            answers = []
            dlg = Dialogs.confirm(opener, { title: "Delete task?", text: "Buy milk" }, function(yes) { answers.push(yes) })
            tryVerify(function() { return dlg.opened })
            verify(!opener.activeFocus)
            if (data.how === "keep") mouseClick(button("keepButton"))
            else keyClick(data.how === "escape" ? Qt.Key_Escape : Qt.Key_Return)
            tryVerify(function() { return answers.length === 1 })
            tryVerify(function() { return opener.activeFocus })
            // Reached by Tab, it shows its focus mark again.
            verify(opener.visualFocus)
        }

        // Asked from the keyboard, the answer Enter gives shows its focus mark; asked with the
        // mouse, it has the keyboard without a mark.
        function test_the_default_answer_shows_its_mark_data() {
            return [
                { tag: "keys, destructive", reason: Qt.TabFocusReason, danger: true, mark: true },
                { tag: "keys, safe", reason: Qt.TabFocusReason, danger: false, mark: true },
                { tag: "mouse, destructive", reason: Qt.MouseFocusReason, danger: true, mark: false },
            ]
        }
        function test_the_default_answer_shows_its_mark(data) {
            // From elsewhere, so the opener takes the keyboard for this reason.
            root.forceActiveFocus()
            opener.forceActiveFocus(data.reason)
            compare(opener.visualFocus, data.mark)
            answers = []
            dlg = Dialogs.confirm(opener, { title: "Delete task?", text: "Buy milk", danger: data.danger },
                                  function(yes) { answers.push(yes) })
            tryVerify(function() { return dlg.opened })
            const byDefault = button(data.danger ? "keepButton" : "confirmButton")
            tryVerify(function() { return byDefault.activeFocus })
            wait(0)
            const marked = byDefault.visualFocus
            keyClick(Qt.Key_Return)
            tryVerify(function() { return answers.length === 1 })
            compare(answers[0], !data.danger)
            tryVerify(function() { return opener.activeFocus })
            root.forceActiveFocus()
            compare(marked, data.mark)
        }

        function test_texts_are_plain_and_danger_is_red() {
            open(true)
            compare(findChild(dlg.contentItem, "confirmText").textFormat, Text.PlainText)
            compare(findChild(dlg.contentItem, "confirmTitle").text, "Delete task?")
            // A screen reader names the dialog by its title: the title of the item it shows.
            compare(dlg.contentItem.parent.title, "Delete task?")
            compare(button("keepButton").text, "Keep")
            compare(String(dlg.confirmColor), String(C.live))
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return answers.length === 1 })
        }

        function test_not_dangerous_is_not_red() {
            open(false)
            compare(String(dlg.confirmColor), String(C.accent))
            verify(String(C.accent) !== String(C.live))
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return answers.length === 1 })
        }
    }
}
