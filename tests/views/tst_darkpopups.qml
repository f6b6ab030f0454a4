import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tovimbra

// Every kind of popup in the dark theme, as drawn: a dark background and text that stands out
// from it (read from the grabbed pixels), in a page themed as the screens theme themselves.
Item {
    id: root
    width: 480
    height: 640
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.background: C.page
    Material.foreground: C.onSurface

    Page {
        id: page
        anchors.fill: parent
        Material.theme: C.dark ? Material.Dark : Material.Light
        Material.foreground: C.onSurface
        background: Rectangle { color: C.page }
        header: ToolBar {
            Material.background: C.page
            Material.elevation: 0
            ToolButton {
                id: menuButton
                text: "More"
                KitToolTip { id: tip; shown: true; text: "Session actions" }
            }
        }
        KitMenu {
            id: menu
            MenuItem { objectName: "menuEdit"; text: "Edit session" }
            MenuItem { objectName: "menuDelete"; text: "Delete"; Material.foreground: C.live }
        }
        ComboBox {
            id: combo
            y: 300
            width: 300
            model: ["Anyone", "Kai Berger"]
        }
        // The team page's page-size list.
        KitCombo {
            id: sizeBox
            y: 360
            width: 130
            textRole: "label"
            valueRole: "value"
            model: [{ value: 10, label: "10 / page" }, { value: 20, label: "20 / page" }]
            Accessible.name: "Page size"
        }
    }

    // The task sheets' status list, as the sheet holds it: a sheet in the window's overlay.
    Component {
        id: taskSheetComp
        TaskSheet {
            title: "Edit task"
            TaskFields {
                width: 400
                details: TaskDetails { status: "IN_PROGRESS" }
            }
        }
    }

    TestCase {
        name: "DarkPopups"
        when: windowShown

        function initTestCase() { ThemeSwitch.setDark(true) }
        function cleanupTestCase() { ThemeSwitch.setDark(false) }

        function luminance(c) {
            function lin(v) { return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
            return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
        }
        // The most common colour of the item's box (its background) and the contrast of the
        // colour farthest from it (its text).
        // Read from the window's picture at the item's place in the window: grabImage(item)
        // crops at the item's position in its parent, which for a row of a list in a popup
        // is some other part of the window.
        function ink(item) {
            const img = grabImage(root)
            const at = item.mapToItem(root, 0, 0)
            const x0 = Math.max(0, Math.round(at.x)), y0 = Math.max(0, Math.round(at.y))
            const x1 = Math.min(img.width, Math.round(at.x + item.width)), y1 = Math.min(img.height, Math.round(at.y + item.height))
            verify(x1 > x0 && y1 > y0, "the item lies outside the window")
            const counts = {}
            let bg = null, most = 0
            for (let y = y0; y < y1; y += 1)
                for (let x = x0; x < x1; x += 1) {
                    const c = img.pixel(x, y)
                    const k = c.toString()
                    counts[k] = (counts[k] || 0) + 1
                    if (counts[k] > most) { most = counts[k]; bg = c }
                }
            const lb = luminance(bg)
            let far = lb
            for (let y = y0; y < y1; y += 1)
                for (let x = x0; x < x1; x += 1) {
                    const l = luminance(img.pixel(x, y))
                    if (Math.abs(l - lb) > Math.abs(far - lb)) far = l
                }
            return { background: lb, contrast: (Math.max(lb, far) + 0.05) / (Math.min(lb, far) + 0.05) }
        }
        function readable(item, what) {
            verify(item, what + ": nothing shown")
            waitForRendering(item)
            const i = ink(item)
            verify(i.background < 0.08, what + ": background luminance " + i.background.toFixed(3))
            verify(i.contrast >= 4.5, what + ": contrast " + i.contrast.toFixed(2))
        }
        function shown(parentItem, name) {
            let found = null
            tryVerify(function() { return (found = findVisible(parentItem, name)) !== null }, 3000, name)
            return found
        }
        function findVisible(item, name) {
            if (!item) return null
            if (item.objectName === name && item.visible) return item
            for (let i = 0; i < item.children.length; ++i) {
                const f = findVisible(item.children[i], name)
                if (f) return f
            }
            return null
        }

        function test_menu() {
            menu.popup(menuButton, 0, menuButton.height)
            tryVerify(function() { return menu.opened })
            readable(findChild(menu, "menuEdit"), "menu entry")
            readable(findChild(menu, "menuDelete"), "danger entry")
            menu.close()
            tryVerify(function() { return !menu.visible })
        }
        function test_tooltip() {
            tryVerify(function() { return tip.opened }, 3000)
            readable(tip.contentItem, "tooltip")
            tip.shown = false
        }
        function test_drop_down() {
            combo.popup.open()
            tryVerify(function() { return combo.popup.opened })
            readable(combo.popup.contentItem.itemAtIndex(1), "drop-down row")
            combo.popup.close()
            tryVerify(function() { return !combo.popup.visible })
        }
        // The kit's list and the task sheet's status list: dark rows whose entries are named.
        function test_kit_drop_downs_data() {
            return [{ tag: "page size", sheet: false }, { tag: "task status", sheet: true }]
        }
        function test_kit_drop_downs(data) {
            let box = sizeBox
            let taskSheet = null
            if (data.sheet) {
                taskSheet = createTemporaryObject(taskSheetComp, root)
                taskSheet.open()
                tryVerify(function() { return taskSheet.opened })
                box = findChild(taskSheet.contentItem, "statusBox")
            }
            verify(box, "no list")
            box.popup.open()
            tryVerify(function() { return box.popup.opened })
            const list = box.popup.contentItem
            tryVerify(function() { return list.itemAtIndex(1) !== null })
            readable(list.itemAtIndex(1), "drop-down row")
            for (let i = 0; i < box.count; ++i) {
                const row = list.itemAtIndex(i)
                verify(row.Accessible.name !== "", "entry " + i + " has no name")
            }
            if (data.sheet) compare(list.itemAtIndex(1).Accessible.name, Tasks.statusLabel(box.model[1]))
            box.popup.close()
            tryVerify(function() { return !box.popup.visible })
            if (data.sheet) {
                taskSheet.close()
                tryVerify(function() { return !taskSheet.visible })
            }
        }
        function test_confirm() {
            const d = Dialogs.confirm(page, { title: "Delete this session?", text: "It cannot be undone.",
                                              confirmLabel: "Delete" }, function() {})
            tryVerify(function() { return d.opened })
            readable(findVisible(d.contentItem, "confirmTitle") || d.contentItem, "dialog")
            d.close()
        }
        function test_sheet_picker() {
            const s = Dialogs.pickSheet(page, "Fruit", [{ value: "a", label: "Apple" }], "a", function() {})
            tryVerify(function() { return s.opened })
            readable(shown(s.contentItem, "sheetTitle"), "sheet")
            s.close()
        }
    }
}
