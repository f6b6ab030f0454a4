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

    TestCase {
        name: "Toast"
        when: windowShown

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
