import QtQuick
import Tovimbra

// The keyboard's mark on every control of the window that draws none of its own: an accent
// ring laid into the focused control (so it moves, scrolls and clips with it) while it has
// the focus from the keyboard. One of these lives in the root.
Item {
    id: keeper
    readonly property Item focused: Window.activeFocusItem
    property Item _ring: null
    onFocusedChanged: Qt.callLater(place)
    Connections {
        target: keeper.focused
        ignoreUnknownSignals: true
        // Asked again after the control's own bindings have seen the change.
        function onVisualFocusChanged() { Qt.callLater(keeper.place) }
    }

    function place() {
        const it = focused
        if (_ring && _ring.parent === it && Kit.needsFocusRing(it, C.accent)) return
        if (_ring) { _ring.destroy(); _ring = null }
        if (it && Kit.needsFocusRing(it, C.accent)) _ring = ring.createObject(it)
    }

    Component {
        id: ring
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            // Round controls get a round ring, others the kit's corners.
            radius: Math.min(parent ? Math.min(parent.width, parent.height) / 2 + 3 : 13, 13)
            z: 1000
            color: "transparent"
            border.width: 2
            border.color: C.of(parent).accent
            Accessible.ignored: true
        }
    }
}
