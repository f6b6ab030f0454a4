import QtQuick
import Tovimbra

// A button that runs an asynchronous action: disabled with a spinner while it runs.
// `action` returns a Promise, a task with then(), or nothing; without an action the button
// is disabled. The busy state is cleared on every way out; failures stay with the action's
// own handling (a rejected Promise is only logged here). Hand it only tasks that cannot
// throw: a task's then() never reports a failure.
Item {
    id: ab

    property var action: null
    property alias text: btn.text
    property alias iconName: btn.iconName
    property alias outlined: btn.outlined
    property alias tint: btn.tint
    property alias font: btn.font
    readonly property alias busy: btn.busy
    readonly property alias button: btn
    signal finished()

    property bool _gone: false
    Component.onDestruction: _gone = true

    implicitWidth: btn.implicitWidth
    implicitHeight: btn.implicitHeight
    Accessible.ignored: true

    function _done() {
        if (_gone) return
        btn.busy = false
        finished()
    }

    function run() {
        if (!btn.enabled) return
        btn.busy = true
        let result
        try {
            result = action()
        } catch (e) {
            _done()
            console.warn("action failed:", e)
            return
        }
        if (result instanceof Promise) {
            result.then(function() { ab._done() }, function(e) { ab._done(); console.warn("action failed:", e) })
        } else if (result && typeof result.then === "function") {
            result.then(function() { ab._done() })
        } else {
            _done()
        }
    }

    KitButton {
        id: btn
        objectName: "asyncButton"
        anchors.fill: parent
        enabled: typeof ab.action === "function" && !busy && ab.enabled
        onClicked: ab.run()
    }
}
