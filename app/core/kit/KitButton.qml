import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovimbra

// The kit's button: filled (accent) or outlined (line colour), 48 high, corners of 10.
// `tint` recolours it: the background of a filled button, border and text of an outlined one.
Button {
    id: btn
    // Colours of the nearest theme, so a subtree under a local theme gets its own.
    readonly property var pal: C.of(btn)

    property bool outlined: false
    property color tint: "transparent"
    property string iconName
    property bool busy: false
    readonly property bool _tinted: tint.a > 0
    readonly property color _fill: _tinted ? tint : pal.accent
    readonly property color _fg: outlined ? (_tinted ? tint : pal.onSurface) : pal.onAccent

    implicitHeight: 48
    implicitWidth: Math.max(48, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: 20
    rightPadding: 20
    topPadding: 0
    bottomPadding: 0
    font.pixelSize: 14
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    KitToolTip { shown: btn.hovered && label.truncated; text: btn.text }
    Accessible.name: text

    // The control sizes its content item to the whole button; the row sits centred in it.
    contentItem: Item {
        // From the label's natural width, not its shown one: the shown one follows the button.
        implicitWidth: (btn.busy || btn.iconName !== "" ? 28 : 0) + (btn.text !== "" ? label.implicitWidth : 0)
        implicitHeight: row.implicitHeight
        Row {
            id: row
            spacing: 8
            anchors.centerIn: parent
            BusyIndicator {
                visible: btn.busy
                running: btn.busy
                width: 18
                height: 18
                padding: 0
                anchors.verticalCenter: parent.verticalCenter
                Material.accent: btn._fg
                contentItem.implicitWidth: 18
                contentItem.implicitHeight: 18
            }
            Icon {
                visible: !btn.busy && btn.iconName !== ""
                name: btn.iconName
                size: 20
                color: btn._fg
                opacity: btn.enabled ? 1 : 0.6
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: btn.text
                visible: text !== ""
                // Never wider than the button: a cut label shows whole in the tooltip.
                width: Math.min(implicitWidth, btn.availableWidth - (btn.busy || btn.iconName !== "" ? 28 : 0))
                font: btn.font
                color: btn._fg
                opacity: btn.enabled ? 1 : 0.6
                textFormat: Text.PlainText
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        radius: 10
        FocusMark { control: btn }
        color: btn.outlined ? "transparent" : btn._fill
        opacity: !btn.outlined && !btn.enabled ? 0.55 : 1
        border.width: btn.outlined ? 1 : 0
        border.color: btn.outlined ? (btn._tinted ? btn.tint : pal.line) : "transparent"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: btn.outlined ? btn._fg : "#ffffff"
            opacity: !btn.enabled ? 0 : btn.down ? 0.16 : btn.hovered ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 90 } }
        }
    }
}
