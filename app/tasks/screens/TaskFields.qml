import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// Assignee, due date, status and note of one task. The assignee picker shows only once the
// people are known and assigning is allowed; the note is edited in place.
ColumnLayout {
    id: fields
    property TaskDetails details
    property TaskMembers team
    signal changed()
    // The first control, for Tab order from the field above.
    readonly property Item firstItem: assigneeBox.visible ? assigneeBox : dueButton
    // Where Tab goes from the note; the next control of the sheet when none is named.
    property Item nextItem: null

    spacing: 8

    RowLayout {
        objectName: "teamError"
        visible: fields.team && fields.team.teamError
        Layout.fillWidth: true
        Icon { name: "error_outline"; size: 18; color: C.live }
        Label {
            Layout.fillWidth: true
            text: I18n.t("task_team_error")
            color: C.live
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "teamRetry"
            flat: true
            text: I18n.t("retry")
            font.capitalization: Font.MixedCase
            Accessible.name: text
            onClicked: fields.team.load()
        }
    }

    FieldLabel { visible: assigneeBox.visible; text: I18n.t("task_assignee") }
    KitCombo {
        id: assigneeBox
        objectName: "assigneeBox"
        visible: fields.team && fields.team.canAssign
        Layout.fillWidth: true
        textRole: "label"
        valueRole: "value"
        // Rebuilt when the people or the chosen id change.
        model: fields.details && fields.team && (fields.details.assigneeId, true)
               ? fields.details.assigneeItems(fields.team.members) : []
        currentIndex: {
            const current = fields.details && fields.details.assigneeId !== undefined ? fields.details.assigneeValue() : ""
            const items = model || []
            for (let i = 0; i < items.length; ++i)
                if (items[i].value === current) return i
            return 0
        }
        Accessible.name: I18n.t("task_assignee")
        KeyNavigation.tab: dueButton
        onActivated: function(i) {
            fields.details.chooseAssignee(valueAt(i))
            fields.changed()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        Button {
            id: dueButton
            objectName: "dueButton"
            Layout.fillWidth: true
            flat: false
            highlighted: false
            font.capitalization: Font.MixedCase
            readonly property bool hasDue: fields.details && fields.details.dueAt !== undefined && fields.details.dueAt !== null
            text: hasDue ? Due.date(fields.details.dueAt) : I18n.t("due_date")
            Accessible.name: I18n.t("due_date") + (hasDue ? ": " + text : "")
            KeyNavigation.tab: clearDue.visible ? clearDue : statusBox
            // The style's own focus tint is too faint to see on this grey button.
            FocusMark { control: dueButton; anchors.fill: dueButton.background; radiusBase: 2 }
            contentItem: RowLayout {
                spacing: 8
                Icon { name: "calendar_today"; size: 18; color: C.accent }
                Label {
                    Layout.fillWidth: true
                    text: dueButton.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: C.onSurface
                }
            }
            onClicked: {
                const d = fields.details
                Due.pick(dueButton, d.dueAt, function(text) {
                    if (!fields.visible || fields.details !== d) return
                    d.dueAt = text
                    fields.changed()
                })
            }
        }
        ToolButton {
            id: clearDue
            objectName: "clearDue"
            visible: dueButton.hasDue
            Accessible.name: I18n.t("due_clear")
            KitToolTip { text: I18n.t("due_clear") }
            KeyNavigation.tab: statusBox
            contentItem: Icon { name: "close"; size: 20; color: C.muted }
            onClicked: {
                fields.details.dueAt = null
                fields.changed()
            }
        }
    }

    FieldLabel { text: I18n.t("task_status") }
    KitCombo {
        id: statusBox
        objectName: "statusBox"
        Layout.fillWidth: true
        model: fields.details ? fields.details.statuses : []
        labelOf: function(status) { return Tasks.statusLabel(status) }
        displayText: fields.details ? Tasks.statusLabel(fields.details.status) : ""
        currentIndex: fields.details ? fields.details.statuses.indexOf(fields.details.status) : -1
        Accessible.name: I18n.t("task_status")
        Accessible.description: displayText
        KeyNavigation.tab: noteField
        onActivated: function(i) {
            fields.details.status = fields.details.statuses[i]
            fields.changed()
        }
    }

    FieldLabel { text: I18n.t("task_note") }
    ScrollView {
        Layout.fillWidth: true
        Layout.preferredHeight: 72
        // A note that fits its box leaves the wheel to the sheet around it; a scroll view
        // takes every turn of the wheel over it otherwise, whether or not it can scroll.
        wheelEnabled: contentHeight > availableHeight
        TextArea {
            id: noteField
            objectName: "noteField"
            text: fields.details ? fields.details.note : ""
            placeholderText: I18n.t("task_note")
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            Accessible.name: I18n.t("task_note")
            // Tab walks on, to the control the sheet names or else the next one in the
            // sheet, instead of typing a tab into the note.
            Keys.onTabPressed: {
                const n = fields.nextItem
                const to = n && n.visible && n.enabled ? n : nextItemInFocusChain(true)
                if (to) to.forceActiveFocus(Qt.TabFocusReason)
            }
            // Only what is typed is limited: a longer note from the backend stays whole.
            onTextChanged: {
                if (!fields.details) return
                if (text.length > 300 && text.length > fields.details.note.length) {
                    const pos = cursorPosition
                    text = fields.details.note
                    cursorPosition = Math.min(pos, text.length)
                    return
                }
                fields.details.note = text
            }
        }
    }
    Label {
        objectName: "noteCounter"
        Layout.alignment: Qt.AlignRight
        text: noteField.length + " / 300"
        font.pixelSize: 11
        color: noteField.length > 300 ? C.live : C.muted
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: C.muted
        elide: Text.ElideRight
    }
}
