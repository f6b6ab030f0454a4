pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The recording's player on the session page: play and pause, the position and its slider,
// and while the recording is fetched how far it has come, or why it will not play.
Rectangle {
    id: bar
    objectName: "playerBar"
    required property SessionPlayback playback
    // Seconds the arrow keys and Page Up/Down move the position by.
    readonly property real smallStep: 5
    readonly property real largeStep: 30

    // Where a key moves the position to; -1: the key does not move it.
    function seekTarget(key: int, pos: real, duration: real): real {
        const clamp = v => Math.max(0, Math.min(duration, v))
        switch (key) {
        case Qt.Key_Right: case Qt.Key_Up: return clamp(pos + smallStep)
        case Qt.Key_Left: case Qt.Key_Down: return clamp(pos - smallStep)
        case Qt.Key_PageUp: return clamp(pos + largeStep)
        case Qt.Key_PageDown: return clamp(pos - largeStep)
        case Qt.Key_Home: return 0
        case Qt.Key_End: return duration
        }
        return -1
    }

    // As high loading or failed as with its slider: nothing below moves.
    implicitHeight: Math.max(barRow.implicitHeight, 48) + 16
    color: C.surface
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: C.line }
    RowLayout {
        id: barRow
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        AbstractButton {
            id: playButton
            objectName: "playButton"
            implicitWidth: 44
            implicitHeight: 44
            // Pressed while the recording loads, it plays once it is there.
            readonly property bool on: bar.playback.playing || bar.playback.playPending
            enabled: bar.playback.status !== "failed"
            Accessible.role: Accessible.Button
            Accessible.name: on ? I18n.t("pause") : I18n.t("play")
            KitToolTip { text: playButton.Accessible.name }
            background: Rectangle {
                radius: width / 2
                color: !playButton.enabled ? C.line : playButton.down ? Qt.darker(C.accent, 1.15) : C.accent
                border.width: playButton.visualFocus ? 3 : 0
                border.color: C.onSurface
            }
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: playButton.on ? "pause" : "play_arrow"
                    size: 26
                    color: playButton.enabled ? C.onAccent : C.muted
                }
            }
            onClicked: bar.playback.playPause()
        }
        Slider {
            id: seek
            objectName: "seekBar"
            visible: bar.playback.status === "ready"
            Layout.fillWidth: true
            enabled: bar.playback.duration > 0
            from: 0
            to: bar.playback.duration > 0 ? bar.playback.duration : 1
            value: bar.playback.duration > 0 ? Math.max(0, Math.min(bar.playback.duration, bar.playback.pos)) : 0
            stepSize: 0
            Accessible.name: I18n.t("seek_bar")
            onMoved: bar.playback.seekTo(value)
            // As desktop sliders do: a small step, a large step, the start and the end.
            Keys.onPressed: function(event) {
                const at = bar.seekTarget(event.key, bar.playback.pos, bar.playback.duration)
                if (at < 0) return
                event.accepted = true
                bar.playback.seekTo(at)
            }
        }
        Label {
            objectName: "posText"
            visible: bar.playback.status === "ready"
            text: Fmt.ts(bar.playback.pos) + " / " + Fmt.ts(bar.playback.duration)
            color: C.muted
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // In the slider's place until the recording is there: how far it has come.
        ColumnLayout {
            visible: bar.playback.status === "loading"
            Layout.fillWidth: true
            spacing: 6
            KitLabel {
                id: loadText
                objectName: "playerLoading"
                Layout.fillWidth: true
                text: bar.playback.loadFrac >= 0 ? I18n.t("player_loading_p", {p: Math.floor(bar.playback.loadFrac * 100)})
                                                 : I18n.t("player_loading")
                color: C.muted
                font.pixelSize: 12
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            ProgressBar {
                objectName: "playerProgress"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: Math.max(0, bar.playback.loadFrac)
                indeterminate: bar.playback.loadFrac < 0
                Accessible.name: loadText.text
            }
        }
        // Or why it will not play, announced when it appears.
        Item {
            objectName: "playerFailed"
            visible: bar.playback.status === "failed"
            Layout.fillWidth: true
            implicitHeight: failText.implicitHeight
            Accessible.role: Accessible.AlertMessage
            Accessible.name: bar.playback.error
            KitLabel {
                id: failText
                width: parent.width
                text: bar.playback.error
                color: C.live
                font.pixelSize: 13
                Accessible.ignored: true
            }
        }
    }
}
