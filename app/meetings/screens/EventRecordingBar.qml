import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The event page's bar for adding a session: for a single-recording event without its
// recording, record live or upload a file (with the upload's progress while it runs); for
// other events, a new draft session. The page reloads when a page opened from here is gone.
Rectangle {
    id: bar
    objectName: "recordingBar"
    property string eventId
    property bool shown: false
    property bool meeting: false
    // The single-recording event has its recording: nothing left to add here.
    property bool recorded: false
    property bool _awaiting: false
    readonly property alias actions: actions
    // "upload" while a file upload shows its progress, "buttons" for the meeting's two
    // buttons, "new" for the new-session button, "" for nothing.
    readonly property string row: !shown ? ""
                                : meeting && recorded ? ""
                                : meeting && actions.uploadText !== "" ? "upload"
                                : meeting ? "buttons" : "new"
    signal reload()

    visible: row !== ""
    implicitHeight: visible ? content.implicitHeight + 20 : 0
    color: C.surface
    Rectangle { width: parent.width; height: 1; color: C.line }

    EventRecordings {
        id: actions
        eventId: bar.eventId
        meeting: bar.meeting
        page: bar
        onRecordingReady: function(session) {
            bar.open("RecordingScreen", {session: session, startIdx: 0, startElapsed: 0})
        }
        onSessionCreated: function(sessionId, title) {
            bar.open("SessionDetailScreen", {sessionId: sessionId, title: title})
        }
        onReloadRequested: bar.reload()
    }
    function open(screen, props) {
        if (!Screens.has(screen)) return
        _awaiting = true
        Navigator.push(screen, props)
    }
    // The page this bar sits in: the StackView's item above it.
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
            bar.reload()
        }
    }

    Item {
        id: content
        x: 20
        y: 10
        width: parent.width - 40
        implicitHeight: bar.row === "upload" ? progress.implicitHeight
                      : bar.row === "buttons" ? buttons.implicitHeight : newButton.implicitHeight

        ColumnLayout {
            id: progress
            objectName: "uploadProgress"
            visible: bar.row === "upload"
            width: parent.width
            spacing: 8
            Label {
                objectName: "uploadText"
                Layout.fillWidth: true
                text: actions.uploadText
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: C.onSurface
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ProgressBar {
                objectName: "uploadBar"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: actions.uploadFraction
                Accessible.role: Accessible.ProgressBar
                Accessible.name: actions.uploadText
                background: Rectangle { implicitHeight: 6; radius: 3; color: C.sunk }
                contentItem: Item {
                    implicitHeight: 6
                    Rectangle {
                        width: parent.width * Math.max(0, Math.min(1, actions.uploadFraction))
                        height: parent.height
                        radius: 3
                        color: C.accent
                    }
                }
            }
        }

        RowLayout {
            id: buttons
            visible: bar.row === "buttons"
            width: parent.width
            spacing: 10
            KitButton {
                objectName: "recordButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: C.live
                iconName: "radio_button_checked"
                text: I18n.t("record_live")
                busy: actions.running === "record"
                onClicked: actions.record()
            }
            KitButton {
                objectName: "uploadButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                outlined: true
                iconName: "upload"
                text: I18n.t("upload_audio")
                busy: actions.running === "upload"
                onClicked: actions.upload()
            }
        }

        KitButton {
            id: newButton
            objectName: "newSessionButton"
            visible: bar.row === "new"
            width: parent.width
            iconName: "add"
            text: I18n.t("new_session")
            busy: actions.running === "new"
            onClicked: actions.newSession()
        }
    }
}
