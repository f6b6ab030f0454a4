import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The live recording: running time, input level, chunks sent and waiting, warnings, and the
// transcript as the backend makes it; pause, resume, stop and summarise. Once recording runs
// on a desktop, the window becomes the compact always-on-top bar.
Page {
    id: page
    objectName: "RecordingScreen"
    // Screen readers name the page by its title.
    title: st.title
    property var session: ({})
    property int startIdx: 0
    property real startElapsed: 0
    property alias state: st
    readonly property var rec: st.recorder

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    RecordingState {
        id: st
        session: page.session
        startIdx: page.startIdx
        startElapsed: page.startElapsed
        onSegmentsGrew: Qt.callLater(function() { if (list.visible && list.count > 0) scrollEnd.restart() })
        onFinished: function(sessionId, title) {
            if (Screens.has("SessionDetailScreen") && page.StackView.view)
                page.StackView.view.replace(page, Qt.resolvedUrl("SessionDetailScreen.qml"),
                                            {sessionId: sessionId, title: title})
            else if (page.StackView.view)
                page.StackView.view.pop()
        }
        onPendingLeft: page.pendingAsk = Dialogs.confirm(page, {title: I18n.t("rec_pending_title"),
                                              text: I18n.t("rec_pending_text", {n: st.leftPending}),
                                              confirmLabel: I18n.t("rec_finish_anyway"),
                                              keepLabel: I18n.t("rec_keep_waiting"), danger: true},
                                       function(yes) { page.pendingAsk = null; if (yes) st.finishAnyway(); else st.keepWaiting() })
        // The question follows the queue, and goes once nothing waits.
        onChanged: if (page.pendingAsk && st.leftPending > 0)
                                  page.pendingAsk.text = I18n.t("rec_pending_text", {n: st.leftPending})
        onPendingCleared: if (page.pendingAsk) page.pendingAsk.close()
    }
    // The open "audio still waiting" question, if any.
    property var pendingAsk: null
    Component.onCompleted: st.begin()

    // Back, Escape, Alt+Left and closing the window all ask first while recording.
    function leave() {
        if (st.errorText !== "") { if (page.StackView.view) page.StackView.view.pop(); return }
        if (st.stopping) return
        // The question's buttons do not fit the compact bar: ask in the full window.
        if (st.mini) st.showMini(false)
        Dialogs.confirm(page, {title: I18n.t("rec_leave_title"), text: I18n.t("rec_leave_text"),
                               confirmLabel: I18n.t("stop_and_summarize"), danger: true},
                        function(yes) { if (yes) st.stop() })
    }
    Shortcut {
        sequences: Kit.backKeys(true)
        enabled: page.StackView.status === StackView.Active
        onActivated: page.leave()
    }
    Connections {
        target: page.Window.window
        ignoreUnknownSignals: true
        function onClosing(close) {
            if (st.errorText !== "" || !page.StackView.view) return
            close.accepted = false
            page.leave()
        }
    }
    // The lock covers the full window: a compact bar under it would leave no way to unlock.
    Connections {
        target: AppLock
        function onChanged() { if (AppLock.locked) st.appLocked() }
    }
    Connections {
        target: Qt.application
        function onStateChanged() { if (Qt.application.state === Qt.ApplicationActive) st.resumed() }
    }

    header: ToolBar {
        visible: !st.mini
        Material.background: C.page
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            ToolButton {
                objectName: "backButton"
                icon.source: ""
                text: "\ue5c4"
                font.family: Theme.iconFamily
                font.pixelSize: 22
                Accessible.name: I18n.t("back")
                KitToolTip { text: I18n.t("back") }
                onClicked: page.leave()
            }
            Label {
                Layout.fillWidth: true
                text: st.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 17
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ToolButton {
                objectName: "minimizeButton"
                visible: st.errorText === ""
                enabled: !st.starting
                text: "\ue931"
                font.family: Theme.iconFamily
                font.pixelSize: 22
                Accessible.name: I18n.t("rec_minimize")
                KitToolTip { text: I18n.t("rec_minimize") }
                onClicked: st.showMini(true)
            }
        }
    }

    // ---- the full view ----
    ColumnLayout {
        objectName: "fullView"
        visible: !st.mini
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Banner2 {
            objectName: "micError"
            visible: st.errorText !== ""
            Layout.fillWidth: true
            warning: false
            icon: "mic_off"
            text: st.errorText
        }

        Rectangle {
            objectName: "recordPanel"
            visible: st.errorText === ""
            Layout.fillWidth: true
            implicitHeight: panel.implicitHeight + 32
            radius: 14
            color: C.surface
            border.color: C.line

            ColumnLayout {
                id: panel
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10

                RowLayout {
                    spacing: 10
                    RecDot { steady: !rec || rec.paused || rec.interrupted || st.starting }
                    Label {
                        objectName: "elapsed"
                        text: Fmt.ts(rec ? rec.elapsed : page.startElapsed)
                        font.pixelSize: 34
                        font.bold: true
                        Accessible.role: Accessible.StaticText
                        Accessible.name: I18n.t("rec_elapsed") + " " + text
                    }
                    Item { Layout.fillWidth: true }
                    ColumnLayout {
                        spacing: 2
                        Layout.maximumWidth: panel.width * 0.45
                        RowLayout {
                            Layout.alignment: Qt.AlignRight
                            spacing: 4
                            Icon { name: "cloud_done"; size: 16; color: C.muted }
                            Label {
                                objectName: "sent"
                                text: I18n.t("rec_sent", {n: rec ? rec.uploaded : 0})
                                color: C.muted
                                font.pixelSize: 13
                                elide: Text.ElideRight
                                Layout.maximumWidth: panel.width * 0.4
                            }
                        }
                        Label {
                            objectName: "pending"
                            Layout.alignment: Qt.AlignRight
                            visible: rec !== null && rec.pending > 0
                            text: I18n.t("rec_pending", {n: rec ? rec.pending : 0})
                            color: C.warn
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            Layout.maximumWidth: panel.width * 0.4
                        }
                    }
                }

                LevelMeter {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    levels: rec ? rec.levels : []
                    color: rec && rec.paused ? C.line : C.live
                }

                Label {
                    visible: st.starting
                    text: I18n.t("rec_starting")
                    color: C.muted
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }

                Banner2 {
                    objectName: "diskFull"
                    visible: rec !== null && rec.diskFull
                    Layout.fillWidth: true
                    icon: "sd_card_alert"
                    text: I18n.t(rec && rec.interrupted ? "rec_disk_full_stopped" : "rec_disk_full",
                                 {dir: rec ? rec.folderShown : ""})
                }
                Banner2 {
                    objectName: "interrupted"
                    visible: rec !== null && rec.interrupted && !rec.diskFull
                    Layout.fillWidth: true
                    icon: "phone_in_talk"
                    text: I18n.t("rec_interrupted")
                }
                Banner2 {
                    objectName: "inputSwitched"
                    visible: rec !== null && !rec.interrupted && rec.inputSwitched !== ""
                    Layout.fillWidth: true
                    icon: "mic"
                    text: I18n.t("rec_input_switched", {name: rec ? rec.inputSwitched : ""})
                }
                Banner2 {
                    objectName: "netWarn"
                    visible: rec !== null && !rec.interrupted && rec.error !== ""
                    Layout.fillWidth: true
                    icon: rec && rec.error === "mic" ? "mic_off" : "wifi_off"
                    text: I18n.t(rec && rec.error === "mic" ? "rec_mic_warn" : "rec_net_warn")
                }
                Banner2 {
                    objectName: "refused"
                    visible: rec !== null && rec.refused > 0
                    Layout.fillWidth: true
                    warning: false
                    text: I18n.t("rec_refused", {n: rec ? rec.refused : 0})
                }
                Banner2 {
                    objectName: "uploadsEnded"
                    visible: rec !== null && rec.uploadsEnded
                    Layout.fillWidth: true
                    warning: false
                    icon: "cloud_off"
                    text: I18n.t("rec_upload_denied")
                }

                // Side by side when both labels fit, else one above the other.
                GridLayout {
                    columns: 2 * Math.max(pauseButton.implicitWidth, stopButton.implicitWidth) + 10 <= panel.width ? 2 : 1
                    columnSpacing: 10
                    rowSpacing: 8
                    Layout.fillWidth: true
                    KitButton {
                        id: pauseButton
                        objectName: "pauseButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        outlined: true
                        iconName: rec && rec.paused ? "play_arrow" : "pause"
                        text: I18n.t(rec && rec.paused ? "resume" : "pause")
                        enabled: !st.starting && !st.stopping && rec !== null
                        Accessible.name: text
                        focus: true
                        onClicked: rec.pauseOrResume()
                    }
                    KitButton {
                        id: stopButton
                        objectName: "stopButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        tint: C.live
                        iconName: "stop"
                        busy: st.stopping
                        text: I18n.t("stop_and_summarize")
                        enabled: !st.starting && !st.stopping
                        Accessible.name: text
                        onClicked: st.stop()
                    }
                }

                Label {
                    text: I18n.t("rec_bg_hint")
                    color: C.muted
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }

        Label {
            text: I18n.t("live_transcript")
            font.bold: true
            font.pixelSize: 15
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 14
            color: C.surface
            border.color: C.line
            clip: true

            Label {
                objectName: "firstChunkHint"
                visible: st.segments.length === 0
                anchors.centerIn: parent
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: I18n.t("first_chunk_hint")
                color: C.muted
            }

            ListView {
                id: list
                objectName: "transcript"
                visible: st.segments.length > 0
                anchors.fill: parent
                anchors.margins: 12
                model: st.segments
                spacing: 10
                keyNavigationEnabled: true
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: I18n.t("live_transcript")
                delegate: RowLayout {
                    width: ListView.view.width
                    spacing: 8
                    Accessible.role: Accessible.ListItem
                    Accessible.name: Fmt.ts(modelData.startSec) + " " + modelData.text
                    Label {
                        Layout.preferredWidth: 52
                        Layout.alignment: Qt.AlignTop
                        text: Fmt.ts(modelData.startSec)
                        color: C.accent
                        font.pixelSize: 13
                    }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeight: 1.5
                    }
                }
                footer: Item {
                    width: ListView.view ? ListView.view.width : 0
                    height: listening.visible ? listening.implicitHeight + 10 : 0
                    Label {
                        id: listening
                        objectName: "listening"
                        y: 10
                        visible: rec !== null && !rec.paused
                        text: I18n.t("listening")
                        font.italic: true
                        color: C.muted
                    }
                }
                NumberAnimation {
                    id: scrollEnd
                    target: list
                    property: "contentY"
                    to: Math.max(0, list.contentHeight - list.height + list.originY)
                    duration: 300
                    easing.type: Easing.OutCubic
                }
            }
        }
    }

    // ---- the compact bar: the whole window, draggable ----
    Rectangle {
        objectName: "compactBar"
        visible: st.mini
        anchors.fill: parent
        color: C.surface

        MouseArea {
            anchors.fill: parent
            onPressed: DesktopWindow.startDrag()
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 8
            spacing: 8
            RecDot { steady: !rec || rec.paused || rec.interrupted }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    text: Fmt.ts(rec ? rec.elapsed : 0)
                    font.pixelSize: 22
                    font.bold: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: I18n.t("rec_elapsed") + " " + text
                }
                Label {
                    Layout.fillWidth: true
                    visible: !diskNote.visible
                    text: st.title
                    textFormat: Text.PlainText
                    color: C.muted
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                // The bar has room for a line: the short form, the whole notice as its tooltip
                // and for screen readers.
                Item {
                    id: diskNote
                    objectName: "miniDiskFull"
                    Layout.fillWidth: true
                    implicitHeight: diskLabel.implicitHeight
                    visible: rec !== null && rec.diskFull
                    readonly property string whole: I18n.t(rec && rec.interrupted ? "rec_disk_full_stopped" : "rec_disk_full",
                                                           {dir: rec ? rec.folderShown : ""})
                    readonly property string text: I18n.t(rec && rec.interrupted ? "rec_disk_full_stopped_short"
                                                                                 : "rec_disk_full_short")
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: whole
                    Label {
                        id: diskLabel
                        anchors.fill: parent
                        text: diskNote.text
                        textFormat: Text.PlainText
                        color: C.warn
                        font.pixelSize: 12
                        font.bold: true
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    HoverHandler { id: diskHover }
                    KitToolTip { visible: diskHover.hovered; text: diskNote.whole }
                }
                LevelMeter {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 18
                    levels: rec ? rec.levels : []
                    color: rec && (rec.paused || rec.interrupted) ? C.line : C.live
                }
            }
            BarButton {
                objectName: "miniPause"
                glyph: rec && rec.paused ? "play_arrow" : "pause"
                label: I18n.t(rec && rec.paused ? "resume" : "pause")
                enabled: !st.stopping && rec !== null
                onClicked: rec.pauseOrResume()
            }
            BarButton {
                objectName: "miniStop"
                glyph: "stop"
                filled: true
                label: I18n.t("stop_and_summarize")
                enabled: !st.stopping
                onClicked: st.stop()
            }
            BarButton {
                objectName: "miniExpand"
                glyph: "open_in_full"
                label: I18n.t("rec_expand")
                onClicked: st.showMini(false)
            }
        }
    }

    component BarButton: ToolButton {
        property string glyph
        property string label
        property bool filled: false
        implicitWidth: 44
        implicitHeight: 44
        // The glyph as an icon item: as button text, the style's capitalisation and eliding
        // break the icon font's ligature and show letters instead.
        contentItem: Icon {
            name: glyph
            size: 22
            color: filled ? "white" : C.onSurface
            opacity: enabled ? 1 : 0.4
        }
        background: Rectangle {
            radius: 22
            color: parent.filled ? C.live : (parent.hovered ? C.sunk : "transparent")
            border.width: parent.visualFocus ? 2 : 0
            border.color: C.accent
        }
        Accessible.role: Accessible.Button
        Accessible.name: label
        KitToolTip { text: parent.label }
    }

    // The recording indicator: steady and muted, or pulsing in the live colour.
    component RecDot: Rectangle {
        property bool steady: true
        width: 14
        height: 14
        radius: 7
        color: steady ? C.muted : C.live
        opacity: 1
        Accessible.ignored: true
        SequentialAnimation on opacity {
            running: !steady
            loops: Animation.Infinite
            NumberAnimation { from: 1.0; to: 0.3; duration: 900 }
            NumberAnimation { from: 0.3; to: 1.0; duration: 900 }
            onRunningChanged: if (!running) parent.opacity = 1
        }
    }

    // The newest levels as bars 3 wide on a pitch of 5, right-aligned.
    component LevelMeter: Item {
        id: meter
        property var levels: []
        property color color: C.live
        Accessible.role: Accessible.Indicator
        Accessible.name: I18n.t("rec_level")
        Repeater {
            model: Math.min(meter.levels.length, Math.floor(meter.width / 5))
            Rectangle {
                readonly property real level: meter.levels[meter.levels.length - 1 - index]
                width: 3
                radius: 1.5
                x: meter.width - 5 - index * 5
                height: Math.max(2, Math.min(meter.height, level * meter.height))
                y: (meter.height - height) / 2
                color: meter.color
            }
        }
    }
}
