import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The share sheet of an event or a file: add people by address, see and remove who has access.
Popup {
    id: sheet
    objectName: "shareSheet"
    property string path
    property string title
    // A screen reader names the popup by the title of the item it shows (the popup itself
    // takes no Accessible properties).
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "title"
        value: sheet.title
    }
    property string hint
    property alias share: st
    property alias engine: engine

    parent: Overlay.overlay
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    readonly property real _maxW: 600
    width: Math.min(_maxW, parent ? parent.width : _maxW)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: parent ? parent.height * 0.85 : 600
    padding: 0
    bottomPadding: 12

    background: Rectangle {
        color: C.surface
        radius: 18
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: parent.radius; color: parent.color }
    }
    Overlay.modal: Rectangle { color: C.scrim }

    ShareSheetState {
        id: st
        path: sheet.path
        onAdded: field.text = ""
    }
    EmailSuggest {
        id: engine
        text: field.text
        focused: field.activeFocus
    }
    onOpened: { st.load(); field.forceActiveFocus() }

    function add() { return st.add(field.text) }
    function pick(row) {
        const t = engine.pick(row)
        if (t === "") return
        field.text = t
        field.cursorPosition = t.length
    }
    function confirmRemove(entry) {
        Dialogs.confirm(sheet.contentItem, {title: I18n.t("confirm_remove"), text: String(entry.email || ""),
                                            confirmLabel: I18n.t("remove"), danger: true},
                        function(yes) { if (yes) st.remove(entry.id) })
    }

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Layout.topMargin: 12
            spacing: 8
            Label {
                objectName: "shareTitle"
                Layout.fillWidth: true
                text: sheet.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 17
                font.bold: true
                color: C.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ToolButton {
                objectName: "shareClose"
                Layout.alignment: Qt.AlignTop
                Accessible.name: I18n.t("close")
                KitToolTip { text: I18n.t("close") }
                contentItem: Icon { name: "close"; size: 22; color: C.muted }
                onClicked: sheet.close()
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            text: sheet.hint
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: C.muted
        }
        GridLayout {
            id: addRow
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            columnSpacing: 8
            rowSpacing: 8
            // The empty field shows its whole hint: where the hint and Add do not fit on one
            // line (German), Add goes under the field.
            columns: hintWidth.advanceWidth + field.leftPadding + field.rightPadding + columnSpacing
                     + addButton.implicitWidth <= width ? 2 : 1
            TextMetrics {
                id: hintWidth
                font: field.font
                text: field.placeholderText
            }
            AddressField {
                id: field
                objectName: "shareField"
                Layout.fillWidth: true
                engine: engine
                onPickRow: function(row) { sheet.pick(row) }
                onSubmitted: addButton.run()
            }
            AsyncButton {
                id: addButton
                objectName: "shareAdd"
                Layout.alignment: Qt.AlignRight
                text: I18n.t("share_add")
                iconName: "person_add"
                enabled: !st.adding
                action: sheet.add
                Accessible.role: Accessible.Button
                Accessible.name: text
            }
        }
        SuggestionBox {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            engine: engine
            onPicked: function(row) { sheet.pick(row); field.forceActiveFocus() }
        }
        Label {
            objectName: "sharePeople"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 6
            text: I18n.t("share_people", {n: st.items.length})
            font.bold: true
            color: C.onSurface
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: !st.loaded
            running: visible
        }
        Label {
            objectName: "shareNone"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            visible: st.loaded && st.items.length === 0
            text: I18n.t("share_none")
            wrapMode: Text.Wrap
            color: C.muted
        }
        ListView {
            id: people
            objectName: "shareList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: st.loaded && st.items.length > 0
            clip: true
            model: st.items
            keyNavigationEnabled: true
            activeFocusOnTab: true
            currentIndex: -1
            Accessible.role: Accessible.List
            Accessible.name: I18n.t("share_people", {n: st.items.length})
            ScrollIndicator.vertical: ScrollIndicator {}
            Keys.onDeletePressed: if (currentIndex >= 0) sheet.confirmRemove(st.items[currentIndex])
            delegate: ItemDelegate {
                id: person
                required property var modelData
                required property int index
                objectName: "shareEntry"
                width: people.width
                leftPadding: 20
                rightPadding: 12
                focusPolicy: Qt.NoFocus
                highlighted: people.activeFocus && people.currentIndex === index
                Accessible.role: Accessible.ListItem
                Accessible.name: st.entryTitle(modelData) + ", " + st.entrySubtitle(modelData)
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        radius: 18
                        color: C.accentSoft
                        Icon { anchors.centerIn: parent; name: "visibility"; size: 18; color: C.accent }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            objectName: "entryTitle"
                            Layout.fillWidth: true
                            text: st.entryTitle(person.modelData)
                            textFormat: Text.PlainText
                            color: C.onSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "entrySubtitle"
                            Layout.fillWidth: true
                            text: st.entrySubtitle(person.modelData)
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: C.muted
                            elide: Text.ElideRight
                        }
                    }
                    ToolButton {
                        objectName: "entryRemove"
                        Accessible.name: I18n.t("remove")
                        KitToolTip { text: I18n.t("remove") }
                        contentItem: Icon { name: "person_remove"; size: 22; color: C.live }
                        onClicked: sheet.confirmRemove(person.modelData)
                    }
                }
            }
        }
        // Takes the room the list leaves while it is hidden (loading, nobody yet): without it
        // the column spreads its rows over the sheet, and the field and Add move each time
        // the suggestions below them come or go.
        Item {
            Layout.fillHeight: true
            visible: !people.visible
        }
    }
}
