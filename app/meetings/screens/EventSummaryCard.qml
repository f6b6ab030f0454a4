import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The event summary of the event page: overview, themes, highlights and action items, and
// the action that asks for a new summary and waits for it.
SectionCard {
    id: card
    objectName: "eventSummaryCard"
    property EventDetailState detail
    signal createTasks()

    readonly property var summary: detail ? detail.summary : ({})
    readonly property bool has: detail && detail.event.summary !== undefined && detail.event.summary !== null
    readonly property var themes: Array.isArray(summary.themes) ? summary.themes : []
    readonly property var highlights: Array.isArray(summary.highlights) ? summary.highlights : []

    icon: "auto_awesome"
    title: I18n.t("event_summary")
    // Viewers get no control that changes the event, the summary included.
    actionText: detail && detail.doneCount > 0 && !detail.viewer ? I18n.t(has ? "regenerate" : "generate_event_sum") : ""
    actionIcon: "auto_awesome"
    onActionClicked: if (!detail.summarising) detail.summarize()

    RowLayout {
        objectName: "summarising"
        visible: detail && detail.summarising
        Layout.fillWidth: true
        spacing: 8
        BusyIndicator { implicitWidth: 20; implicitHeight: 20; padding: 0; running: parent.visible }
        Label {
            Layout.fillWidth: true
            text: I18n.t("event_sum_started")
            color: C.muted
            wrapMode: Text.Wrap
        }
    }
    Label {
        objectName: "summaryNone"
        visible: !card.has
        Layout.fillWidth: true
        text: I18n.t(detail && detail.doneCount > 0 ? "event_sum_none" : "event_sum_empty_text")
        color: C.muted
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "summaryAt"
        visible: card.has && EventFmt.text(detail.event.summaryAt) !== ""
        Layout.fillWidth: true
        text: I18n.t("event_sum_at", {d: EventFmt.date(detail ? detail.event.summaryAt : undefined)})
        font.pixelSize: 12
        color: C.muted
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "overview"
        visible: card.has
        Layout.fillWidth: true
        text: EventFmt.text(card.summary.overview)
        textFormat: Text.PlainText
        color: C.onSurface
        wrapMode: Text.Wrap
        lineHeight: 1.3
    }
    Flow {
        objectName: "themes"
        visible: card.has && card.themes.length > 0
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            model: card.themes
            delegate: EventChip {
                required property var modelData
                icon: ""
                tone: "accent"
                text: EventFmt.text(modelData) || JSON.stringify(modelData)
            }
        }
    }
    Label {
        visible: card.has && card.highlights.length > 0
        text: I18n.t("highlights")
        font.bold: true
        color: C.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Repeater {
        model: card.has ? card.highlights : []
        delegate: ColumnLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: EventFmt.text(modelData && modelData.session)
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: C.accent
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: typeof modelData === "string" ? modelData : EventFmt.text(modelData && modelData.point)
                textFormat: Text.PlainText
                color: C.onSurface
                wrapMode: Text.Wrap
            }
        }
    }
    Label {
        visible: card.has && detail.todos.length > 0
        text: I18n.t("todos")
        font.bold: true
        color: C.onSurface
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Bullets {
        objectName: "todoBullets"
        visible: card.has && detail.todos.length > 0
        Layout.fillWidth: true
        items: detail ? detail.todos : []
    }
    Button {
        objectName: "toTasks"
        visible: card.has && detail.todos.length > 0
        flat: true
        text: I18n.t("create_tasks")
        font.capitalization: Font.MixedCase
        Material.foreground: C.accent
        Accessible.name: text
        onClicked: card.createTasks()
    }
}
