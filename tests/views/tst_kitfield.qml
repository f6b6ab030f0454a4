import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tovimbra

// The kit's text field and focus marks as shown: label kept while typing, the theme's input
// style, the hint, the context menu, the show toggle, and colours under a local theme.
Item {
    id: root
    width: 480
    height: 640

    Component {
        id: fieldComp
        KitField { width: 360; label: "E-mail"; placeholder: "name@example.com"; iconName: "mail" }
    }
    Component {
        id: passwordComp
        KitField { width: 360; label: "Password"; password: true }
    }
    Component {
        id: localDarkComp
        Item {
            property alias field: inner
            property alias button: btn
            property bool dark: true
            Material.theme: dark ? Material.Dark : Material.Light
            KitField { id: inner; width: 300; label: "Name" }
            KitButton { id: btn; y: 100; text: "Go" }
        }
    }
    Component {
        id: buttonsComp
        Column {
            property alias filled: a
            property alias outlined: b
            property alias link: c
            KitField { id: f; width: 300; label: "Name" }
            KitButton { id: a; text: "Sign in" }
            KitButton { id: b; text: "Browser"; outlined: true }
            LinkButton { id: c; text: "Sign up" }
        }
    }

    Component {
        id: scrollComp
        Flickable {
            id: fl
            width: 300
            height: 160
            contentHeight: fields.implicitHeight
            property alias last: lastField
            property alias first: firstField
            FollowFocus { flickable: fl }
            Column {
                id: fields
                width: 300
                spacing: 8
                KitField { id: firstField; width: 300; label: "One" }
                KitField { width: 300; label: "Two" }
                KitField { width: 300; label: "Three" }
                KitField { id: lastField; width: 300; label: "Four" }
            }
        }
    }

    TestCase {
        name: "KitField"
        when: windowShown

        function box(f) { return f.input.background }

        // Focus moving to a field below the visible part scrolls it into view, and back up.
        function test_focus_scrolls_the_field_into_view() {
            const fl = createTemporaryObject(scrollComp, root)
            compare(fl.contentY, 0)
            fl.last.focusField()
            const y = fl.last.input.mapToItem(fl, 0, 0).y
            verify(fl.contentY > 0)
            verify(y >= 0 && y + fl.last.input.height <= fl.height)
            fl.first.focusField()
            compare(fl.contentY, 0)
        }

        function test_label_stays_visible_while_typing() {
            const f = createTemporaryObject(fieldComp, root)
            const label = findChild(f, "fieldLabel")
            const hint = findChild(f, "fieldHint")
            f.focusField()
            verify(label.visible)
            verify(hint.visible)
            keyClick("a")
            compare(f.text, "a")
            verify(label.visible)
            compare(label.text, "E-mail")
            verify(!hint.visible)
            // The label sits above the box, not inside it.
            verify(label.y + label.height <= f.input.mapToItem(f, 0, 0).y)
            compare(f.input.Accessible.name, "E-mail")
        }

        // A centred hint (the code field's) is not hidden by the focus.
        function test_centred_hint_shows_until_typed() {
            const f = createTemporaryObject(fieldComp, root, { horizontalAlignment: TextInput.AlignHCenter,
                                                                placeholder: "••••••" })
            f.focusField()
            verify(f.input.activeFocus)
            verify(findChild(f, "fieldHint").visible)
        }

        function test_input_style_in_both_themes_data() {
            return [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
        }
        function test_input_style_in_both_themes(data) {
            const holder = createTemporaryObject(localDarkComp, root, { dark: data.dark })
            const f = holder.field
            compare(f.input.leftPadding, 14)
            compare(f.input.rightPadding, 14)
            compare(f.input.topPadding, 12)
            compare(f.input.bottomPadding, 12)
            compare(box(f).radius, 10)
            compare(box(f).color, data.dark ? "#161e1b" : "#ffffff")
            compare(box(f).border.color, data.dark ? "#2a3632" : "#d9dfdc")
            compare(box(f).border.width, 1)
        }

        // The system is light here: a subtree set to dark gets the dark values from C.
        function test_local_theme_gives_its_own_colours() {
            verify(!C.dark)
            const holder = createTemporaryObject(localDarkComp, root)
            verify(C.darkAt(holder.field))
            verify(!C.darkAt(root))
            compare(box(holder.field).color, "#161e1b")
            compare(holder.button.pal.accent, "#4fc2a9")
            compare(C.of(root), C)
        }

        function test_icon_and_text_share_a_centre_line() {
            const f = createTemporaryObject(fieldComp, root)
            let lead = null
            for (let i = 0; i < f.input.children.length; ++i)
                if (f.input.children[i].name === "mail") lead = f.input.children[i]
            verify(lead)
            // The typed line (where the cursor stands) and the hint share the icon's centre.
            f.focusField()
            keyClick("a")
            const r = f.input.cursorRectangle
            fuzzyCompare(lead.y + lead.height / 2, r.y + r.height / 2, 1)
            f.text = ""
            const hint = findChild(f, "fieldHint")
            fuzzyCompare(lead.y + lead.height / 2, hint.y + hint.height / 2, 1)
        }

        function test_context_menu_offers_the_edits() {
            const f = createTemporaryObject(fieldComp, root)
            f.focusField()
            keyClick("x"); keyClick("y")
            mouseClick(f.input, 40, f.input.height / 2, Qt.RightButton)
            const menu = findChild(f.input, "fieldMenu")
            tryVerify(function() { return menu.opened })
            compare(menu.itemAt(0).text, "Cut")
            compare(menu.itemAt(1).text, "Copy")
            compare(menu.itemAt(2).text, "Paste")
            compare(menu.itemAt(3).text, "Select all")
            verify(!menu.itemAt(0).enabled)   // nothing selected yet
            menu.itemAt(3).triggered()
            compare(f.input.selectedText, "xy")
            menu.close()
            tryVerify(function() { return !menu.visible })
            // Shift+F10 opens it from the keyboard too.
            f.focusField()
            keyClick(Qt.Key_F10, Qt.ShiftModifier)
            tryVerify(function() { return menu.opened })
            verify(menu.itemAt(1).enabled)
            menu.close()
        }

        function test_password_hides_until_shown() {
            const f = createTemporaryObject(passwordComp, root)
            const toggle = findChild(f, "revealToggle")
            verify(toggle.visible)
            compare(f.input.echoMode, TextInput.Password)
            mouseClick(toggle)
            compare(f.input.echoMode, TextInput.Normal)
            verify(toggle.checked)
            // Copying a hidden password is not offered.
            mouseClick(toggle)
            f.focusField()
            keyClick("s"); f.input.selectAll()
            mouseClick(f.input, 40, f.input.height / 2, Qt.RightButton)
            const menu = findChild(f.input, "fieldMenu")
            tryVerify(function() { return menu.opened })
            verify(!menu.itemAt(1).enabled)
            menu.close()
        }

        // Every kit button shows a mark while it has the keyboard's focus, and Enter presses it.
        function test_focus_marks_and_enter() {
            const c = createTemporaryObject(buttonsComp, root)
            let clicks = 0
            c.filled.clicked.connect(function() { clicks++ })
            const buttons = [c.filled, c.outlined, c.link]
            buttons[0].forceActiveFocus(Qt.TabFocusReason)
            for (let i = 0; i < buttons.length; ++i) {
                verify(buttons[i].activeFocus, "button " + i)
                if (i > 0) verify(!findChild(buttons[i - 1], "focusMark").visible)
                verify(findChild(buttons[i], "focusMark").visible, "focus mark on button " + i)
                if (i === 0) {
                    keyClick(Qt.Key_Return)
                    compare(clicks, 1)
                }
                keyClick(Qt.Key_Tab)
            }
        }
    }
}
