import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// One task of the list: text, note, status, due date and assignee, where it came from, and
// edit and delete unless the list is read-only.
ItemDelegate {
    id: card
    property var task: ({})
    property bool showEvent: false
    property bool readOnly: false
    property string who: "mine"
    // The list's one Tab stop (its current card): only then do Tab and its buttons take the
    // keyboard, so Tab never lands in a card out of view.
    property bool tabStop: true
    signal editRequested()
    signal deleteRequested()

    readonly property string status: Tasks.status(task)
    readonly property bool closed: Tasks.closed(status)
    readonly property string taskText: TextCap.line(EventFmt.text(task.text))
    readonly property string note: TextCap.line(EventFmt.text(task.note))
    readonly property string assignee: TextCap.line(EventFmt.text(task.assignee))
    readonly property string eventName: TextCap.line(EventFmt.text(task.event))
    readonly property string creator: TextCap.line(EventFmt.text(task.creator))
    readonly property string source: EventFmt.text(task.source)
    readonly property string sourceText: source === "event" ? I18n.t("task_from_event")
                                       : source === "session" ? (TextCap.line(EventFmt.text(task.session)) || I18n.t("task_from_session"))
                                       : I18n.t("task_from_manual")

    hoverEnabled: !readOnly
    focusPolicy: tabStop ? Qt.StrongFocus : Qt.ClickFocus
    padding: 14
    Accessible.role: Accessible.ListItem
    Accessible.name: taskText
    Accessible.description: Tasks.statusLabel(status)
    onClicked: if (!readOnly) editRequested()
    Keys.onReturnPressed: if (!readOnly) editRequested()
    Keys.onEnterPressed: if (!readOnly) editRequested()
    Keys.onDeletePressed: if (!readOnly) deleteRequested()

    background: Rectangle {
        radius: 14
        color: C.surface
        border.width: card.visualFocus || card.activeFocus ? 2 : 1
        border.color: card.visualFocus || card.activeFocus ? C.accent : C.line
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: C.onSurface
            opacity: card.down ? 0.06 : card.hovered ? 0.03 : 0
        }
    }

    contentItem: RowLayout {
        spacing: 8
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Label {
                objectName: "taskText"
                Layout.fillWidth: true
                text: card.taskText
                textFormat: Text.PlainText
                clip: true
                font.weight: Font.DemiBold
                font.strikeout: card.closed
                color: card.closed ? C.muted : C.onSurface
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "taskNote"
                visible: card.note !== ""
                Layout.fillWidth: true
                text: card.note
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: C.muted
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                StatusPill {
                    objectName: "statusPill"
                    status: card.status
                }
                DueBadge {
                    visible: shown
                    dueAt: card.task.dueAt === undefined ? null : card.task.dueAt
                    done: card.closed
                }
                Fact {
                    visible: card.assignee !== ""
                    iconName: "assignment_ind"
                    text: card.assignee
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 10
                Fact {
                    objectName: "eventLink"
                    visible: card.showEvent && card.eventName !== ""
                    iconName: "event"
                    text: card.eventName
                    tone: C.accent
                    link: true
                    onActivated: EventFmt.openEvent({id: EventFmt.text(card.task.eventId), name: card.eventName,
                                                     kind: EventFmt.text(card.task.eventKind)})
                }
                Fact {
                    objectName: "sourceFact"
                    iconName: card.source === "event" ? "auto_awesome" : card.source === "session" ? "mic" : "sticky_note_2"
                    text: card.sourceText
                }
                Fact {
                    visible: card.who === "all" && card.creator !== ""
                    iconName: "person"
                    text: I18n.t("by_n", {n: card.creator})
                }
                Fact {
                    visible: text !== ""
                    iconName: "schedule"
                    text: EventFmt.date(card.task.createdAt)
                }
            }
        }
        ColumnLayout {
            visible: !card.readOnly
            Layout.alignment: Qt.AlignTop
            spacing: 0
            ToolButton {
                objectName: "editTask"
                Accessible.name: I18n.t("edit_task")
                KitToolTip { text: I18n.t("edit_task") }
                focusPolicy: card.tabStop ? Qt.TabFocus : Qt.NoFocus
                contentItem: Icon { name: "edit"; size: 20; color: C.muted }
                onClicked: card.editRequested()
            }
            ToolButton {
                objectName: "deleteTask"
                Accessible.name: I18n.t("delete_task")
                KitToolTip { text: I18n.t("delete_task") }
                focusPolicy: card.tabStop ? Qt.TabFocus : Qt.NoFocus
                contentItem: Icon { name: "delete"; size: 20; color: C.muted }
                onClicked: card.deleteRequested()
            }
        }
    }

    component Fact: AbstractButton {
        id: fact
        property string iconName
        property color tone: C.muted
        property bool link: false
        signal activated()
        enabled: link
        focusPolicy: link && card.tabStop ? Qt.TabFocus : Qt.NoFocus
        hoverEnabled: link
        implicitWidth: Math.min(factRow.implicitWidth, card.availableWidth - 60)
        implicitHeight: factRow.implicitHeight
        Accessible.role: link ? Accessible.Link : Accessible.StaticText
        Accessible.name: text
        onClicked: activated()
        KitToolTip { shown: parent.hovered && factLabel.truncated; text: parent.text }
        contentItem: RowLayout {
            id: factRow
            spacing: 4
            Icon { name: fact.iconName; size: 14; color: fact.tone }
            Label {
                id: factLabel
                Layout.fillWidth: true
                text: fact.text
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.underline: fact.link && fact.hovered
                color: fact.tone
                elide: Text.ElideRight
            }
        }
        background: Item {}
    }
}
