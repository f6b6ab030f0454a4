import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The due-date pill: state colours, a calendar icon and the date; nothing without a date.
Rectangle {
    id: badge
    objectName: "dueBadge"
    property var dueAt: null
    property bool done: false
    // Held narrower than its text, the badge cuts the text instead of overflowing.
    property real maximumWidth: Infinity

    readonly property bool shown: dueAt !== null && dueAt !== undefined && dueAt !== ""
    readonly property string dueState: Due.state(shown ? dueAt : null, done)
    readonly property color strong: dueState === "overdue" ? C.live
                                  : dueState === "today" ? C.warn
                                  : dueState === "soon" ? C.info : C.muted
    readonly property color soft: dueState === "overdue" ? C.liveSoft
                                : dueState === "today" ? C.warnSoft
                                : dueState === "soon" ? C.infoSoft : C.sunk

    visible: shown
    implicitWidth: shown ? Math.min(maximumWidth, 12 + 4 + dueText.implicitWidth + 16) : 0
    implicitHeight: shown ? row.implicitHeight + 6 : 0
    radius: height / 2
    color: soft

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon { name: "event"; size: 12; color: badge.strong; anchors.verticalCenter: parent.verticalCenter }
        Label {
            id: dueText
            objectName: "dueText"
            width: Math.min(implicitWidth, badge.implicitWidth - 12 - 4 - 16)
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
            text: badge.shown ? Due.label(badge.dueAt, badge.done) : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: badge.strong
        }
    }
}
