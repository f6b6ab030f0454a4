import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tovimbra

// The keyboard on the kit's controls and the style's: Enter presses every button as Space
// does (check boxes keep Enter for their form), the focus ring marks controls that draw no
// mark of their own, and a tooltip goes away when its button is pressed.
Item {
    id: root
    width: 480
    height: 640

    FocusRing {}

    Component {
        id: buttonsComp
        Column {
            property var clicks: ({})
            function hit(name) { const c = clicks; c[name] = (c[name] || 0) + 1; clicks = c }
            spacing: 8
            ToolButton { objectName: "tool"; text: "Tool"; onClicked: parent.hit(objectName) }
            Button { objectName: "plain"; text: "Plain"; onClicked: parent.hit(objectName) }
            RoundButton { objectName: "round"; text: "+"; Accessible.name: "Add"; onClicked: parent.hit(objectName) }
            ItemDelegate { objectName: "row"; text: "Row"; width: 200; onClicked: parent.hit(objectName) }
            KitButton { objectName: "kit"; text: "Kit"; onClicked: parent.hit(objectName) }
            CheckBox { objectName: "check"; text: "Check"; onClicked: parent.hit(objectName) }
            ComboBox { objectName: "combo"; model: ["One", "Two"]; Accessible.name: "Choice" }
            TextField { objectName: "field"; width: 200; Accessible.name: "Name" }
        }
    }

    Component {
        id: menuButtonComp
        Item {
            property alias button: tb
            property alias tip: tip
            property alias menu: menu
            ToolButton {
                id: tb
                x: 100
                y: 100
                text: "More"
                hoverEnabled: true
                KitToolTip { id: tip; text: "Session actions" }
                onClicked: menu.popup(tb, 0, tb.height)
            }
            Menu {
                id: menu
                MenuItem { text: "Edit session" }
                MenuItem { text: "Delete" }
            }
        }
    }

    TestCase {
        name: "KitKeys"
        when: windowShown

        function test_enter_presses_like_space_data() {
            return [
                { tag: "tool button", name: "tool", key: Qt.Key_Return, clicks: 1 },
                { tag: "plain button", name: "plain", key: Qt.Key_Return, clicks: 1 },
                { tag: "round button", name: "round", key: Qt.Key_Enter, clicks: 1 },
                { tag: "list row", name: "row", key: Qt.Key_Return, clicks: 1 },
                { tag: "kit button", name: "kit", key: Qt.Key_Return, clicks: 1 },
                { tag: "kit button, space", name: "kit", key: Qt.Key_Space, clicks: 1 },
                { tag: "check box keeps enter", name: "check", key: Qt.Key_Return, clicks: 0 },
            ]
        }
        function test_enter_presses_like_space(data) {
            const col = createTemporaryObject(buttonsComp, root)
            const b = findChild(col, data.name)
            b.forceActiveFocus(Qt.TabFocusReason)
            verify(b.activeFocus)
            keyClick(data.key)
            compare(col.clicks[data.name] || 0, data.clicks)
        }

        function ring(item) {
            for (let i = 0; i < item.children.length; ++i)
                if (item.children[i].objectName === "focusRing" && item.children[i].visible) return item.children[i]
            return null
        }
        function test_focus_ring_data() {
            return [
                { tag: "tool button", name: "tool", ring: true },
                { tag: "drop-down", name: "combo", ring: true },
                { tag: "list row", name: "row", ring: true },
                { tag: "kit button has its own", name: "kit", ring: false },
                { tag: "text field has its own", name: "field", ring: false },
            ]
        }
        function test_focus_ring(data) {
            const col = createTemporaryObject(buttonsComp, root)
            const b = findChild(col, data.name)
            b.forceActiveFocus(Qt.TabFocusReason)
            if (data.ring) {
                tryVerify(function() { return ring(b) !== null }, 2000, "no ring on " + data.name)
                compare(ring(b).border.color, C.accent)
                // Gone with the keyboard's focus.
                findChild(col, "plain").forceActiveFocus(Qt.MouseFocusReason)
                tryVerify(function() { return ring(b) === null })
            } else {
                wait(0)
                waitForRendering(col)
                verify(ring(b) === null)
            }
            // A click gives no ring.
            b.forceActiveFocus(Qt.MouseFocusReason)
            waitForRendering(col)
            verify(ring(b) === null)
        }

        function test_press_puts_the_tooltip_away() {
            const host = createTemporaryObject(menuButtonComp, root)
            mouseMove(host.button, 10, 10)
            tryVerify(function() { return host.tip.opened }, 3000)
            mouseClick(host.button, 10, 10)
            tryVerify(function() { return host.menu.opened })
            tryVerify(function() { return !host.tip.visible }, 2000, "the tooltip stays over the menu")
            host.menu.close()
            tryVerify(function() { return !host.menu.visible })
            // Still under the pointer: it stays away until the pointer leaves and comes back.
            verify(!host.tip.visible)
            mouseMove(root, 400, 600)
            mouseMove(host.button, 12, 12)
            tryVerify(function() { return host.tip.opened }, 3000)
        }
    }
}
