import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// A text button in the accent colour (links such as "forgot password", "skip", the language
// switch), with an optional leading icon. Long labels wrap inside the button.
AbstractButton {
    id: link
    // Colours of the nearest theme, so a subtree under a local theme gets its own.
    readonly property var pal: C.of(link)

    property string iconName
    property real iconSize: 18
    property color tint: pal.accent

    // Rounded up, so a label that fits is never wrapped by a fraction of a pixel.
    implicitWidth: Math.max(48, Math.ceil(implicitContentWidth) + 1 + leftPadding + rightPadding)
    implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font.pixelSize: 14
    font.weight: Font.DemiBold
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: RowLayout {
        spacing: 6
        Icon {
            visible: link.iconName !== ""
            name: link.iconName
            size: link.iconSize
            color: link.tint
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            text: link.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: link.font
            color: link.tint
            opacity: link.enabled ? 1 : 0.5
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: link.tint
            opacity: link.down ? 0.14 : link.hovered ? 0.07 : 0
        }
        FocusMark { control: link; anchors.margins: 0 }
    }
}
