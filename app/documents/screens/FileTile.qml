import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// One document of the files tab: preview on a tap, its event on the event line, the share
// menu where the user may share.
ItemDelegate {
    id: tileRoot
    objectName: "fileTile"
    required property var doc
    required property var tile
    required property int index
    signal open()
    signal openEvent()
    signal shareFile()
    signal shareEvent()

    function openMenu() { if (tile.canShare) menu.popup(menuButton, 0, menuButton.height) }

    leftPadding: 20
    rightPadding: 20
    topPadding: 0
    bottomPadding: 0
    Accessible.role: Accessible.ListItem
    Accessible.name: TextCap.fileName(tile.name) + ", " + TextCap.line(tile.meta) + (tile.chip !== "" ? ", " + TextCap.line(tile.chip) : "")
    onClicked: open()
    background: Item {}

    contentItem: Rectangle {
        implicitHeight: row.implicitHeight + 24
        radius: 14
        color: tileRoot.hovered ? Qt.darker(C.surface, C.dark ? 0.9 : 1.03) : C.surface
        border.color: tileRoot.activeFocus || tileRoot.ListView.isCurrentItem && tileRoot.ListView.view.activeFocus ? C.accent : C.line
        border.width: tileRoot.activeFocus || tileRoot.ListView.isCurrentItem && tileRoot.ListView.view.activeFocus ? 2 : 1
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                Layout.alignment: Qt.AlignTop
                radius: 10
                color: C.sunk
                clip: true
                Icon {
                    anchors.centerIn: parent
                    visible: thumb.status !== Image.Ready
                    name: tileRoot.tile.icon
                    size: 26
                    color: C[tileRoot.tile.tone] || C.muted
                }
                Image {
                    id: thumb
                    anchors.fill: parent
                    source: tileRoot.tile.thumb
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 96
                    sourceSize.height: 96
                    visible: status === Image.Ready
                }
            }
            ColumnLayout {
                id: infoCol
                Layout.fillWidth: true
                spacing: 3
                Label {
                    objectName: "tileName"
                    Layout.fillWidth: true
                    text: TextCap.fileName(tileRoot.tile.name)
                    textFormat: Text.PlainText
                    font.bold: true
                    color: C.onSurface
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    KitToolTip { shown: parent.truncated && tileRoot.hovered; text: parent.text }
                }
                Label {
                    objectName: "tileMeta"
                    Layout.fillWidth: true
                    text: TextCap.line(tileRoot.tile.meta)
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: C.muted
                    elide: Text.ElideRight
                }
                // The event line leads to the event page; a stand-alone document has none.
                AbstractButton {
                    id: eventLine
                    objectName: "tileEvent"
                    Layout.fillWidth: true
                    enabled: tileRoot.tile.hasEvent
                    focusPolicy: tileRoot.tile.hasEvent ? Qt.StrongFocus : Qt.NoFocus
                    Accessible.role: tileRoot.tile.hasEvent ? Accessible.Link : Accessible.StaticText
                    Accessible.name: eventText.text
                    onClicked: tileRoot.openEvent()
                    implicitHeight: eventRow.implicitHeight
                    contentItem: RowLayout {
                        id: eventRow
                        spacing: 4
                        Icon {
                            name: tileRoot.tile.hasEvent ? "calendar_today" : "folder"
                            size: 14
                            color: tileRoot.tile.hasEvent ? C.accent : C.muted
                        }
                        Label {
                            id: eventText
                            objectName: "tileEventText"
                            Layout.fillWidth: true
                            text: tileRoot.tile.hasEvent ? TextCap.line(tileRoot.tile.event) : I18n.t("files_no_event")
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.underline: eventLine.hovered || eventLine.visualFocus
                            color: tileRoot.tile.hasEvent ? C.accent : C.muted
                            elide: Text.ElideRight
                            KitToolTip { shown: parent.truncated && eventLine.hovered; text: parent.text }
                        }
                    }
                }
                Rectangle {
                    id: chip
                    objectName: "tileChip"
                    visible: tileRoot.tile.chip !== ""
                    readonly property real room: infoCol.width
                    Layout.preferredWidth: Math.min(room, chipRow.implicitWidth + 16)
                    Layout.preferredHeight: chipRow.implicitHeight + 6
                    radius: height / 2
                    color: C.infoSoft
                    Row {
                        id: chipRow
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Icon { id: chipIcon; name: "share"; size: 13; color: C.info; anchors.verticalCenter: parent.verticalCenter }
                        Label {
                            id: chipText
                            objectName: "tileChipText"
                            width: Math.min(implicitWidth, chip.room - 16 - chipIcon.width - chipRow.spacing)
                            text: TextCap.line(tileRoot.tile.chip)
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: C.info
                            elide: Text.ElideRight
                            KitToolTip { shown: parent.truncated && tileRoot.hovered; text: parent.text }
                        }
                    }
                }
            }
            ToolButton {
                id: menuButton
                objectName: "tileMenu"
                visible: tileRoot.tile.canShare
                Layout.alignment: Qt.AlignTop
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: I18n.t("share_file")
                KitToolTip { text: I18n.t("share_file") }
                contentItem: Icon { name: "more_vert"; size: 22; color: C.muted }
                onClicked: tileRoot.openMenu()
                // Enter on the focused button opens its menu, not the list's current file.
                Keys.onReturnPressed: tileRoot.openMenu()
                Keys.onEnterPressed: tileRoot.openMenu()
            }
        }
    }

    KitMenu {
        id: menu
        objectName: "tileShareMenu"
        MenuItem {
            objectName: "menuShareFile"
            text: I18n.t("share_file")
            onTriggered: tileRoot.shareFile()
        }
        MenuItem {
            objectName: "menuShareEvent"
            visible: tileRoot.tile.hasEvent
            height: visible ? implicitHeight : 0
            text: I18n.t("share_event_btn")
            onTriggered: tileRoot.shareEvent()
        }
    }
}
