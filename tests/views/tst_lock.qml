import QtQuick
import QtQuick.Controls
import QtTest
import Tovimbra

// The PIN pad's entry rules and the PIN flows (set-up, change, turning off) with the real
// app lock behind them.
Item {
    id: root
    width: 480
    height: 892

    Component {
        id: padComponent
        PinPad { width: 360; title: "Title" }
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {}
    }

    TestCase {
        name: "PinPad"
        when: windowShown

        property var pad: null
        property var calls: []
        property var pending: null

        function init() {
            calls = []
            pending = null
            pad = createTemporaryObject(padComponent, root)
            pad.forceActiveFocus()
        }
        function key(name) { return findChild(pad, name) }
        function typeDigits(text) {
            for (let i = 0; i < text.length; ++i) keyClick(text[i])
        }

        function test_sixth_digit_submits_and_nothing_more_is_taken() {
            pad.complete = function(pin) {
                calls.push(pin)
                return new Promise(function(resolve) { pending = resolve })
            }
            typeDigits("12345")
            compare(calls.length, 0)
            mouseClick(key("key6"))
            compare(calls, ["123456"])
            verify(pad.busy)
            // Busy with six digits: more digits, backspace and clicks change nothing.
            typeDigits("78")
            mouseClick(key("key9"))
            keyClick(Qt.Key_Backspace)
            compare(pad.count, 6)
            compare(calls.length, 1)
            pending("Nope")
            tryCompare(pad, "busy", false)
            compare(pad.count, 0)
            compare(pad.error, "Nope")
            compare(findChild(pad, "padError").text, "Nope")
            keyClick(Qt.Key_4)
            compare(pad.error, "")
            compare(pad.count, 1)
        }

        function test_backspace() {
            keyClick(Qt.Key_Backspace)
            compare(pad.count, 0)
            verify(!key("keyBack").enabled)
            typeDigits("90")
            mouseClick(key("keyBack"))
            compare(pad.count, 1)
            pad.error = "shown"
            keyClick(Qt.Key_Backspace)
            compare(pad.count, 0)
            compare(pad.error, "")
        }

        function test_only_plain_digits_from_the_keyboard() {
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_1, Qt.ControlModifier)
            keyClick(Qt.Key_Space)
            compare(pad.count, 0)
            keyClick(Qt.Key_7)
            compare(pad.count, 1)
        }

        function test_a_nothing_answer_clears_without_error() {
            pad.complete = function(pin) { calls.push(pin); return undefined }
            typeDigits("000000")
            compare(calls, ["000000"])
            compare(pad.count, 0)
            compare(pad.error, "")
            verify(!pad.busy)
        }

        function test_biometric_key_only_when_given() {
            verify(!key("keyBio").visible)
            const zeroX = key("key0").mapToItem(pad, 0, 0).x
            let ran = 0
            pad.bio = function() { ran++ }
            verify(key("keyBio").visible)
            compare(key("key0").mapToItem(pad, 0, 0).x, zeroX)  // the place is kept either way
            mouseClick(key("keyBio"))
            compare(ran, 1)
            compare(key("keyBio").Accessible.name, "Unlock with biometrics")
        }

        function test_accessible_names_tell_no_digits() {
            typeDigits("42")
            compare(findChild(pad, "dots").Accessible.name, "2 of 6 digits entered")
            compare(key("keyBack").Accessible.name, "Delete the last digit")
            compare(key("key4").Accessible.name, "4")
            compare(findChild(pad, "padTitle").Accessible.role, Accessible.Heading)
        }

        function test_not_accepting() {
            pad.accepting = false
            typeDigits("123456")
            mouseClick(key("key1"))
            compare(pad.count, 0)
        }
    }

    TestCase {
        name: "PinFlow"
        when: windowShown

        property var answers: []

        function open(mode) {
            answers = []
            const screen = stack.push(Qt.resolvedUrl("qrc:/Tovimbra/PinFlowScreen.qml"),
                                      { mode: mode, callback: function(v) { answers.push(v) } },
                                      StackView.Immediate)
            verify(screen)
            tryVerify(function() { return findChild(screen, "pinPad").activeFocus })
            return screen
        }
        function padOf(screen) { return findChild(screen, "pinPad") }
        function typeDigits(text) {
            for (let i = 0; i < text.length; ++i) keyClick(text[i])
        }
        function closed() {
            tryCompare(stack, "depth", 1)
            tryCompare(stack, "busy", false)  // a StackView in a transition takes no clicks
        }
        function setUp(pin) {
            open(PinFlow.Setup)
            typeDigits(pin)
            typeDigits(pin)
            closed()
            verify(AppLock.hasPin)
        }
        function turnOff(pin) {
            const s = open(PinFlow.Off)
            typeDigits(pin)
            closed()
            compare(answers, [true])
            verify(!AppLock.hasPin)
        }

        function cleanup() {
            while (stack.depth > 1) stack.pop(StackView.Immediate)
        }

        function test_setup_mismatch_goes_back_then_equal_entries_store() {
            verify(!AppLock.hasPin)
            const s = open(PinFlow.Setup)
            const pad = padOf(s)
            compare(findChild(s, "screenTitle").text, "Set up PIN")
            compare(pad.title, "Choose a 6-digit PIN")
            verify(pad.subtitle !== "")
            typeDigits("123456")
            compare(pad.title, "Enter the PIN again")
            compare(pad.subtitle, "")
            compare(pad.count, 0)
            typeDigits("654321")
            tryCompare(pad, "title", "Choose a 6-digit PIN")
            compare(pad.error, "The PINs do not match. Try again.")
            verify(!AppLock.hasPin)
            keyClick(Qt.Key_1)
            compare(pad.error, "")
            keyClick(Qt.Key_Backspace)
            typeDigits("123456")
            typeDigits("123456")
            closed()
            compare(answers, [true])
            verify(AppLock.hasPin)
            verify(!AppLock.locked)  // setting a PIN leaves the app open
            turnOff("123456")
        }

        function test_off_asks_for_the_current_pin_first() {
            setUp("246802")
            const s = open(PinFlow.Off)
            const pad = padOf(s)
            compare(findChild(s, "screenTitle").text, "Turn off PIN")
            compare(pad.title, "Enter your current PIN")
            typeDigits("111111")
            tryCompare(pad, "error", "Wrong PIN. Tries left: 4.")
            verify(AppLock.hasPin)
            compare(stack.depth, 2)
            typeDigits("246802")
            closed()
            compare(answers, [true])
            verify(!AppLock.hasPin)
        }

        function test_leaving_a_change_keeps_the_old_pin_data() {
            return [
                { tag: "back button", how: "button" },
                { tag: "Escape", how: "escape" },
                { tag: "Alt+Left", how: "altleft" },
            ]
        }
        function test_leaving_a_change_keeps_the_old_pin(data) {
            setUp("135791")
            const s = open(PinFlow.Change)
            const pad = padOf(s)
            compare(findChild(s, "screenTitle").text, "Change PIN")
            typeDigits("135791")
            tryCompare(pad, "title", "Enter a new PIN")
            typeDigits("999999")
            compare(pad.title, "Enter the PIN again")
            if (data.how === "button") mouseClick(findChild(s, "back"))
            else if (data.how === "escape") keyClick(Qt.Key_Escape)
            else keyClick(Qt.Key_Left, Qt.AltModifier)
            closed()
            compare(answers, [undefined])
            turnOff("135791")
        }

        function test_change_sets_the_new_pin() {
            setUp("135791")
            const s = open(PinFlow.Change)
            typeDigits("135791")
            tryCompare(padOf(s), "title", "Enter a new PIN")
            typeDigits("080808")
            typeDigits("080808")
            closed()
            compare(answers, [true])
            turnOff("080808")
        }
    }
}
