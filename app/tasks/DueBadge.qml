import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The due-date pill: state colours, a calendar icon and the date; nothing without a date.
Rectangle {
    id: badge
    property var dueAt: null
    property bool done: false

    readonly property bool shown: dueAt !== null && dueAt !== undefined && dueAt !== ""
    readonly property string dueState: Due.state(shown ? dueAt : null, done)
    readonly property color strong: dueState === "overdue" ? C.live
                                  : dueState === "today" ? C.warn
                                  : dueState === "soon" ? C.info : C.muted
    readonly property color soft: dueState === "overdue" ? C.liveSoft
                                : dueState === "today" ? C.warnSoft
                                : dueState === "soon" ? C.infoSoft : C.sunk

    visible: shown
    implicitWidth: shown ? row.implicitWidth + 16 : 0
    implicitHeight: shown ? row.implicitHeight + 6 : 0
    radius: height / 2
    color: soft

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Icon { name: "event"; size: 12; color: badge.strong }
        Label {
            objectName: "dueText"
            text: badge.shown ? Due.label(badge.dueAt, badge.done) : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: badge.strong
        }
    }
}
