import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// One event of the events tab: date block, tag, name, meta line and the chips.
ItemDelegate {
    id: card
    objectName: "eventCard"
    property var event: ({})
    property bool focused: false

    readonly property var block: EventFmt.dateBlock(event)
    readonly property string kind: EventFmt.kindKey(event.kind)
    readonly property string tag: TextCap.line(EventFmt.text(event.tag)).trim()
    readonly property string metaLine: {
        const m = EventFmt.meta([EventFmt.date(event.date), EventFmt.text(event.venue)])
        return m !== "" ? m : I18n.t("no_date")
    }
    readonly property int sessionCount: Number(event.sessionCount) || 0
    readonly property bool single: EventFmt.single(event.kind)

    padding: 12
    Accessible.role: Accessible.ListItem
    Accessible.name: TextCap.line(EventFmt.text(event.name)) + ", " + TextCap.line(metaLine)

    background: Rectangle {
        radius: 14
        color: card.down ? C.sunk : C.surface
        border.width: card.focused || card.visualFocus ? 2 : 1
        border.color: card.focused || card.visualFocus ? C.accent : C.line
    }

    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 56
            implicitHeight: 60
            radius: 12
            color: C.accentSoft
            Column {
                anchors.centerIn: parent
                Text {
                    objectName: "blockDay"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: card.block.day
                    font.pixelSize: 22
                    font.bold: true
                    color: C.accent
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, 52)
                    text: card.block.weekday
                    font.pixelSize: 12
                    color: C.accent
                    elide: Text.ElideRight
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            EventChip {
                visible: card.tag !== ""
                tone: "muted"
                icon: "sell"
                text: card.tag
            }
            Label {
                objectName: "cardName"
                Layout.fillWidth: true
                text: TextCap.line(EventFmt.text(card.event.name))
                textFormat: Text.PlainText
                clip: true
                font.pixelSize: 16
                font.bold: true
                color: C.onSurface
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                objectName: "cardMeta"
                Layout.fillWidth: true
                text: TextCap.line(card.metaLine)
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: C.muted
                elide: Text.ElideRight
                KitToolTip { shown: parent.truncated && card.hovered; text: TextCap.tip(card.metaLine) }
            }
            Flow {
                objectName: "chips"
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 6
                EventChip {
                    tone: EventFmt.tone(card.event.kind)
                    icon: EventFmt.icon(card.event.kind)
                    text: I18n.t("kind_" + card.kind)
                }
                EventChip {
                    visible: card.single
                    tone: card.sessionCount > 0 ? "accent" : "warn"
                    icon: card.sessionCount > 0 ? "mic" : "mic_off"
                    text: I18n.t(card.sessionCount > 0 ? "meeting_recorded" : "meeting_not_recorded")
                }
                EventChip {
                    visible: !card.single
                    tone: "warn"
                    icon: "mic_none"
                    text: I18n.t("sessions_n", {n: card.sessionCount})
                }
                EventChip {
                    visible: card.event.summary !== undefined && card.event.summary !== null
                    tone: "accent"
                    icon: "auto_awesome"
                    text: I18n.t("event_summary")
                }
                EventChip {
                    visible: EventFmt.text(card.event.endedAt) !== ""
                    tone: "muted"
                    icon: "flag"
                    text: I18n.t("event_ended")
                }
                EventChip {
                    visible: card.event.access === "viewer"
                    tone: "accent"
                    icon: "share"
                    text: I18n.t("shared_with_me")
                }
            }
        }
        Icon { name: "chevron_right"; size: 22; color: C.muted }
    }
}
