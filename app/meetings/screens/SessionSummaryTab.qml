pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The summary tab of a finished session: short summary, key points, action items, sections,
// article, quotes, keywords and the question box. Pull down past the top to reload.
Flickable {
    id: tab
    objectName: "summaryTab"
    required property SessionDetailState state
    readonly property var sum: tab.state.summary.content
    clip: true
    contentWidth: width
    contentHeight: col.implicitHeight + 32
    boundsBehavior: Flickable.DragOverBounds
    onDragEnded: if (tab.contentY < -70) tab.state.load()
    ScrollBar.vertical: ScrollBar {}
    // Tab reaches the action items and the question box below the fold: scroll them in.
    FollowFocus { id: follow; flickable: tab }

    function list(v) { return Array.isArray(v) ? v : [] }
    function str(v) { return EventFmt.text(v) }

    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        y: -tab.contentY - height - 8
        visible: tab.contentY < -20
        running: visible
        width: 32; height: 32
    }

    // A moment of the recording: tapping it plays from there, while the audio is known.
    component TimeMark: AbstractButton {
        id: mark
        required property SessionDetailState session
        property string t
        enabled: mark.session.playback.hasPlayer
        implicitWidth: markText.implicitWidth + 12
        implicitHeight: markText.implicitHeight + 4
        Accessible.role: Accessible.Button
        Accessible.name: I18n.t("play_from", {t: mark.t})
        background: Rectangle { radius: 6; color: C.accentSoft; border.width: mark.visualFocus ? 2 : 0; border.color: C.accent }
        contentItem: Label {
            id: markText
            text: mark.t
            textFormat: Text.PlainText
            color: C.accent
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
        }
        onClicked: mark.session.jump(Fmt.parse(mark.t))
    }

    component Selectable: TextEdit {
        Layout.fillWidth: true
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        wrapMode: TextEdit.Wrap
        color: C.onSurface
        selectionColor: C.accent
        selectedTextColor: C.onAccent
        font.pixelSize: 14
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    ColumnLayout {
        id: col
        x: 16
        y: 16
        width: tab.width - 32
        spacing: 12

        EmptyState {
            objectName: "noSummary"
            Layout.fillWidth: true
            visible: !tab.state.summary.present
            icon: "notes"
            title: I18n.t("no_summary")
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: tab.state.summary.present
            spacing: 12

            SessionHeadLine { Layout.fillWidth: true; header: tab.state.header }
            KitButton {
                objectName: "listenButton"
                visible: !tab.state.header.viewer
                outlined: true
                enabled: tab.state.readAloud.state !== "preparing"
                busy: tab.state.readAloud.state === "preparing"
                iconName: tab.state.readAloud.playing ? "pause" : "headphones"
                text: tab.state.readAloud.state === "preparing" ? I18n.t("tts_preparing")
                      : tab.state.readAloud.playing ? I18n.t("pause") : I18n.t("listen_summary")
                onClicked: tab.state.readAloud.toggle()
            }
            Banner2 {
                objectName: "partialBanner"
                Layout.fillWidth: true
                visible: tab.state.summary.partialCount >= 0
                text: I18n.t("partial_warn", {n: Math.max(0, tab.state.summary.partialCount)})
                actionText: tab.state.loaded && !tab.state.header.audioExpired && !tab.state.header.viewer ? I18n.t("retry_missing") : ""
                onActionClicked: tab.state.resummarize("")
            }
            SectionCard {
                objectName: "tldrCard"
                Layout.fillWidth: true
                icon: "short_text"
                title: I18n.t("tldr")
                LongText { Layout.fillWidth: true; flickable: tab; text: tab.str(tab.sum.tldr) }
            }
            SectionCard {
                objectName: "pointsCard"
                Layout.fillWidth: true
                visible: tab.list(tab.sum.points).length > 0
                icon: "format_list_bulleted"
                title: I18n.t("key_points")
                Bullets { Layout.fillWidth: true; items: tab.list(tab.sum.points).map(tab.str) }
            }
            SectionCard {
                objectName: "todosCard"
                Layout.fillWidth: true
                icon: "checklist"
                title: I18n.t("todos")
                actionText: tab.state.actionItems.count > 0 && !tab.state.header.viewer ? I18n.t("create_tasks") : ""
                actionIcon: "add_task"
                onActionClicked: tab.state.createTasks()
                Label {
                    Layout.fillWidth: true
                    visible: tab.state.actionItems.count === 0
                    text: I18n.t("no_todos")
                    color: C.muted
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: tab.state.actionItems
                    delegate: RowLayout {
                        id: todoRow
                        required property int index
                        required property string text
                        required property string note
                        required property bool done
                        Layout.fillWidth: true
                        spacing: 4
                        CheckBox {
                            objectName: "todo_" + todoRow.index
                            Layout.alignment: Qt.AlignTop
                            checked: todoRow.done
                            enabled: !tab.state.header.viewer
                            Accessible.name: todoRow.text
                            onToggled: tab.state.actionItems.tick(todoRow.index, checked)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 10
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: todoRow.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.strikeout: todoRow.done
                                color: todoRow.done ? C.muted : C.onSurface
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: todoRow.note !== ""
                                text: todoRow.note
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: C.muted
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }
            SectionCard {
                objectName: "sectionsCard"
                Layout.fillWidth: true
                visible: tab.list(tab.sum.sections).length > 0
                icon: "segment"
                title: I18n.t("sections")
                Repeater {
                    model: tab.list(tab.sum.sections)
                    delegate: Column {
                        id: section
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 4
                        Row {
                            width: section.width
                            spacing: 8
                            TimeMark { id: secMark; session: tab.state; visible: secMark.t !== ""; t: tab.str(section.modelData.t) }
                            Label {
                                width: parent.width - (secMark.visible ? secMark.width + 8 : 0)
                                text: tab.str(section.modelData.title)
                                textFormat: Text.PlainText
                                font.bold: true
                                wrapMode: Text.Wrap
                            }
                        }
                        Bullets { width: section.width; items: tab.list(section.modelData.bullets).map(tab.str) }
                    }
                }
            }
            SectionCard {
                objectName: "articleCard"
                Layout.fillWidth: true
                visible: tab.str(tab.sum.article) !== ""
                icon: "article"
                title: I18n.t("article")
                LongText { Layout.fillWidth: true; flickable: tab; text: tab.str(tab.sum.article) }
            }
            SectionCard {
                objectName: "quotesCard"
                Layout.fillWidth: true
                visible: tab.list(tab.sum.quotes).length > 0
                icon: "format_quote"
                title: I18n.t("quotes")
                Repeater {
                    model: tab.list(tab.sum.quotes)
                    delegate: RowLayout {
                        id: quote
                        required property var modelData
                        readonly property bool rec: typeof quote.modelData === "object" && quote.modelData !== null
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle { Layout.fillHeight: true; implicitWidth: 3; color: C.accent; radius: 2 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Label {
                                Layout.fillWidth: true
                                text: quote.rec ? tab.str(quote.modelData.text) : tab.str(quote.modelData)
                                textFormat: Text.PlainText
                                font.italic: true
                                wrapMode: Text.Wrap
                            }
                            TimeMark {
                                id: quoteMark
                                session: tab.state
                                visible: quoteMark.t !== ""
                                t: quote.rec ? tab.str(quote.modelData.t) : ""
                            }
                        }
                    }
                }
            }
            SectionCard {
                objectName: "keywordsCard"
                Layout.fillWidth: true
                visible: tab.list(tab.sum.keywords).length > 0
                icon: "sell"
                title: I18n.t("keywords")
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: tab.list(tab.sum.keywords)
                        delegate: Rectangle {
                            id: chip
                            required property var modelData
                            radius: 12
                            color: C.sunk
                            implicitWidth: Math.min(kw.implicitWidth + 20, tab.width - 64)
                            implicitHeight: kw.implicitHeight + 8
                            Label {
                                id: kw
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 20)
                                text: tab.str(chip.modelData)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 13
                            }
                        }
                    }
                }
            }

            // The question box.
            SectionCard {
                objectName: "askBox"
                Layout.fillWidth: true
                icon: "forum"
                title: I18n.t("ask_title")
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        id: q
                        objectName: "askField"
                        Layout.fillWidth: true
                        placeholderText: I18n.t("ask_ph")
                        Accessible.name: I18n.t("ask_title")
                        onAccepted: { focus = false; tab.state.questions.ask(text) }
                    }
                    AsyncButton {
                        objectName: "askButton"
                        text: I18n.t("ask")
                        iconName: "send"
                        action: function() { q.focus = false; return tab.state.questions.ask(q.text) }
                    }
                }
                Rectangle {
                    id: answerBox
                    objectName: "answerBox"
                    Layout.fillWidth: true
                    visible: tab.str(tab.state.questions.answer.answer) !== ""
                    // A new answer is scrolled into view once the column has placed it (the
                    // box and what lies above it may move in the layout pass after it comes).
                    property string shown: tab.str(tab.state.questions.answer.answer)
                    property bool _reveal: false
                    onShownChanged: if (shown !== "") { _reveal = true; revealEnd.restart(); Qt.callLater(_show) }
                    onYChanged: _show()
                    onHeightChanged: _show()
                    function _show() { if (_reveal && visible && height > 0) follow.reveal(answerBox) }
                    Timer { id: revealEnd; interval: 600; onTriggered: answerBox._reveal = false }
                    // The page grows after the box does: scroll again once it has.
                    Connections { target: tab; function onContentHeightChanged() { answerBox._show() } }
                    radius: 10
                    color: C.accentSoft
                    implicitHeight: ans.implicitHeight + 20
                    ColumnLayout {
                        id: ans
                        x: 10; y: 10
                        width: parent.width - 20
                        spacing: 4
                        Selectable { objectName: "answerText"; text: tab.str(tab.state.questions.answer.answer) }
                        Button {
                            objectName: "answerTime"
                            flat: true
                            visible: tab.str(tab.state.questions.answer.t) !== ""
                            enabled: tab.state.playback.hasPlayer
                            text: tab.str(tab.state.questions.answer.t)
                            icon.source: ""
                            contentItem: Label { text: parent.text; textFormat: Text.PlainText; color: parent.enabled ? C.accent : C.muted }
                            Accessible.name: I18n.t("play_from", {t: text})
                            onClicked: tab.state.jump(Fmt.parse(text))
                        }
                    }
                }
                Banner2 {
                    objectName: "askError"
                    Layout.fillWidth: true
                    visible: tab.state.questions.error !== ""
                    warning: false
                    text: tab.state.questions.error
                }
            }
        }
    }
}
