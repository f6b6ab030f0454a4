import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// Creates several tasks of one event in one request: suggested rows (those that exist
// already are shown as created and never sent) and rows of the user's own. The callback
// gets the number created, or undefined when closed without creating.
TaskSheet {
    id: sheet
    objectName: "createTasksSheet"
    property var eventId
    // Shown under the title, so that a quick Enter never files the tasks under an event the
    // user did not see.
    property string eventName
    property string source: "manual"
    property var sessionId
    property var items: []
    property var existing: []
    readonly property alias create: st
    title: I18n.t(source === "manual" ? "new_task" : "create_tasks_title")

    CreateTasksState {
        id: st
        eventId: sheet.eventId
        source: sheet.source
        sessionId: sheet.sessionId === undefined ? null : sheet.sessionId
        items: sheet.items || []
        existing: sheet.existing || []
        onCreated: function(n) { sheet.result = n; sheet.close() }
    }
    Component.onCompleted: { st.start(); st.team.load() }

    function submit() { return st.create() }
    // The first row that can be edited has the keyboard when the sheet opens.
    onOpened: {
        for (let i = 0; i < rowsView.count; ++i) {
            const field = rowsView.itemAt(i).editor
            if (field.visible) { field.forceActiveFocus(); return }
        }
    }

    Label {
        objectName: "createFor"
        visible: sheet.eventName !== ""
        Layout.fillWidth: true
        text: I18n.t("task_goes_to", {e: sheet.eventName})
        textFormat: Text.PlainText
        font.weight: Font.DemiBold
        color: C.onSurface
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }

    Label {
        objectName: "createHint"
        visible: (sheet.items || []).length > 0
        Layout.fillWidth: true
        text: I18n.t("create_tasks_hint")
        color: C.muted
        wrapMode: Text.Wrap
    }

    Button {
        objectName: "toggleAll"
        visible: st.selectable > 1
        flat: true
        font.capitalization: Font.MixedCase
        text: I18n.t(st.allPicked ? "clear_all" : "select_all")
        icon.source: ""
        Accessible.name: text
        contentItem: RowLayout {
            spacing: 6
            Icon { name: st.allPicked ? "remove_done" : "done_all"; size: 18; color: C.accent }
            Label { objectName: "toggleLabel"; text: I18n.t(st.allPicked ? "clear_all" : "select_all"); color: C.accent }
        }
        onClicked: st.toggleAll()
    }

    Repeater {
        id: rowsView
        model: st.rows
        delegate: RowLayout {
            id: rowItem
            required property var modelData
            required property int index
            readonly property TaskRow row: modelData
            readonly property alias editor: textField
            objectName: "row_" + index
            Layout.fillWidth: true
            spacing: 8
            CheckBox {
                id: pick
                objectName: "pick"
                Layout.alignment: Qt.AlignTop
                checked: rowItem.row.created || rowItem.row.picked
                enabled: !rowItem.row.created
                Accessible.name: rowItem.row.text !== "" ? rowItem.row.text : I18n.t("task_ph")
                onToggled: rowItem.row.picked = checked
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                RowLayout {
                    visible: rowItem.row.created
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: rowItem.row.text
                        textFormat: Text.PlainText
                        color: C.muted
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "alreadyCreated"
                        // Marks of Thai text reach past the measured width: a little room.
                        Layout.minimumWidth: Math.min(implicitWidth + 4, parent.width / 2)
                        Layout.maximumWidth: parent.width / 2
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 3
                        bottomPadding: 3
                        text: I18n.t("already_created")
                        font.pixelSize: 12
                        color: C.accent
                        elide: Text.ElideRight
                        background: Rectangle { radius: height / 2; color: C.accentSoft }
                    }
                }
                TextArea {
                    id: textField
                    objectName: "rowText"
                    visible: !rowItem.row.created
                    Layout.fillWidth: true
                    text: rowItem.row.text
                    placeholderText: I18n.t("task_ph")
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    color: rowItem.row.picked ? C.onSurface : C.muted
                    background: Item {}
                    Accessible.name: I18n.t("task_ph")
                    Keys.onReturnPressed: function(e) { if (e.modifiers & Qt.ShiftModifier) e.accepted = false; else createButton.run() }
                    Keys.onEnterPressed: createButton.run()
                    // Tab walks on, as in every other field, instead of typing a tab.
                    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                    onTextChanged: {
                        if (text === rowItem.row.text) return
                        rowItem.row.text = text
                        // Typing in a row picks it.
                        rowItem.row.picked = true
                    }
                    Component.onCompleted: if (rowItem.row.own && rowItem.row.text === "" && st.rows.length > 1)
                                               forceActiveFocus()
                }
                TaskFields {
                    visible: rowItem.row.picked && !rowItem.row.created
                    Layout.fillWidth: true
                    details: rowItem.row.details
                    team: st.team
                }
            }
        }
    }

    Button {
        objectName: "addOwn"
        flat: true
        font.capitalization: Font.MixedCase
        Accessible.name: I18n.t("add_own")
        contentItem: RowLayout {
            spacing: 6
            Icon { name: "add"; size: 18; color: C.accent }
            Label { text: I18n.t("add_own"); color: C.accent; elide: Text.ElideRight; Layout.fillWidth: true }
        }
        onClicked: st.addOwn()
    }

    footer: [
        Banner2 {
            objectName: "createError"
            visible: st.error !== ""
            Layout.fillWidth: true
            warning: false
            icon: "error_outline"
            text: st.error
        },
        AsyncButton {
            id: createButton
            objectName: "createButton"
            Layout.fillWidth: true
            Layout.topMargin: 6
            enabled: st.count > 0
            text: I18n.t("create_n", {n: st.count})
            iconName: "add_task"
            action: sheet.submit
        }
    ]
}
