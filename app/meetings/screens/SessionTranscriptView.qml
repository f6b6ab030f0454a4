pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tovimbra

// The transcript tab of a finished session: its rows, the one being played marked, each
// time mark a jump while the recording can play.
ListView {
    id: transcriptList
    objectName: "transcriptList"
    required property SessionDetailState state
    readonly property SessionPlayback playback: state.playback
    readonly property bool canJump: playback.hasPlayer && playback.status !== "failed"
    clip: true
    model: state.transcript
    spacing: 2
    leftMargin: 12
    rightMargin: 12
    topMargin: 8
    bottomMargin: 8
    activeFocusOnTab: true
    keyNavigationEnabled: true
    reuseItems: true
    Accessible.role: Accessible.List
    Accessible.name: I18n.t("tab_transcript")
    Keys.onReturnPressed: if (currentIndex >= 0 && canJump) state.jump(state.transcript.startOf(currentIndex))
    delegate: TranscriptRow {
        width: transcriptList.width - 24
        tappable: transcriptList.canJump
        current: transcriptList.playback.hasPlayer && idx === transcriptList.playback.currentIdx
        onJump: sec => transcriptList.state.jump(sec)
    }
    Label {
        anchors.centerIn: parent
        visible: transcriptList.count === 0
        text: I18n.t("no_transcript")
        color: C.muted
    }
    ScrollBar.vertical: ScrollBar {}
}
