import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// One entry of a settings card: an icon, a title, an optional subtitle and at the right a
// trailing text or, when it can be pressed, a chevron. `lead` replaces the icon.
AbstractButton {
    id: tile
    property string iconName
    property string title
    property string subtitle
    property string trailing
    property bool tappable: true
    property color tint: C.accent
    property color titleColor: C.onSurface
    property Component lead: null
    // A control at the right end instead of the chevron (a switch).
    property Component accessory: null
    // A thin line above every entry but a card's first.
    property bool divider: true

    Layout.fillWidth: true
    implicitHeight: Math.max(56, row.implicitHeight + 20)
    leftPadding: 16
    rightPadding: 12
    hoverEnabled: tappable
    focusPolicy: tappable ? Qt.StrongFocus : Qt.NoFocus
    activeFocusOnTab: tappable
    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle !== "" ? subtitle : trailing
    Keys.onReturnPressed: if (tappable) clicked()
    Keys.onEnterPressed: if (tappable) clicked()
    background: Rectangle {
        color: tile.down ? Qt.rgba(C.onSurface.r, C.onSurface.g, C.onSurface.b, 0.10)
             : tile.hovered ? Qt.rgba(C.onSurface.r, C.onSurface.g, C.onSurface.b, 0.05) : "transparent"
        border.width: tile.visualFocus ? 2 : 0
        border.color: C.accent
        radius: 8
        Rectangle {
            visible: tile.divider
            anchors.top: parent.top
            x: 52
            width: parent.width - 52
            height: 1
            color: C.line
        }
    }
    contentItem: RowLayout {
        id: row
        spacing: 14
        Loader {
            active: tile.lead !== null
            visible: active
            sourceComponent: tile.lead
        }
        Icon { visible: tile.lead === null; name: tile.iconName; size: 22; color: tile.tint }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 15
                color: tile.titleColor
            }
            Label {
                objectName: "subtitle"
                Layout.fillWidth: true
                visible: tile.subtitle !== ""
                text: tile.subtitle
                textFormat: Text.PlainText
                // German and Japanese hints pass one line of a narrow window: two, then cut.
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
                font.pixelSize: 12
                color: C.muted
                KitToolTip { shown: parent.truncated && tile.hovered; text: parent.text }
            }
        }
        Label {
            objectName: "trailing"
            visible: tile.trailing !== ""
            text: tile.trailing
            textFormat: Text.PlainText
            color: C.muted
            Layout.maximumWidth: tile.width * 0.45
            elide: Text.ElideRight
        }
        Loader { active: tile.accessory !== null; visible: active; sourceComponent: tile.accessory }
        Icon { visible: tile.tappable; name: "chevron_right"; size: 22; color: C.muted }
    }
}
