import QtQuick
import Tovimbra

// The floating notice of Toast, at the bottom of the window over everything.
Item {
    id: host
    anchors.fill: parent
    z: 1000
    // The layer spans the window only to place the notice: the pointer meets it only there.
    // Spanning the overlay, it took the wheel from every open sheet and dialog below it.
    containmentMask: box
    // Room kept free at the bottom (a bottom navigation bar), besides the usual gap of 24.
    property real bottomInset: 0

    // Open sheets and dialogs keep their buttons: the notice sits above them.
    ToastRoom {
        id: room
        overlay: host.parent
    }

    Rectangle {
        id: box
        objectName: "toast"
        readonly property bool error: Toast.error
        width: Math.min(host.width - 32, Math.max(200, label.implicitWidth + 40), 560)
        height: label.implicitHeight + 28
        radius: 12
        color: error ? C.live : C.toast
        // Centred at the bottom, unless open popups or floating buttons want that place.
        // Asked again for each notice: the page under it may have moved since the last one.
        readonly property point spot: room.spot((host.width - width) / 2, width, height,
                                                host.height - host.bottomInset - height - 24,
                                                room.revision + Toast.serial)
        x: spot.x
        y: shown ? spot.y : host.height + 8
        opacity: shown ? 1 : 0
        visible: opacity > 0
        property bool shown: Toast.showing

        Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 160 } }

        // A replacement notice gives a short nudge, so the change is seen.
        property int serial: Toast.serial
        onSerialChanged: if (shown) nudge.restart()
        SequentialAnimation {
            id: nudge
            NumberAnimation { target: box; property: "scale"; to: 0.96; duration: 70 }
            NumberAnimation { target: box; property: "scale"; to: 1; duration: 120; easing.type: Easing.OutCubic }
        }

        Text {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, box.width - 40)
            text: Toast.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            lineHeightMode: Text.FixedHeight
            lineHeight: Kit.lineBox(font.pixelSize, text)
            color: box.error ? (C.dark ? "#1b0d0a" : "#ffffff") : C.toastText
        }
        // Announced by screen readers when it shows and when a new notice replaces it.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: Toast.text
    }
}
