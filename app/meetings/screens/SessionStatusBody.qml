import QtQuick
import QtQuick.Controls
import Tovimbra

// The session page's body for every status but "DONE": its cards, and the transcript so far
// below them. Not a bound file: Qt 6.4's list makes its header in a context of its own, where a
// bound component refuses to be made ("Cannot instantiate bound component outside its creation
// context"). The header and the rows reach the list through the view they are in instead.
ListView {
    id: list
    objectName: "statusList"
    required property SessionDetailState state
    clip: true
    model: list.state.view === "new" ? null : list.state.transcript
    spacing: 2
    activeFocusOnTab: count > 0
    keyNavigationEnabled: true
    Accessible.role: Accessible.List
    Accessible.name: list.state.view === "recording" ? I18n.t("live_transcript") : I18n.t("transcript_so_far")
    boundsBehavior: list.state.view === "waiting" ? Flickable.DragOverBounds : Flickable.StopAtBounds
    onDragEnded: if (list.state.view === "waiting" && contentY - originY < -70) list.state.load()
    leftMargin: 16
    rightMargin: 16
    header: SessionStatusCards {
        id: cards
        readonly property SessionStatusBody body: cards.ListView.view as SessionStatusBody
        width: cards.body.width - 32
        state: cards.body.state
        rows: cards.body.count
    }
    delegate: TranscriptRow {
        id: row
        width: row.ListView.view.width - 32
    }
    bottomMargin: 16
    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        y: -(list.contentY - list.originY) - height - 8
        visible: list.contentY - list.originY < -20
        running: visible
        width: 32; height: 32
    }
}
