import QtQuick
import Tovimbra

// A plain pressable area for the shell's tabs and the dashboard's tiles: click, Enter,
// Return or Space press it. A plain item, not a Controls button, because a Controls button
// in this Qt puts back its own accessible role once a screen reader connects.
Item {
    id: area
    property bool pressable: true
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: tap.pressed
    signal clicked()

    activeFocusOnTab: pressable
    Accessible.role: pressable ? Accessible.Button : Accessible.StaticText
    Accessible.focusable: pressable
    Accessible.onPressAction: if (pressable) area.clicked()
    Keys.onReturnPressed: if (pressable) area.clicked()
    Keys.onEnterPressed: if (pressable) area.clicked()
    Keys.onSpacePressed: if (pressable) area.clicked()

    HoverHandler {
        id: hover
        cursorShape: area.pressable ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        id: tap
        enabled: area.pressable
        onTapped: area.clicked()
    }
}
