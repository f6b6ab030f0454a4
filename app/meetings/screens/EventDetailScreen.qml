import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The event page: its sessions (or the notes of its one recording), the event summary, its
// tasks and its documents in tabs; end, reopen, edit and delete in the menu.
Page {
    id: page
    objectName: "EventDetailScreen"
    // Screen readers name the page by its title.
    title: st.title
    property string eventId
    property string name
    property bool single: false
    property alias detail: st
    // F5 reloads the document panel too.
    property int docsRefresh: 0

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    EventDetailState {
        id: st
        eventId: page.eventId
        name: page.name
        single: page.single
        onDeleted: page.close()
        onTabCountChanged: tabView.currentIndex = 0
    }
    Component.onCompleted: st.load()

    function close() { if (StackView.view) StackView.view.pop() }
    function openSession(s) { openSessionPage(EventFmt.text(s.id), EventFmt.text(s.title)) }
    // Back from a session page opened here, the page loads again: that session may have been
    // renamed, deleted or processed meanwhile.
    property bool _sessionOpen: false
    function openSessionPage(id, title) {
        if (!Screens.has("SessionDetailScreen")) return
        _sessionOpen = true
        Navigator.push("SessionDetailScreen", {sessionId: id, title: title})
    }
    StackView.onActivated: if (_sessionOpen) { _sessionOpen = false; st.load() }
    function confirmEnd() {
        if (st.ended) { st.toggleEnd(); return }
        Dialogs.confirm(page, {title: I18n.t("event_end"), text: I18n.t("event_end_hint"),
                               confirmLabel: I18n.t("event_end_confirm"), danger: false},
                        function(yes) { if (yes) st.toggleEnd() })
    }
    function confirmDelete() {
        Dialogs.confirm(page, {title: I18n.t("confirm_delete_item"), text: EventFmt.text(st.event.name),
                               confirmLabel: I18n.t("delete"), danger: true},
                        function(yes) { if (yes) st.remove() })
    }
    function edit() {
        if (!st.hasEvent) return
        EventFmt.showEventForm(page, {event: st.event}, function(saved) { if (saved) st.load() })
    }
    function createTasks(source, items) {
        Tasks.showCreateTasks(page, {eventId: page.eventId, eventName: st.hasEvent ? EventFmt.text(st.event.name) : "",
                                     source: source, items: items, existing: st.existingTexts},
                              function(n) {
                                  if (n === undefined || n === null) return
                                  Toast.show(I18n.t("tasks_created", {n: n}))
                                  st.load()
                              })
    }
    function openMenu() { if (st.menuOffered) menu.popup(menuButton, 0, menuButton.height) }

    Shortcut { sequences: [StandardKey.Refresh, "Ctrl+R"]; enabled: page.StackView.status === StackView.Active; onActivated: { st.load(); page.docsRefresh++ } }
    Shortcut { sequences: Kit.backKeys(true); enabled: page.StackView.status === StackView.Active; onActivated: page.close() }

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        implicitHeight: titleRow.implicitHeight + (tabBar.visible ? tabBar.implicitHeight : 0) + 8
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                id: titleRow
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                Layout.leftMargin: 4
                Layout.rightMargin: 8
                spacing: 4
                ToolButton {
                    objectName: "backButton"
                    Accessible.name: I18n.t("back")
                    KitToolTip { text: I18n.t("back") }
                    contentItem: Icon { name: "arrow_back"; size: 24; color: C.onSurface }
                    onClicked: page.close()
                }
                Label {
                    objectName: "pageTitle"
                    Layout.fillWidth: true
                    text: TextCap.line(st.title)
                    textFormat: Text.PlainText
                    clip: true
                    font.pixelSize: 19
                    font.bold: true
                    color: C.onSurface
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    KitToolTip { shown: parent.truncated && titleHover.hovered; text: parent.text }
                    HoverHandler { id: titleHover }
                }
                EventChip {
                    objectName: "viewOnly"
                    visible: st.viewer
                    tone: "muted"
                    icon: "visibility"
                    text: I18n.t("view_only")
                }
                ToolButton {
                    id: menuButton
                    objectName: "menuButton"
                    // Nothing to edit, end or delete before the event has loaded.
                    visible: st.menuOffered
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: I18n.t("more_actions")
                    KitToolTip { text: I18n.t("more_actions") }
                    contentItem: Icon { name: "more_vert"; size: 24; color: C.onSurface }
                    onClicked: page.openMenu()
                }
            }
            SegTabs {
                id: tabBar
                objectName: "tabBar"
                Layout.fillWidth: true
                visible: st.loaded
                view: tabView
                labels: {
                    const tasks = I18n.t("tab_tasks") + " (" + st.openTasks + ")"
                    const docs = I18n.t("docs_tab", {n: st.docCount < 0 ? "–" : st.docCount})
                    return st.meeting ? [I18n.t("meeting_notes"), tasks, docs]
                                      : [I18n.t("sessions_n", {n: st.sessions.length}), I18n.t("event_summary"), tasks, docs]
                }
            }
        }
    }

    KitMenu {
        id: menu
        objectName: "eventMenu"
        MenuItem {
            objectName: "menuShare"
            text: I18n.t("share")
            onTriggered: Sharing.showShareSheet(page, st.eventId, st.hasEvent ? EventFmt.text(st.event.name) : "")
        }
        MenuItem {
            objectName: "menuEdit"
            text: I18n.t("edit_item")
            icon.source: ""
            onTriggered: page.edit()
        }
        MenuItem {
            objectName: "menuEnd"
            visible: !st.meeting
            height: visible ? implicitHeight : 0
            text: I18n.t(st.ended ? "event_reopen" : "event_end")
            onTriggered: page.confirmEnd()
        }
        MenuItem {
            objectName: "menuDelete"
            text: I18n.t("delete")
            Material.foreground: C.live
            onTriggered: page.confirmDelete()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: !st.loaded && st.failure === ""
        running: visible
    }
    EmptyState {
        objectName: "failurePanel"
        anchors.centerIn: parent
        width: parent.width
        visible: !st.loaded && st.failure !== ""
        icon: "cloud_off"
        title: I18n.t("err_load")
        text: st.failure
        actionText: I18n.t("retry")
        actionIcon: "refresh"
        onActionClicked: st.load()
    }

    StackLayout {
        id: tabView
        objectName: "tabView"
        anchors.fill: parent
        visible: st.loaded
        clip: true
        Repeater {
            model: st.meeting ? ["notes", "tasks", "docs"] : ["sessions", "summary", "tasks", "docs"]
            delegate: Loader {
                required property string modelData
                active: st.loaded
                sourceComponent: modelData === "notes" ? notesTab
                               : modelData === "sessions" ? sessionsTab
                               : modelData === "summary" ? summaryTab
                               : modelData === "tasks" ? tasksTab : docsTab
            }
        }
    }

    // Pull down past the top and let go: reload.
    component PullList: ListView {
        id: pl
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY - originY < -70) st.load()
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            y: -(pl.contentY - pl.originY) - height - 8
            visible: pl.contentY - pl.originY < -20
            running: visible
            width: 32; height: 32
        }
    }

    component MetaLine: Label {
        visible: st.meta !== ""
        text: st.meta
        textFormat: Text.PlainText
        color: C.muted
        wrapMode: Text.Wrap
    }

    Component {
        id: sessionsTab
        PullList {
            objectName: "sessionList"
            model: st.sessions
            spacing: 10
            keyNavigationEnabled: true
            // Empty, it would take the focus and show no mark.
            activeFocusOnTab: count > 0
            Accessible.role: Accessible.List
            Accessible.name: I18n.t("sessions_n", {n: st.sessions.length})
            Keys.onReturnPressed: if (currentIndex >= 0) page.openSession(st.sessions[currentIndex])
            header: ColumnLayout {
                width: ListView.view.width
                spacing: 10
                Item { Layout.preferredHeight: 4 }
                MetaLine { Layout.fillWidth: true; Layout.leftMargin: 20; Layout.rightMargin: 20 }
                Flow {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 8
                    Pill {
                        objectName: "donePill"
                        icon: "task_alt"
                        text: st.doneCount + "/" + st.sessions.length + " " + I18n.t("stat_done")
                    }
                    Pill {
                        objectName: "durationPill"
                        visible: st.totalSec > 0
                        icon: "graphic_eq"
                        text: Fmt.ts(st.totalSec)
                    }
                }
                EmptyState {
                    Layout.fillWidth: true
                    visible: st.sessions.length === 0
                    icon: "mic"
                    title: I18n.t("no_sessions")
                    text: I18n.t("no_sessions_text")
                }
                Item { Layout.preferredHeight: 2 }
            }
            footer: Item { width: 1; height: 20 }
            delegate: ItemDelegate {
                id: sc
                required property var modelData
                required property int index
                readonly property string status: EventFmt.text(modelData.status)
                readonly property bool working: SessionStatus.isProcessing(status)
                readonly property bool live: SessionStatus.isLive(modelData.source)
                objectName: "session_" + index
                x: 16
                width: ListView.view.width - 32
                padding: 12
                Accessible.role: Accessible.ListItem
                Accessible.name: TextCap.line(EventFmt.text(modelData.title)) + ", " + I18n.t("st_" + status)
                onClicked: { ListView.view.currentIndex = index; page.openSession(modelData) }
                background: Rectangle {
                    radius: 14
                    color: sc.down ? C.sunk : C.surface
                    border.width: sc.visualFocus || (sc.ListView.isCurrentItem && sc.ListView.view.activeFocus) ? 2 : 1
                    border.color: border.width > 1 ? C.accent : C.line
                }
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 42; implicitHeight: 42; radius: 10
                        color: sc.live ? C.liveSoft : C.infoSoft
                        Icon {
                            anchors.centerIn: parent
                            name: sc.live ? "mic" : "audio_file"
                            size: 22
                            color: sc.live ? C.live : C.info
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Label {
                            Layout.fillWidth: true
                            text: TextCap.line(EventFmt.text(sc.modelData.title))
                            textFormat: Text.PlainText
                            font.bold: true
                            color: C.onSurface
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            // A new session has no audio yet: no source to name.
                            text: EventFmt.meta([SessionStatus.isNew(sc.status) ? "" : I18n.t(sc.live ? "src_live" : "src_upload"),
                                                 TextCap.line(EventFmt.text(sc.modelData.speaker)),
                                                 Number(sc.modelData.durationSec) > 0 ? Fmt.ts(Number(sc.modelData.durationSec)) : ""])
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: C.muted
                            elide: Text.ElideRight
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            StatusBadge { status: sc.status }
                            Label {
                                Layout.fillWidth: true
                                visible: sc.working
                                text: Kit.jobProgressLabel(sc.status, Number(sc.modelData.progress) || 0)
                                font.pixelSize: 12
                                color: C.muted
                                elide: Text.ElideRight
                            }
                        }
                        JobProgress {
                            Layout.fillWidth: true
                            visible: sc.working
                            status: sc.status
                            progress: Number(sc.modelData.progress) || 0
                            thickness: 4
                            showLabel: false
                        }
                    }
                    Icon { name: "chevron_right"; size: 22; color: C.muted; visible: Screens.has("SessionDetailScreen") }
                }
            }
        }
    }

    Component {
        id: notesTab
        PullList {
            objectName: "notesList"
            model: 1
            delegate: ColumnLayout {
                id: notes
                readonly property var first: st.sessions.length > 0 ? st.sessions[0] : null
                readonly property string status: first ? EventFmt.text(first.status) : ""
                readonly property var pageSummary: st.firstPage.summary || null
                x: 16
                width: ListView.view.width - 32
                spacing: 12
                Item { Layout.preferredHeight: 2 }
                MetaLine { Layout.fillWidth: true; Layout.leftMargin: 4 }
                EmptyState {
                    objectName: "notRecorded"
                    Layout.fillWidth: true
                    visible: !first
                    icon: st.viewer ? "mic_off" : "mic"
                    title: I18n.t(st.viewer ? "meeting_not_recorded" : "meeting_start_title")
                    text: st.viewer ? "" : I18n.t("meeting_start_text")
                }
                Rectangle {
                    objectName: "meetingCard"
                    visible: !!first
                    Layout.fillWidth: true
                    implicitHeight: cardCol.implicitHeight + 24
                    radius: 14
                    color: C.surface
                    border.color: C.line
                    ColumnLayout {
                        id: cardCol
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            StatusBadge { status: notes.status }
                            Label {
                                Layout.fillWidth: true
                                text: first ? I18n.t(SessionStatus.isLive(first.source) ? "src_live" : "src_upload")
                                              + (Number(first.durationSec) > 0 ? " · " + Fmt.ts(Number(first.durationSec)) : "")
                                            : ""
                                color: C.muted
                                elide: Text.ElideRight
                            }
                        }
                        JobProgress {
                            Layout.fillWidth: true
                            visible: SessionStatus.isProcessing(notes.status)
                            status: notes.status
                            progress: first ? Number(first.progress) || 0 : 0
                            thickness: 6
                            showLabel: true
                        }
                        Label {
                            visible: SessionStatus.isFailed(notes.status)
                            Layout.fillWidth: true
                            text: I18n.t("err_failed")
                            color: C.live
                            wrapMode: Text.Wrap
                        }
                        KitButton {
                            objectName: "openRecording"
                            // The session page arrives with its own screen.
                            visible: Screens.has("SessionDetailScreen")
                            outlined: true
                            iconName: SessionStatus.isRecording(notes.status) ? "mic" : "description"
                            text: I18n.t(SessionStatus.isRecording(notes.status) ? "meeting_back_to_recording" : "meeting_open_full")
                            onClicked: if (first) page.openSessionPage(EventFmt.text(first.id), st.title)
                        }
                    }
                }
                SectionCard {
                    objectName: "tldrCard"
                    visible: !!pageSummary
                    Layout.fillWidth: true
                    icon: "bolt"
                    title: I18n.t("tldr")
                    Label {
                        Layout.fillWidth: true
                        text: pageSummary ? EventFmt.text(pageSummary.tldr) : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: C.onSurface
                    }
                }
                SectionCard {
                    objectName: "pointsCard"
                    visible: !!pageSummary && Array.isArray(pageSummary.points) && pageSummary.points.length > 0
                    Layout.fillWidth: true
                    icon: "list"
                    title: I18n.t("key_points")
                    Bullets {
                        Layout.fillWidth: true
                        items: pageSummary && Array.isArray(pageSummary.points) ? pageSummary.points.map(p => EventFmt.text(p)) : []
                    }
                }
                Item { Layout.preferredHeight: 16 }
            }
        }
    }

    Component {
        id: summaryTab
        PullList {
            objectName: "summaryList"
            model: 1
            delegate: EventSummaryCard {
                x: 16
                y: 12
                width: ListView.view.width - 32
                detail: st
                onCreateTasks: tabView.currentIndex = 2
            }
            footer: Item { width: 1; height: 24 }
        }
    }

    Component {
        id: tasksTab
        TaskViews {
            objectName: "tasksList"
            eventId: page.eventId
            who: "all"
            reloadTick: st.loadCount
            showEvent: false
            readOnly: st.viewer
            onChanged: st.load()
            onPulled: st.load()
            topContent: Component {
                CreateTasksBar {
                    visible: !st.viewer && st.todos.length > 0
                    implicitHeight: visible ? implicitBarHeight : 0
                    done: st.todosExisting
                    total: st.todos.length
                    onCreate: page.createTasks("event", st.todos.map(function(t) { return {text: t} }))
                }
            }
            bottomContent: Component {
                RowLayout {
                Button {
                    objectName: "newTaskButton"
                    visible: !st.viewer
                    flat: true
                    font.capitalization: Font.MixedCase
                    text: I18n.t("new_task")
                    Accessible.name: text
                    icon.source: ""
                    contentItem: RowLayout {
                        spacing: 6
                        Icon { name: "add"; size: 18; color: C.accent }
                        Label { text: I18n.t("new_task"); color: C.accent }
                    }
                    onClicked: page.createTasks("manual", [])
                }
                Item { Layout.fillWidth: true }
                }
            }
        }
    }

    Component {
        id: docsTab
        EventDocs {
            objectName: "docsTab"
            eventId: page.eventId
            readOnly: st.viewer
            refresh: page.docsRefresh
            onCounted: function(n) { st.docCount = n }
        }
    }

    footer: Column {
    // Notices sit above the bar: its buttons and its line stay in sight under them.
    ToastRoom.keepClear: true
    EventRecordingBar {
        width: page.width
        eventId: page.eventId
        // Before the first load: by the flag the page was opened with.
        shown: !st.viewer && !st.ended
        meeting: st.meeting
        recorded: st.sessions.length > 0
        onReload: st.load()
    }
    Rectangle {
        width: page.width
        objectName: "bottomBar"
        visible: st.viewer || st.ended
        implicitHeight: visible ? barRow.implicitHeight + 20 : 0
        color: C.surface
        Rectangle { width: parent.width; height: 1; color: C.line }
        RowLayout {
            id: barRow
            x: 20
            y: 10
            width: parent.width - 40
            spacing: 10
            Icon { name: st.viewer ? "share" : "flag"; size: 20; color: C.muted }
            Label {
                objectName: "barText"
                Layout.fillWidth: true
                text: st.viewer ? I18n.t("shared_by", {o: EventFmt.text(st.event.sharedBy)})
                                : I18n.t("event_ended_on", {d: EventFmt.date(st.event.endedAt)})
                textFormat: Text.PlainText
                color: C.muted
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "reopenButton"
                visible: !st.viewer && st.ended
                flat: true
                text: I18n.t("event_reopen")
                icon.source: ""
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: st.toggleEnd()
            }
        }
    }
    }

    component Pill: Rectangle {
        property string icon
        property string text
        implicitWidth: pillRow.implicitWidth + 16
        implicitHeight: pillRow.implicitHeight + 8
        radius: 10
        color: C.sunk
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 6
            Icon { name: parent.parent.icon; size: 16; color: C.muted; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: parent.parent.text
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: C.muted
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
