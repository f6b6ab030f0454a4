import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The event form as a bottom sheet: creates an event, or edits `event`. `prefill` and
// `heard` come from a spoken or typed sentence. The callback gets the saved event, or
// undefined when the sheet closed without saving.
Popup {
    id: sheet
    objectName: "eventFormSheet"

    property var event: null
    property var prefill: null
    property string heard: ""
    property var callback: null
    property var _saved

    readonly property alias form: st

    parent: Overlay.overlay
    // A screen reader names the popup by the title of the item it shows (the popup itself
    // takes no Accessible properties).
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "title"
        value: I18n.t(st.editing ? "edit_item" : "new_item")
    }
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(560, parent ? parent.width : 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height - 24 : implicitHeight)
    padding: 0

    EventFormState {
        id: st
        event: sheet.event || ({})
        prefill: sheet.prefill || ({})
        onSaved: function(saved) {
            sheet._saved = saved
            sheet.close()
        }
    }
    Component.onCompleted: st.start()

    onOpened: if (!st.editing && nameField.text.trim() === "") nameField.forceActiveFocus()
              else kindField.forceActiveFocus()
    onClosed: {
        const cb = callback
        callback = null
        if (typeof cb === "function") cb(_saved)
    }

    function submit() { return st.save(nameField.text, venueField.text, tagField.text) }
    function kindItems() {
        return EventFmt.kinds().map(function(k) { return {value: k, label: I18n.t("kind_" + k)} })
    }
    function openDatePicker() {
        DatePick.open(dateField, st.day, function(day) { st.pickDay(day) })
    }

    background: Rectangle {
        color: C.surface
        radius: 18
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }
    Overlay.modal: Rectangle { color: C.scrim }
    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 220; easing.type: Easing.OutCubic }
    }

    contentItem: Flickable {
        id: flick
        implicitHeight: body.implicitHeight + 24
        contentHeight: body.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: body
            x: 20
            y: 8
            width: flick.width - 40
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                Label {
                    objectName: "formTitle"
                    Layout.fillWidth: true
                    text: I18n.t(st.editing ? "edit_item" : "new_item")
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.bold: true
                    color: C.onSurface
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ToolButton {
                    objectName: "formClose"
                    Accessible.name: I18n.t("close")
                    KitToolTip { text: I18n.t("close") }
                    contentItem: Icon { name: "close"; size: 22; color: C.muted }
                    onClicked: sheet.close()
                }
            }

            // What the backend heard, to check against the fields.
            Rectangle {
                objectName: "heardBox"
                visible: sheet.heard !== ""
                Layout.fillWidth: true
                implicitHeight: heardRow.implicitHeight + 24
                radius: 12
                color: C.accentSoft
                RowLayout {
                    id: heardRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    Icon { Layout.alignment: Qt.AlignTop; name: "record_voice_over"; size: 20; color: C.accent }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: I18n.t("voice_heard")
                            font.pixelSize: 12; font.weight: Font.DemiBold
                            color: C.accent
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: I18n.t("quoted", {t: sheet.heard})
                            textFormat: Text.PlainText
                            color: C.onSurface
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: I18n.t("voice_check_form")
                            font.pixelSize: 12
                            color: C.muted
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }

            SheetField {
                id: kindField
                objectName: "kindField"
                Layout.fillWidth: true
                label: I18n.t("event_type")
                iconName: EventFmt.icon(st.kind)
                items: sheet.kindItems()
                value: st.kind
                KeyNavigation.tab: nameField
                onPicked: function(v) { st.kind = v }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
            Label {
                objectName: "kindHint"
                Layout.fillWidth: true
                text: I18n.t("kind_" + st.kind + "_hint")
                font.pixelSize: 13
                color: C.muted
                wrapMode: Text.Wrap
            }

            FormLabel { text: I18n.t("item_name") }
            TextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                text: st.name
                placeholderText: I18n.t("kind_" + st.kind + "_ph")
                Accessible.name: I18n.t("item_name")
                selectByMouse: true
                KeyNavigation.tab: dateField
                onAccepted: saveButton.run()
            }

            FormLabel { text: I18n.t("event_date") }
            AbstractButton {
                id: dateField
                objectName: "dateField"
                Layout.fillWidth: true
                implicitHeight: 52
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.ComboBox
                Accessible.name: I18n.t("event_date")
                Accessible.description: st.dateText
                KeyNavigation.tab: venueField
                onClicked: sheet.openDatePicker()
                Keys.onReturnPressed: sheet.openDatePicker()
                Keys.onEnterPressed: sheet.openDatePicker()
                Keys.onSpacePressed: sheet.openDatePicker()
                background: Rectangle {
                    radius: 10
                    color: C.surface
                    border.width: dateField.activeFocus ? 2 : 1
                    border.color: dateField.activeFocus ? C.accent : C.line
                    Rectangle {
                        anchors.fill: parent
                        radius: parent.radius
                        color: C.onSurface
                        opacity: dateField.down ? 0.08 : dateField.hovered ? 0.04 : 0
                    }
                }
                contentItem: RowLayout {
                    spacing: 12
                    Icon { Layout.leftMargin: 14; name: "calendar_today"; size: 20; color: C.muted }
                    Label {
                        objectName: "dateText"
                        Layout.fillWidth: true
                        text: st.dateText
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: C.onSurface
                        elide: Text.ElideRight
                    }
                    Icon { Layout.rightMargin: 12; name: "expand_more"; size: 22; color: C.muted }
                }
            }

            FormLabel { text: I18n.t("event_venue") }
            TextField {
                id: venueField
                objectName: "venueField"
                Layout.fillWidth: true
                text: st.venue
                placeholderText: I18n.t("event_venue_ph")
                Accessible.name: I18n.t("event_venue")
                selectByMouse: true
                KeyNavigation.tab: tagField
                onAccepted: saveButton.run()
            }

            FormLabel { text: I18n.t("event_tag") }
            TextField {
                id: tagField
                objectName: "tagField"
                Layout.fillWidth: true
                text: st.tag
                placeholderText: I18n.t("event_tag_ph")
                Accessible.name: I18n.t("event_tag")
                selectByMouse: true
                KeyNavigation.tab: saveButton.button
                onAccepted: saveButton.run()
            }

            Banner2 {
                objectName: "formError"
                visible: st.error !== ""
                Layout.fillWidth: true
                warning: false
                text: st.error
            }

            AsyncButton {
                id: saveButton
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: I18n.t("save")
                iconName: "check"
                action: sheet.submit
            }
        }
    }

    component FormLabel: Label {
        Layout.fillWidth: true
        Layout.topMargin: 4
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: C.muted
        elide: Text.ElideRight
    }
}
