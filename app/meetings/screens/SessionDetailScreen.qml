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
        openTitle: page.title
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
        SessionForms.showSessionForm(page, false, {session: st.session}, function(result) {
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
                              EventFmt.text(st.session.style),
                              function(v) { if (v !== undefined && v !== null) st.resummarize(v) })
        } else if (value === "delete") {
            Dialogs.confirm(page, {title: I18n.t("confirm_delete"), text: st.title,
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
                    text: st.title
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
                    visible: st.loaded && st.viewer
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

    // The status line: the badge, then source, speaker and length.
    component HeadLine: RowLayout {
        spacing: 8
        StatusBadge { status: st.status; Accessible.role: Accessible.StaticText; Accessible.name: Kit.statusBadge(st.status).label || st.status }
        Label {
            objectName: "headLine"
            Layout.fillWidth: true
            text: st.head
            textFormat: Text.PlainText
            color: C.muted
            font.pixelSize: 13
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // One transcript row: its start time (a jump when the player is there) and its text.
    component TranscriptRow: Rectangle {
        id: row
        required property int index
        required property var idx
        required property var startSec
        required property string ts
        required property string text
        property bool tappable: false
        property bool current: false
        width: ListView.view ? ListView.view.width : 0
        // Plain positions rather than a layout: each row lays its text out once, at its width.
        implicitHeight: Math.max(36, body.height + 12)
        color: current ? C.accentSoft : (ListView.isCurrentItem && ListView.view.activeFocus ? C.sunk : "transparent")
        radius: 6
        Accessible.role: Accessible.ListItem
        Accessible.name: ts + " " + text
        Item {
            objectName: "ts_" + row.index
            x: 8
            y: 6
            width: 64
            height: mark.height
            enabled: row.tappable
            Accessible.role: Accessible.Button
            Accessible.name: I18n.t("play_from", {t: row.ts})
            Accessible.onPressAction: st.jump(row.startSec)
            Text {
                id: mark
                text: row.ts
                color: C.accent
                font.pixelSize: 13
            }
            TapHandler { onTapped: st.jump(row.startSec) }
        }
        TextEdit {
            id: body
            x: 8 + 64 + 10
            y: 6
            width: row.width - x - 8
            text: row.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: C.onSurface
            selectionColor: C.accent
            selectedTextColor: C.onAccent
            font.pixelSize: 14
            activeFocusOnPress: false
            Accessible.ignored: true
        }
    }

    // NEW, RECORDING, processing, FAILED and unknown statuses: cards above the transcript so far.
    Component {
        id: statusView
        ListView {
            id: list
            objectName: "statusList"
            clip: true
            model: st.view === "new" ? null : st.transcript
            spacing: 2
            activeFocusOnTab: count > 0
            keyNavigationEnabled: true
            Accessible.role: Accessible.List
            Accessible.name: st.view === "recording" ? I18n.t("live_transcript") : I18n.t("transcript_so_far")
            boundsBehavior: st.view === "waiting" ? Flickable.DragOverBounds : Flickable.StopAtBounds
            onDragEnded: if (st.view === "waiting" && contentY - originY < -70) st.load()
            leftMargin: 16
            rightMargin: 16
            header: ColumnLayout {
                width: list.width - 32
                spacing: 12
                Item { implicitHeight: 4 }
                HeadLine { Layout.fillWidth: true }

                // NEW
                EmptyState {
                    objectName: "notRecorded"
                    Layout.fillWidth: true
                    visible: st.view === "new" && st.viewer
                    icon: "mic_off"
                    title: I18n.t("session_not_recorded")
                }
                EmptyState {
                    objectName: "readyState"
                    Layout.fillWidth: true
                    visible: st.view === "new" && !st.viewer
                    icon: "mic"
                    title: I18n.t("session_ready_title")
                    text: I18n.t("session_ready_text")
                }
                Flow {
                    Layout.fillWidth: true
                    visible: st.view === "new" && !st.viewer && st.upLabel === ""
                    spacing: 10
                    KitButton {
                        objectName: "recordLive"
                        text: I18n.t("record_live")
                        iconName: "radio_button_checked"
                        tint: C.live
                        onClicked: st.record()
                    }
                    KitButton {
                        objectName: "uploadAudio"
                        text: I18n.t("upload_audio")
                        iconName: "upload"
                        outlined: true
                        onClicked: st.upload()
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    visible: st.view === "new" && st.upLabel !== ""
                    Label {
                        objectName: "upLabel"
                        Layout.fillWidth: true
                        text: st.upLabel
                        font.bold: true
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    ProgressBar {
                        Layout.fillWidth: true
                        value: st.upFrac
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: st.upLabel
                    }
                }

                // RECORDING
                SectionCard {
                    objectName: "recNotHere"
                    Layout.fillWidth: true
                    visible: st.view === "recording"
                    icon: "radio_button_checked"
                    title: I18n.t("rec_not_here")
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Label {
                            Layout.fillWidth: true
                            text: I18n.t("rec_not_here_text")
                            color: C.muted
                            wrapMode: Text.Wrap
                        }
                        Flow {
                            Layout.fillWidth: true
                            visible: !st.viewer
                            spacing: 10
                            KitButton {
                                objectName: "continueHere"
                                text: I18n.t("rec_continue_here")
                                iconName: "radio_button_checked"
                                tint: C.live
                                onClicked: st.continueHere()
                            }
                            AsyncButton {
                                objectName: "finishNow"
                                text: I18n.t("rec_finish_now")
                                iconName: "stop"
                                outlined: true
                                action: function() { return st.finish() }
                            }
                        }
                    }
                }

                // processing, FAILED, unknown
                SectionCard {
                    objectName: "failedCard"
                    Layout.fillWidth: true
                    visible: st.view === "waiting" && st.status === "FAILED"
                    icon: "error_outline"
                    title: I18n.t("err_failed")
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Banner2 {
                            Layout.fillWidth: true
                            warning: false
                            text: {
                                const e = EventFmt.text(st.session.error)
                                return e === "no_speech" ? I18n.t("err_no_speech")
                                     : e === "stt_unavailable" ? I18n.t("err_stt_unavailable") : I18n.t("err_failed")
                            }
                        }
                        AsyncButton {
                            objectName: "retryFailed"
                            visible: !st.viewer
                            text: I18n.t("retry")
                            iconName: "refresh"
                            action: function() { return st.resummarize("") }
                        }
                    }
                }
                SectionCard {
                    objectName: "waitCard"
                    Layout.fillWidth: true
                    visible: st.view === "waiting" && st.status !== "FAILED"
                    icon: "hourglass_top"
                    // The step and its progress say it once, in the title; the bar below
                    // repeats no label.
                    title: ["QUEUED", "TRANSCRIBING", "SUMMARIZING"].indexOf(st.status) >= 0
                           ? waitProgress.label : I18n.t("wait_other")
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        JobProgress {
                            id: waitProgress
                            objectName: "waitProgress"
                            Layout.fillWidth: true
                            status: st.status
                            progress: Number(st.session.progress) || 0
                            showLabel: false
                        }
                        Label {
                            Layout.fillWidth: true
                            text: I18n.t("wait_hint_short")
                            color: C.muted
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Label {
                    objectName: "soFarTitle"
                    Layout.fillWidth: true
                    visible: st.view !== "new" && list.count > 0
                    text: st.view === "recording" ? I18n.t("live_transcript") : I18n.t("transcript_so_far")
                    font.bold: true
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    Layout.fillWidth: true
                    visible: st.view === "recording" && list.count === 0
                    text: I18n.t("no_transcript")
                    color: C.muted
                    wrapMode: Text.Wrap
                }
            }
            delegate: TranscriptRow { width: list.width - 32 }
            footer: Item { height: 16 }
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                y: -(list.contentY - list.originY) - height - 8
                visible: list.contentY - list.originY < -20
                running: visible
                width: 32; height: 32
            }
        }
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
                active: st.audioExpired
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
                active: st.hasPlayer && !st.audioExpired
                visible: active
                sourceComponent: Component {
                    Rectangle {
                        objectName: "playerBar"
                        // As high loading or failed as with its slider: nothing below moves.
                        implicitHeight: Math.max(barRow.implicitHeight, 48) + 16
                        color: C.surface
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: C.line }
                        RowLayout {
                            id: barRow
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            spacing: 10
                            AbstractButton {
                                id: playButton
                                objectName: "playButton"
                                implicitWidth: 44
                                implicitHeight: 44
                                // Pressed while the recording loads, it plays once it is there.
                                readonly property bool on: st.playing || st.playPending
                                enabled: st.playerStatus !== "failed"
                                Accessible.role: Accessible.Button
                                Accessible.name: on ? I18n.t("pause") : I18n.t("play")
                                KitToolTip { text: parent.Accessible.name }
                                background: Rectangle {
                                    radius: width / 2
                                    color: !playButton.enabled ? C.line : playButton.down ? Qt.darker(C.accent, 1.15) : C.accent
                                    border.width: playButton.visualFocus ? 3 : 0
                                    border.color: C.onSurface
                                }
                                contentItem: Item {
                                    Icon {
                                        anchors.centerIn: parent
                                        name: playButton.on ? "pause" : "play_arrow"
                                        size: 26
                                        color: playButton.enabled ? C.onAccent : C.muted
                                    }
                                }
                                onClicked: st.playPause()
                            }
                            Slider {
                                id: seek
                                objectName: "seekBar"
                                visible: st.playerStatus === "ready"
                                Layout.fillWidth: true
                                enabled: st.duration > 0
                                from: 0
                                to: st.duration > 0 ? st.duration : 1
                                value: st.duration > 0 ? Math.max(0, Math.min(st.duration, st.pos)) : 0
                                stepSize: 0
                                Accessible.name: I18n.t("seek_bar")
                                onMoved: st.seekTo(value)
                            }
                            Label {
                                objectName: "posText"
                                visible: st.playerStatus === "ready"
                                text: Fmt.ts(st.pos) + " / " + Fmt.ts(st.duration)
                                color: C.muted
                                font.pixelSize: 12
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            // In the slider's place until the recording is there: how far it has come.
                            ColumnLayout {
                                visible: st.playerStatus === "loading"
                                Layout.fillWidth: true
                                spacing: 6
                                KitLabel {
                                    id: loadText
                                    objectName: "playerLoading"
                                    Layout.fillWidth: true
                                    text: st.loadFrac >= 0 ? I18n.t("player_loading_p", {p: Math.floor(st.loadFrac * 100)})
                                                           : I18n.t("player_loading")
                                    color: C.muted
                                    font.pixelSize: 12
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                                ProgressBar {
                                    objectName: "playerProgress"
                                    Layout.fillWidth: true
                                    from: 0
                                    to: 1
                                    value: Math.max(0, st.loadFrac)
                                    indeterminate: st.loadFrac < 0
                                    Accessible.name: loadText.text
                                }
                            }
                            // Or why it will not play, announced when it appears.
                            Item {
                                objectName: "playerFailed"
                                visible: st.playerStatus === "failed"
                                Layout.fillWidth: true
                                implicitHeight: failText.implicitHeight
                                Accessible.role: Accessible.AlertMessage
                                Accessible.name: st.playerError
                                KitLabel {
                                    id: failText
                                    width: parent.width
                                    text: st.playerError
                                    color: C.live
                                    font.pixelSize: 13
                                    Accessible.ignored: true
                                }
                            }
                        }
                    }
                }
            }
            StackLayout {
                id: tabView
                objectName: "tabView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: st.tab
                onCurrentIndexChanged: st.tab = currentIndex
                // Each tab is built when first shown, so opening on the transcript costs no summary.
                Loader {
                    property bool seen: false
                    active: seen || st.tab === 0
                    onActiveChanged: if (active) seen = true
                    sourceComponent: Component { SessionSummaryTab { state: st } }
                }
                ListView {
                    id: transcriptList
                    objectName: "transcriptList"
                    clip: true
                    model: st.transcript
                    spacing: 2
                    leftMargin: 12
                    rightMargin: 12
                    topMargin: 8
                    bottomMargin: 8
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    reuseItems: true
                    Accessible.role: Accessible.List
                    Accessible.name: I18n.t("tab_transcript")
                    Keys.onReturnPressed: if (currentItem && st.hasPlayer && st.playerStatus !== "failed") st.jump(currentItem.startSec)
                    delegate: TranscriptRow {
                        width: transcriptList.width - 24
                        tappable: st.hasPlayer && st.playerStatus !== "failed"
                        current: st.hasPlayer && idx === st.currentIdx
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: transcriptList.count === 0
                        text: I18n.t("no_transcript")
                        color: C.muted
                    }
                    ScrollBar.vertical: ScrollBar {}
                }
            }
        }
    }
}
