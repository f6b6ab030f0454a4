import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The edit-task sheet: text, assignee, due date, status and note of one task. The callback
// gets true after a save, undefined when closed otherwise.
TaskSheet {
    id: sheet
    objectName: "editTaskSheet"
    property var task: ({})
    readonly property alias edit: st
    title: I18n.t("edit_task")

    EditTaskState {
        id: st
        task: sheet.task
        onSaved: { sheet.result = true; sheet.close() }
    }
    Component.onCompleted: st.team.load()
    onOpened: textField.forceActiveFocus()

    function submit() { return st.save(textField.text) }

    Label {
        Layout.fillWidth: true
        text: I18n.t("task_text_label")
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: C.muted
        elide: Text.ElideRight
    }
    TextArea {
        id: textField
        objectName: "editText"
        Layout.fillWidth: true
        text: st.text
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        placeholderText: I18n.t("task_ph")
        Accessible.name: I18n.t("task_text_label")
        KeyNavigation.tab: fields.firstItem
        // Before the text area, which would otherwise type the Tab into the text.
        KeyNavigation.priority: KeyNavigation.BeforeItem
        property string _kept: st.text
        // Enter saves; Shift+Enter breaks the line.
        Keys.onReturnPressed: function(e) { if (e.modifiers & Qt.ShiftModifier) e.accepted = false; else saveButton.run() }
        Keys.onEnterPressed: saveButton.run()
        // Typing stops at 500 characters; a longer text from the backend stays whole.
        onTextChanged: {
            if (text.length > 500 && text.length > _kept.length) {
                const pos = cursorPosition
                text = _kept
                cursorPosition = Math.min(pos, text.length)
                return
            }
            _kept = text
        }
    }
    Label {
        Layout.alignment: Qt.AlignRight
        text: textField.length + " / 500"
        font.pixelSize: 11
        color: textField.length > 500 ? C.live : C.muted
    }

    TaskFields {
        id: fields
        Layout.fillWidth: true
        details: st.details
        team: st.team
        nextItem: saveButton.button
    }

    footer: [
        Banner2 {
            objectName: "editError"
            visible: st.error !== ""
            Layout.fillWidth: true
            warning: false
            text: st.error
        },
        AsyncButton {
            id: saveButton
            objectName: "saveButton"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: I18n.t("save")
            iconName: "check"
            action: sheet.submit
        }
    ]
}
