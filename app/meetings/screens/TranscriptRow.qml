pragma ComponentBehavior: Bound
import QtQuick
import Tovimbra

// One transcript row: its start time (a jump when the player is there) and its text.
Rectangle {
    id: row
    required property int index
    required property var idx
    required property var startSec
    required property string ts
    required property string text
    property bool tappable: false
    property bool current: false
    // The row's time mark was pressed: play from its start.
    signal jump(real sec)

    width: ListView.view ? ListView.view.width : 0
    // Plain positions rather than a layout: each row lays its text out once, at its width.
    implicitHeight: Math.max(36, body.height + 12)
    color: current ? C.accentSoft : (ListView.isCurrentItem && ListView.view.activeFocus ? C.sunk : "transparent")
    radius: 6
    Accessible.role: Accessible.ListItem
    Accessible.name: ts + " " + text
    Item {
        objectName: "ts_" + row.index
        x: 8
        y: 6
        width: 64
        height: mark.height
        enabled: row.tappable
        Accessible.role: Accessible.Button
        Accessible.name: I18n.t("play_from", {t: row.ts})
        Accessible.onPressAction: row.jump(row.startSec)
        Text {
            id: mark
            text: row.ts
            color: C.accent
            font.pixelSize: 13
        }
        TapHandler { onTapped: row.jump(row.startSec) }
    }
    TextEdit {
        id: body
        x: 8 + 64 + 10
        y: 6
        width: row.width - x - 8
        text: row.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        color: C.onSurface
        selectionColor: C.accent
        selectedTextColor: C.onAccent
        font.pixelSize: 14
        activeFocusOnPress: false
        Accessible.ignored: true
    }
}
