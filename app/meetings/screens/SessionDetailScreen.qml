import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The session page: what can be done with a session that has no audio yet, a recording that
// runs elsewhere, the progress of processing or its failure, and once done the player, the
// summary and the transcript.
Page {
    id: page
    objectName: "SessionDetailScreen"
    property string sessionId
    property int startSec: -1
    property alias detail: st

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    SessionDetailState {
        id: st
        sessionId: page.sessionId
        header.openTitle: page.title
        startSec: page.startSec
        onDeleted: page.close()
        onOpenRecording: function(session, startIdx, startElapsed, replace) {
            page.openRecording(session, startIdx, startElapsed, replace)
        }
        onOpenCreateTasks: function(eventId, items, sessionId, existing) {
            page.openCreateTasks(eventId, items, sessionId, existing)
        }
    }
    Component.onCompleted: st.load()
    // Back from a screen opened over this one (the recording screen, the task sheet): reload.
    property bool _wentAway: false
    StackView.onDeactivated: _wentAway = true
    StackView.onActivated: if (_wentAway) { _wentAway = false; st.load() }

    function close() { if (StackView.view) StackView.view.pop() }
    function origin() {
        if (width <= 0 || height <= 0) return Qt.rect(0, 0, 0, 0)
        const p = page.mapToGlobal(0, 0)
        return Qt.rect(p.x, p.y, width, height)
    }
    function openRecording(session, startIdx, startElapsed, replace) {
        // Until this build has the recording screen, its actions do nothing.
        if (!Screens.has("RecordingScreen")) { st.load(); return }
        const props = {session: session, startIdx: startIdx, startElapsed: startElapsed}
        if (replace && StackView.view) StackView.view.replace(Qt.resolvedUrl("RecordingScreen.qml"), props)
        else Navigator.push("RecordingScreen", props)
    }
    function openCreateTasks(eventId, items, sessionId, existing) {
        Tasks.showCreateTasks(page, {eventId: eventId, source: "session", items: items,
                                     sessionId: sessionId, existing: existing}, function(n) {
            if (typeof n === "number" && n > 0) Toast.show(I18n.t("tasks_created", {n: n}))
        })
    }
    function edit() {
        SessionForms.showSessionForm(page, false, {session: st.header.session}, function(result) {
            if (result !== undefined && result !== null) st.edit(result)
        })
    }
    function menuChosen(value) {
        if (value === "edit") edit()
        else if (value === "copy") st.copy()
        else if (value === "share") st.shareText(origin())
        else if (value === "pdf") st.exportPdf(origin())
        else if (value === "resum") {
            Dialogs.pickSheet(page, I18n.t("resummarize"),
                              [{value: "exec", label: I18n.t("style_exec")},
                               {value: "detailed", label: I18n.t("style_detailed")},
                               {value: "article", label: I18n.t("style_article")}],
                              EventFmt.text(st.header.session.style),
                              function(v) { if (v !== undefined && v !== null) st.resummarize(v) })
        } else if (value === "delete") {
            Dialogs.confirm(page, {title: I18n.t("confirm_delete"), text: st.header.title,
                                   confirmLabel: I18n.t("delete"), danger: true},
                            function(yes) { if (yes) st.remove() })
        }
    }

    Shortcut { sequences: [StandardKey.Refresh, "Ctrl+R"]; enabled: page.StackView.status === StackView.Active; onActivated: st.load() }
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
                    focus: true
                    Accessible.name: I18n.t("back")
                    KitToolTip { text: I18n.t("back") }
                    contentItem: Icon { name: "arrow_back"; size: 24; color: C.onSurface }
                    onClicked: page.close()
                }
                Label {
                    objectName: "pageTitle"
                    Layout.fillWidth: true
                    text: st.header.title
                    textFormat: Text.PlainText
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
                    visible: st.loaded && st.header.viewer
                    tone: "muted"
                    icon: "visibility"
                    text: I18n.t("view_only")
                }
                ToolButton {
                    id: menuButton
                    objectName: "menuButton"
                    visible: st.menu.length > 0
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: I18n.t("session_menu")
                    KitToolTip { text: I18n.t("session_menu") }
                    contentItem: Icon { name: "more_vert"; size: 24; color: C.onSurface }
                    onClicked: {
                        menu.built = true
                        menu.popup(menuButton, 0, menuButton.height)
                    }
                }
            }
            SegTabs {
                id: tabBar
                objectName: "tabBar"
                Layout.fillWidth: true
                visible: st.view === "done"
                currentIndex: st.tab
                labels: [I18n.t("tab_summary"), I18n.t("tab_transcript")]
                onTabClicked: function(i) { st.tab = i }
            }
        }
    }

    KitMenu {
        id: menu
        objectName: "sessionMenu"
        // Its entries are made when it first opens, not with every page that is loaded.
        property bool built: false
        // As wide as its longest entry (German ones pass the style's fixed width), within the window.
        width: {
            let w = implicitWidth
            for (let i = 0; i < count; ++i) {
                const it = itemAt(i)
                if (it) w = Math.max(w, it.implicitWidth + leftPadding + rightPadding)
            }
            return Math.min(w, page.width - 16)
        }
        Repeater {
            model: menu.built ? st.menu : []
            MenuItem {
                required property var modelData
                objectName: "menu_" + modelData.value
                text: modelData.label
                Material.foreground: modelData.danger ? C.live : C.onSurface
                Accessible.name: modelData.label
                onTriggered: page.menuChosen(modelData.value)
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: st.view === "loading"
        running: visible
    }
    EmptyState {
        objectName: "failurePanel"
        anchors.centerIn: parent
        width: parent.width
        visible: st.view === "error"
        icon: "cloud_off"
        title: I18n.t("err_load")
        text: st.failure
        actionText: I18n.t("retry")
        actionIcon: "refresh"
        onActionClicked: st.load()
    }

    Loader {
        objectName: "pageBody"
        anchors.fill: parent
        // One binding, so the body is built once, for the payload's status (two would build the
        // status view first and throw it away).
        sourceComponent: !st.loaded ? null : st.view === "done" ? doneView : statusView
    }

    // NEW, RECORDING, processing, FAILED and unknown statuses: cards above the transcript so far.
    Component {
        id: statusView
        SessionStatusBody { state: st }
    }

    // DONE: the player bar and the two tabs.
    Component {
        id: doneView
        ColumnLayout {
            spacing: 0
            // Built only when shown: most pages have one or the other, never both.
            Loader {
                Layout.fillWidth: true
                Layout.margins: 12
                active: st.header.audioExpired
                visible: active
                sourceComponent: Component {
                    Banner2 {
                        objectName: "audioExpired"
                        text: I18n.t("audio_expired_notice")
                    }
                }
            }
            Loader {
                Layout.fillWidth: true
                active: st.playback.hasPlayer && !st.header.audioExpired
                visible: active
                sourceComponent: Component {
                    SessionPlayerBar { playback: st.playback }
                }
            }
            StackLayout {
                id: tabView
                objectName: "tabView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: st.tab
                onCurrentIndexChanged: {
                    st.tab = currentIndex
                    if (currentIndex === 0) summaryLoader.seen = true
                }
                // Each tab is built when first shown and then kept, so opening on the transcript
                // costs no summary. What was seen is noted outside the binding it feeds.
                Loader {
                    id: summaryLoader
                    property bool seen: false
                    active: seen || st.tab === 0
                    Component.onCompleted: if (st.tab === 0) seen = true
                    sourceComponent: Component { SessionSummaryTab { state: st } }
                }
                SessionTranscriptView { state: st }
            }
        }
    }
}
