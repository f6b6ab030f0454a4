import QtQuick
import QtTest
import Tovimbra

// The bottom-sheet picker, the sheet field and the language picker.
Item {
    id: root
    width: 480
    height: 640

    TestCase {
        name: "SheetPicker"
        when: windowShown

        property var answers: []
        property var sheet: null
        readonly property var items: [{ value: "a", label: "Apple" }, { value: "b", label: "Banana" },
                                      { value: "b", label: "Also b" }, { value: 3, label: "Three" }]

        function open(current) {
            answers = []
            sheet = Dialogs.pickSheet(root, "Fruit", items, current, function(v) { answers.push(v) })
            verify(sheet !== null)
            tryVerify(function() { return sheet.opened })
        }
        function row(i) { return findChild(sheet.contentItem, "sheetRow" + i) }
        function ticked() {
            const t = []
            for (let i = 0; i < items.length; ++i) {
                const tick = findChild(row(i), "tick")
                if (tick && tick.visible) t.push(i)
            }
            return t
        }
        function dismiss() {
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return answers.length === 1 })
        }

        function test_ticks_data() {
            return [
                { tag: "current ticked", current: "a", ticks: [0] },
                { tag: "equal values all ticked", current: "b", ticks: [1, 2] },
                { tag: "number value", current: 3, ticks: [3] },
                { tag: "no match, no tick", current: "z", ticks: [] },
                { tag: "no current", current: undefined, ticks: [] },
            ]
        }
        function test_ticks(data) {
            open(data.current)
            compare(findChild(sheet.contentItem, "sheetTitle").text, "Fruit")
            compare(ticked(), data.ticks)
            dismiss()
        }

        function test_a_row_answers_its_value() {
            open("a")
            mouseClick(row(3))
            tryVerify(function() { return answers.length === 1 })
            compare(answers[0], 3)
        }

        // From the keyboard's row, End goes to the last row and Home back to the first; Enter
        // there answers that row.
        function test_home_and_end_data() {
            return [{ tag: "end", keys: [Qt.Key_End], answer: 3 },
                    { tag: "end then home", keys: [Qt.Key_End, Qt.Key_Home], answer: "a" }]
        }
        function test_home_and_end(data) {
            open("b")
            tryVerify(function() { return row(1).activeFocus })
            for (const k of data.keys) keyClick(k)
            keyClick(Qt.Key_Return)
            tryVerify(function() { return answers.length === 1 })
            compare(answers[0], data.answer)
        }

        function test_ways_of_saying_no_data() {
            return [{ tag: "close button", how: "close" }, { tag: "escape", how: "escape" },
                    { tag: "click outside", how: "outside" }]
        }
        function test_ways_of_saying_no(data) {
            open("a")
            if (data.how === "close") mouseClick(findChild(sheet.contentItem, "sheetClose"))
            else if (data.how === "escape") keyClick(Qt.Key_Escape)
            else mouseClick(root, root.width / 2, 5)
            tryVerify(function() { return answers.length === 1 })
            compare(answers[0], undefined)
        }

        Component {
            id: fieldComp
            SheetField {
                property var got: []
                width: 300
                label: "Fruit"
                items: [{ value: "a", label: "Apple" }, { value: "b", label: "Banana" }]
                onPicked: function(v) { got.push(v) }
            }
        }

        function test_field_shows_first_label_without_match_and_reports_every_choice() {
            const field = createTemporaryObject(fieldComp, root, { value: "z" })
            compare(findChild(field, "sheetFieldValue").text, "Apple")
            mouseClick(field)
            let s = null
            // Sheets open over the whole window, outside the item that opened them.
            tryVerify(function() { s = findChild(root.parent, "sheetPicker"); return s !== null && s.opened })
            compare(s.current, "z")
            // The same value as shown is still reported.
            mouseClick(findChild(s.contentItem, "sheetRow0"))
            tryVerify(function() { return field.got.length === 1 })
            compare(field.got[0], "a")
            field.value = "b"
            compare(findChild(field, "sheetFieldValue").text, "Banana")
        }

        function test_language_picker_lists_five_in_order_and_keeps_language_on_no() {
            const before = I18n.lang
            const s = Dialogs.pickUiLang(root)
            tryVerify(function() { return s.opened })
            compare(findChild(s.contentItem, "sheetTitle").text, "App language")
            const labels = []
            for (let i = 0; i < 5; ++i) labels.push(findChild(s.contentItem, "sheetRow" + i).modelData.value)
            compare(labels, ["th", "en", "zh", "ja", "de"])
            verify(findChild(findChild(s.contentItem, "sheetRow1"), "tick").visible)
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !s.visible })
            compare(I18n.lang, before)
        }

        function test_choosing_a_language_switches_and_relabels() {
            const s = Dialogs.pickUiLang(root)
            tryVerify(function() { return s.opened })
            mouseClick(findChild(s.contentItem, "sheetRow4"))
            tryCompare(I18n, "lang", "de")
            const again = Dialogs.pickUiLang(root)
            tryVerify(function() { return again.opened })
            compare(findChild(again.contentItem, "sheetTitle").text, "App-Sprache")
            verify(findChild(findChild(again.contentItem, "sheetRow4"), "tick").visible)
            mouseClick(findChild(again.contentItem, "sheetRow1"))
            tryCompare(I18n, "lang", "en")
        }
    }
}
