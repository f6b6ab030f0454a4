import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Tovimbra

// A sheet scrolls under the mouse wheel wherever the pointer is over its content (text, a text
// area, a drop-down), with the root's notice layer lying over every popup as in the window.
Item {
    id: root
    width: 480
    height: 640

    // A notice layer over everything, as the root has one.
    ToastView { parent: root.Overlay.overlay }

    Component {
        id: sheetComp
        TaskSheet {
            title: "Sheet"
            property alias area: area
            property alias combo: combo
            property alias label: label
            Label { id: label; text: "first"; Layout.fillWidth: true }
            TextArea { id: area; Layout.fillWidth: true; text: "a note"; wrapMode: TextEdit.Wrap }
            ComboBox { id: combo; Layout.fillWidth: true; model: ["one", "two"] }
            Repeater { model: 40; Label { text: "row " + index } }
        }
    }

    TestCase {
        name: "SheetWheel"
        when: windowShown

        function test_wheel_scrolls_the_sheet_data() {
            return [{tag: "label", part: "label"}, {tag: "text area", part: "area"}, {tag: "drop-down", part: "combo"}]
        }
        function test_wheel_scrolls_the_sheet(data) {
            const sheet = createTemporaryObject(sheetComp, root, {parent: root})
            sheet.open()
            tryCompare(sheet, "opened", true)
            verify(sheet.flick.contentHeight > sheet.flick.height)
            const item = sheet[data.part]
            compare(sheet.flick.contentY, 0)
            mouseWheel(item, item.width / 2, item.height / 2, 0, -120)
            tryVerify(function() { return sheet.flick.contentY > 0 }, 2000, "the sheet did not scroll")
        }
    }
}
