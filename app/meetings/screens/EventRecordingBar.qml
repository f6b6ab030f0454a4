import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The event page's bar for recording a single-recording event live: starts the live session
// and opens the recording screen; the page reloads when the recording screen is gone.
Rectangle {
    id: bar
    objectName: "recordingBar"
    property string eventId
    property bool shown: false
    property bool _awaiting: false
    signal opened()

    visible: shown
    implicitHeight: visible ? row.implicitHeight + 20 : 0
    color: C.surface
    Rectangle { width: parent.width; height: 1; color: C.line }

    EventRecordings {
        id: actions
        eventId: bar.eventId
        onRecordingReady: function(session) {
            const view = bar.StackView.view || (bar.parent && bar.parent.parent ? bar.parent.parent.StackView.view : null)
            const stack = view || bar._stack()
            if (!stack) return
            bar._awaiting = true
            stack.push(Qt.resolvedUrl("RecordingScreen.qml"), {session: session, startIdx: 0, startElapsed: 0})
        }
    }
    // The page this bar sits in, found by walking up to the StackView's item.
    function _stack() {
        for (let p = bar.parent; p; p = p.parent) if (p.StackView && p.StackView.view) return p.StackView.view
        return null
    }
    function _page() {
        for (let p = bar.parent; p; p = p.parent) if (p.StackView && p.StackView.view) return p
        return null
    }
    Connections {
        target: bar._page() ? bar._page().StackView : null
        ignoreUnknownSignals: true
        function onActivated() {
            if (!bar._awaiting) return
            bar._awaiting = false
            bar.opened()
        }
    }

    RowLayout {
        id: row
        x: 20
        y: 10
        width: parent.width - 40
        KitButton {
            objectName: "recordButton"
            Layout.fillWidth: true
            tint: C.live
            iconName: "mic"
            text: I18n.t("rec_record")
            busy: actions.busy
            enabled: !actions.busy
            Accessible.name: text
            onClicked: actions.record({})
        }
    }
}
