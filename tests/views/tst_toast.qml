import QtQuick
import QtQuick.Controls
import QtTest
import Tovimbra

// The notice sits above the room its host keeps free at the bottom (the shell's bottom bar),
// and screen readers get it as an alert.
Item {
    id: root
    width: 480
    height: 640

    Component {
        id: toastComp
        ToastView {}
    }

    // A bottom sheet with its main button along its lower edge.
    Component {
        id: sheetComp
        Popup {
            modal: true
            width: root.width
            height: 220
            y: root.height - height
            Rectangle { objectName: "sheetButton"; anchors.bottom: parent.bottom; width: parent.width; height: 48 }
        }
    }

    // A page with a floating button at its lower right corner, as the tasks tab has.
    Component {
        id: fabPageComp
        Item {
            anchors.fill: parent
            property alias fab: fab
            Rectangle {
                id: fab
                objectName: "fab"
                ToastRoom.keepClear: true
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 20
                width: 160
                height: 56
            }
        }
    }

    TestCase {
        name: "Toast"
        when: windowShown

        // A notice never lies on a floating button; with the button gone it comes back down.
        function test_keeps_clear_of_a_floating_button_data() {
            return [{ tag: "button first", fabFirst: true }, { tag: "notice first", fabFirst: false }]
        }
        function test_keeps_clear_of_a_floating_button(data) {
            const host = createTemporaryObject(toastComp, root, { parent: root.Overlay.overlay })
            const box = findChild(host, "toast")
            let page = data.fabFirst ? createTemporaryObject(fabPageComp, root) : null
            Toast.show("1 task created")
            tryVerify(function() { return box.opacity === 1 })
            if (!page) page = createTemporaryObject(fabPageComp, root)
            const f = page.fab.mapToItem(host, 0, 0)
            function apart() {
                return box.x + box.width <= f.x || box.x >= f.x + page.fab.width
                       || box.y + box.height <= f.y || box.y >= f.y + page.fab.height
            }
            tryVerify(apart, 3000, "notice at " + box.x + "," + box.y + ", button at " + f.x + "," + f.y)
            // Beside it, in the strip the page keeps free for it, when there is room there.
            tryCompare(box, "y", root.height - 24 - box.height)
            verify(box.x + box.width <= f.x)
            page.fab.visible = false
            tryCompare(box, "x", (root.width - box.width) / 2)
            Toast.hide()
        }

        // No room beside a wide floating button: the notice goes above it.
        function test_above_a_wide_floating_button() {
            const host = createTemporaryObject(toastComp, root, { parent: root.Overlay.overlay })
            const box = findChild(host, "toast")
            const page = createTemporaryObject(fabPageComp, root)
            page.fab.width = root.width - 140
            Toast.show("1 task created")
            const top = page.fab.mapToItem(host, 0, 0).y
            tryVerify(function() { return box.opacity === 1 && box.y + box.height <= top }, 3000,
                      "notice at " + box.y + ", button at " + top)
            Toast.hide()
        }

        function test_sits_above_the_kept_room_data() {
            return [{ tag: "no bar", inset: 0 }, { tag: "bottom bar", inset: 64 }]
        }
        function test_sits_above_the_kept_room(data) {
            const host = createTemporaryObject(toastComp, root, { bottomInset: data.inset })
            const box = findChild(host, "toast")
            Toast.show("Saved")
            tryVerify(function() { return box.visible && box.opacity === 1 })
            tryCompare(box, "y", root.height - data.inset - 24 - box.height)
            compare(box.Accessible.role, Accessible.AlertMessage)
            compare(box.Accessible.name, "Saved")
            Toast.hide()
        }

        // Shown before or after a sheet opens, the notice moves above it and comes back down
        // when it closes.
        function test_keeps_clear_of_an_open_sheet_data() {
            return [{ tag: "notice first", sheetFirst: false }, { tag: "sheet first", sheetFirst: true }]
        }
        function test_keeps_clear_of_an_open_sheet(data) {
            const host = createTemporaryObject(toastComp, root, { parent: root.Overlay.overlay })
            const box = findChild(host, "toast")
            const sheet = createTemporaryObject(sheetComp, root)
            if (data.sheetFirst) { sheet.open(); tryCompare(sheet, "opened", true) }
            Toast.show("Approved")
            if (!data.sheetFirst) { tryVerify(function() { return box.opacity === 1 }); sheet.open(); tryCompare(sheet, "opened", true) }
            const top = sheet.contentItem.mapToItem(host, 0, 0).y - sheet.topPadding
            tryVerify(function() { return box.y + box.height <= top }, 3000, "notice at " + box.y + ", sheet at " + top)
            sheet.close()
            tryCompare(sheet, "visible", false)
            tryCompare(box, "y", root.height - 24 - box.height)
            Toast.hide()
        }
    }
}
