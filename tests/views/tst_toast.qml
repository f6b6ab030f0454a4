import QtQuick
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
    }
}
