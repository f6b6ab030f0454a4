import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The dashboard: greeting, figure tiles, sessions in progress, upcoming events and due tasks.
// One list: the sessions in progress are its rows (built only while in sight, however many
// there are), everything above them is its header and everything below its footer.
FocusScope {
    id: tab
    objectName: "HomeTab"
    property int refresh: 0
    property var go: function(i) {}
    property alias homeState: st
    // Set while a page this tab opened is over the shell: it reloads when that page closes.
    property bool _pushed: false

    HomeState {
        id: st
        Component.onCompleted: load()
    }
    onRefreshChanged: st.load()

    // The shell's F5 / Ctrl+R, and the pull gesture: a reload with the spinner.
    function pull() { st.pull(); return true }

    function pageReturned() {
        if (!_pushed) return
        _pushed = false
        st.load()
    }
    function openEvent(e) {
        if (EventFmt.openEvent(e)) _pushed = true
    }
    function openSession(id, title) {
        if (!Screens.has("SessionDetailScreen")) return
        Navigator.push("SessionDetailScreen", {sessionId: String(id), title: title || ""})
        _pushed = true
    }
    function editTask(task) {
        Tasks.showEditTask(tab, task, function(saved) { if (saved === true) st.load() })
    }
    function confirmDelete(task) {
        Dialogs.confirm(tab, {title: I18n.t("delete_task"), text: task.text || "", confirmLabel: I18n.t("delete")},
                        function(yes) { if (yes) st.deleteTask(task.id) })
    }

    function tone(name) { return name === "green" ? "accent" : name === "blue" ? "info"
                               : name === "amber" ? "warn" : name === "red" ? "live" : "purple" }

    // Sizes below one pixel step (12.5) go through points, which take fractions.
    readonly property real _pt: Screen.logicalPixelDensity > 0 ? 72 / (Screen.logicalPixelDensity * 25.4) : 0.75

    // Keyboard focus on a control out of sight scrolls it into view.
    Connections {
        target: tab.Window.window
        function onActiveFocusItemChanged() {
            const item = tab.Window.activeFocusItem
            for (let p = item; p; p = p.parent)
                if (p === list.contentItem) { tab.reveal(item); return }
        }
    }
    function reveal(item) {
        const p = item.mapToItem(list.contentItem, 0, 0)
        const top = list.originY, bottom = list.originY + list.contentHeight - list.height
        if (p.y < list.contentY + 8) list.contentY = Math.max(top, p.y - 8)
        else if (p.y + item.height > list.contentY + list.height - 8)
            list.contentY = Math.min(Math.max(top, bottom), p.y + item.height - list.height + 8)
        list._pinnedTop = list.contentY <= list.originY
    }

    // Up and Down between the rows of a card; `rows` is the card's Repeater.
    function stepRow(rows, index, delta, pick) {
        const next = rows.itemAt(index + delta)
        if (next) pick(next).forceActiveFocus(Qt.TabFocusReason)
    }

    ListView {
        id: list
        objectName: "homeList"
        anchors.fill: parent
        clip: true
        model: st.loaded ? st.active : null
        spacing: 10
        boundsBehavior: Flickable.DragOverBounds
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        currentIndex: -1
        Accessible.role: Accessible.List
        Accessible.name: I18n.t("in_progress")
        // The keyboard reaches the sessions through their current row (header and footer
        // live inside the list, so the list itself cannot take the focus from them).
        function focusRow(i) {
            if (i < 0 || i >= count) return
            currentIndex = i
            if (currentItem) currentItem.forceActiveFocus(Qt.TabFocusReason)
        }

        // Pull down past the top and let go: reload, also while another load runs (the
        // newest load wins).
        onDragEnded: if (verticalOvershoot < -70) st.pull()

        // While the top is in view it stays in view as the header grows with the first load.
        property bool _pinnedTop: true
        onMovementStarted: _pinnedTop = false
        onMovementEnded: _pinnedTop = atYBeginning
        header: Item {
            id: head
            width: list.width
            onImplicitHeightChanged: if (list._pinnedTop) Qt.callLater(list.positionViewAtBeginning)
            implicitHeight: headColumn.implicitHeight + 20 + (st.loaded && st.active.count > 0 ? 0 : 4)
            // The last control of the header: Tab from it enters the list of sessions.
            readonly property Item lastStop: st.loaded && tiles.count > 3 ? tiles.itemAt(3) : (failurePanel.visible ? failurePanel : null)

            ColumnLayout {
                id: headColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 14

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "greeting"
                            Layout.fillWidth: true
                            text: I18n.t("hello", {n: st.userName})
                            textFormat: Text.PlainText
                            clip: true
                            font.pixelSize: 24; font.bold: true
                            color: C.onSurface
                            elide: Text.ElideRight
                            KitToolTip { shown: parent.truncated && greetingHover.hovered; text: parent.text }
                            HoverHandler { id: greetingHover }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: I18n.t("home_sub")
                            color: C.muted
                            wrapMode: Text.WordWrap
                        }
                    }
                    BellSlot {
                        refresh: tab.refresh
                    }
                    Rectangle {
                        id: avatar
                        objectName: "avatar"
                        width: 44; height: 44; radius: 22
                        color: C.accentSoft
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Graphic
                        Accessible.focusable: true
                        Accessible.name: I18n.t("home_account", {n: st.userName})
                        KitToolTip { shown: avatarHover.hovered && st.userName !== ""; text: st.userName }
                        HoverHandler { id: avatarHover }
                        HomeFocus { shown: avatar.activeFocus; radius: width / 2 }
                        Label {
                            anchors.centerIn: parent
                            text: st.avatar
                            textFormat: Text.PlainText
                            font.bold: true; font.pixelSize: 18
                            color: C.accent
                        }
                    }
                }

                // ---- nothing loaded yet
                BusyIndicator {
                    objectName: "firstLoad"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 60
                    visible: !st.loaded && (st.failure === "" || st.refreshing)
                    running: visible
                }
                EmptyState {
                    id: failurePanel
                    objectName: "failurePanel"
                    Layout.fillWidth: true
                    visible: !st.loaded && st.failure !== "" && !st.refreshing
                    icon: "cloud_off"
                    title: I18n.t("err_load")
                    text: st.failure
                    actionText: I18n.t("retry")
                    actionIcon: "refresh"
                    onActionClicked: st.pull()
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: title
                    Accessible.description: text
                }

                // ---- figure tiles
                GridLayout {
                    visible: st.loaded
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 12
                    rowSpacing: 12
                    Repeater {
                        id: tiles
                        model: st.tiles
                        delegate: HomePressable {
                            id: tileButton
                            required property var modelData
                            required property int index
                            readonly property color strong: C.role(tab.tone(modelData.tone))
                            objectName: "tile_" + modelData.icon
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredWidth: 1
                            // Two lines of label in any language: the tile grows rather than
                            // letting the text run out of it.
                            implicitHeight: Math.max(76, tileRow.implicitHeight + 24)
                            pressable: modelData.go >= 0
                            Accessible.name: modelData.value + " " + modelData.label
                            // The last tile leads on to the sessions in progress when there are any.
                            Keys.onTabPressed: event => {
                                if (index === 3 && list.count > 0) list.focusRow(Math.max(0, list.currentIndex))
                                else event.accepted = false
                            }
                            onClicked: tab.go(modelData.go)
                            Rectangle {
                                anchors.fill: parent
                                radius: 14
                                color: C.soft(tab.tone(tileButton.modelData.tone))
                                Behavior on color { ColorAnimation { duration: 200 } }
                                HomeFocus { shown: tileButton.activeFocus; radius: 16 }
                            }
                            Item {
                                anchors.fill: parent
                                RowLayout {
                                    id: tileRow
                                    anchors.fill: parent
                                    anchors.margins: 12
                                    spacing: 10
                                    Rectangle {
                                        Layout.preferredWidth: 38
                                        Layout.preferredHeight: 38
                                        radius: 11
                                        color: Qt.rgba(1, 1, 1, C.dark ? 0.06 : 0.6)
                                        Icon {
                                            anchors.centerIn: parent
                                            size: 20
                                            color: tileButton.strong
                                            name: tileButton.modelData.icon === "calendar" ? "calendar_month"
                                                : tileButton.modelData.icon === "check" ? "check_circle"
                                                : tileButton.modelData.icon === "bars" ? "graphic_eq" : "checklist"
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 0
                                        Label {
                                            objectName: "value"
                                            Layout.fillWidth: true
                                            text: tileButton.modelData.value
                                            textFormat: Text.PlainText
                                            font.pixelSize: 21; font.bold: true
                                            fontSizeMode: Text.HorizontalFit
                                            minimumPixelSize: 12
                                            color: tileButton.strong
                                        }
                                        // The label's phrases wrap as wholes; one too long
                                        // for the tile is cut and shown whole as a tooltip.
                                        Flow {
                                            objectName: "label"
                                            readonly property string text: tileButton.modelData.label
                                            Layout.fillWidth: true
                                            spacing: 4
                                            Repeater {
                                                model: tileButton.modelData.parts
                                                delegate: Label {
                                                    required property string modelData
                                                    width: Math.min(implicitWidth, parent.width)
                                                    text: modelData
                                                    font.pixelSize: 12
                                                    color: C.muted
                                                    elide: Text.ElideRight
                                                    KitToolTip { shown: parent.truncated && tileButton.hovered; text: parent.text }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // ---- in progress
                Label {
                    visible: st.loaded && st.active.count > 0
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    text: I18n.t("in_progress")
                    font.pixelSize: 17; font.bold: true
                    color: C.onSurface
                    wrapMode: Text.WordWrap
                }
            }
        }

        delegate: Item {
            id: activeRow
            required property int index
            required property string sessionId
            required property string title
            required property string eventName
            required property string status
            required property real progress
            function open() { tab.openSession(sessionId, title) }
            objectName: "active_" + sessionId
            width: list.width
            implicitHeight: card.implicitHeight
            // Up and Down walk the rows; Tab leaves the list for the controls below it,
            // Shift+Tab for those above it.
            Keys.onUpPressed: list.focusRow(index - 1)
            Keys.onDownPressed: list.focusRow(index + 1)
            Keys.onReturnPressed: open()
            Keys.onEnterPressed: open()
            Keys.onSpacePressed: open()
            KeyNavigation.tab: list.footerItem ? list.footerItem.firstStop : null
            KeyNavigation.backtab: list.headerItem ? list.headerItem.lastStop : null
            onActiveFocusChanged: if (activeFocus) list.currentIndex = index
            Accessible.role: Accessible.ListItem
            Accessible.focusable: true
            Accessible.name: [TextCap.line(title), TextCap.line(eventName), Kit.statusBadge(status).label,
                              !SessionStatus.isRecording(status) ? Kit.jobProgressLabel(status, progress) : ""]
                             .filter(p => p !== "").join(", ")
            Accessible.selected: ListView.isCurrentItem

            Rectangle {
                id: card
                x: 20
                width: parent.width - 40
                implicitHeight: activeColumn.implicitHeight + 24
                radius: 14
                color: C.surface
                border.color: C.line
                HomeFocus { shown: activeRow.activeFocus; radius: 16 }
                HoverHandler { id: cardHover; cursorShape: Qt.PointingHandCursor }
                ColumnLayout {
                    id: activeColumn
                    x: 12; y: 12
                    width: parent.width - 24
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            Layout.fillWidth: true
                            text: TextCap.line(activeRow.title)
                            clip: true
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                            color: C.onSurface
                            elide: Text.ElideRight
                            KitToolTip { shown: parent.truncated && cardHover.hovered; text: TextCap.tip(activeRow.title) }
                        }
                        StatusBadge { status: activeRow.status }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: TextCap.line(activeRow.eventName)
                        textFormat: Text.PlainText
                        font.pointSize: 12.5 * tab._pt
                        color: C.muted
                        elide: Text.ElideRight
                    }
                    JobProgress {
                        Layout.fillWidth: true
                        visible: !SessionStatus.isRecording(activeRow.status)
                        status: activeRow.status
                        progress: activeRow.progress
                        thickness: 6
                        showLabel: true
                    }
                }
                TapHandler {
                    onTapped: {
                        list.currentIndex = activeRow.index
                        activeRow.open()
                    }
                }
            }
        }

        footer: Item {
            id: foot
            width: list.width
            visible: st.loaded
            implicitHeight: st.loaded ? footColumn.implicitHeight + 40 : 0
            // Tab from the list goes on here; Shift+Tab from here goes back to the list.
            readonly property Item firstStop: upcomingHead.button

            ColumnLayout {
                id: footColumn
                x: 20
                y: st.active.count > 0 ? 14 : 0
                width: parent.width - 40
                spacing: 14

                // ---- upcoming events
                SectionHead {
                    id: upcomingHead
                    title: I18n.t("upcoming_events")
                    onSeeAll: tab.go(1)
                    backtabTarget: list.count > 0 && list.currentItem ? list.currentItem
                                 : list.count > 0 && list.itemAtIndex(0) ? list.itemAtIndex(0) : null
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: upcomingColumn.implicitHeight + 8
                    radius: 14
                    color: C.surface
                    border.color: C.line
                    ColumnLayout {
                        id: upcomingColumn
                        x: 4; y: 4
                        width: parent.width - 8
                        spacing: 0
                        Label {
                            visible: st.upcoming.length === 0
                            Layout.fillWidth: true
                            Layout.margins: 12
                            text: I18n.t("upcoming_none")
                            color: C.muted
                            wrapMode: Text.WordWrap
                        }
                        Repeater {
                            id: upcomingRows
                            model: st.upcoming
                            delegate: ItemDelegate {
                                id: eventRow
                                required property var modelData
                                required property int index
                                readonly property int days: Due.days(modelData.date)
                                readonly property string when: TextCap.joinNames([EventFmt.date(modelData.date), modelData.venue])
                                readonly property string pillText: days === 0 ? I18n.t("due_today") : I18n.t("in_days", {n: days})
                                objectName: "upcoming_" + modelData.id
                                Layout.fillWidth: true
                                focusPolicy: Qt.StrongFocus
                                Accessible.role: Accessible.ListItem
                                Accessible.name: [TextCap.line(modelData.name), TextCap.line(when), pillText].filter(p => p !== "").join(", ")
                                onClicked: tab.openEvent(modelData)
                                Keys.onReturnPressed: clicked()
                                Keys.onEnterPressed: clicked()
                                Keys.onUpPressed: tab.stepRow(upcomingRows, index, -1, r => r)
                                Keys.onDownPressed: tab.stepRow(upcomingRows, index, 1, r => r)
                                background: Rectangle {
                                    radius: 10
                                    color: eventRow.down ? C.sunk : eventRow.hovered ? Qt.rgba(C.onSurface.r, C.onSurface.g, C.onSurface.b, 0.04) : "transparent"
                                    HomeFocus { shown: eventRow.visualFocus; inset: 1; radius: 10 }
                                }
                                Rectangle {
                                    visible: eventRow.index > 0
                                    width: parent.width - 24; x: 12; height: 1
                                    color: C.line
                                }
                                contentItem: RowLayout {
                                    spacing: 12
                                    Rectangle {
                                        Layout.preferredWidth: 48
                                        Layout.preferredHeight: 50
                                        radius: 10
                                        color: C.accentSoft
                                        Column {
                                            anchors.centerIn: parent
                                            Label {
                                                anchors.horizontalCenter: parent.horizontalCenter
                                                text: EventFmt.day(eventRow.modelData.date)
                                                font.pixelSize: 18; font.bold: true
                                                color: C.accent
                                            }
                                            Label {
                                                anchors.horizontalCenter: parent.horizontalCenter
                                                width: Math.min(implicitWidth, 44)
                                                text: EventFmt.month(eventRow.modelData.date)
                                                font.pixelSize: 11
                                                color: C.accent
                                                elide: Text.ElideRight
                                            }
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Label {
                                            id: nameLabel
                                            objectName: "name"
                                            Layout.fillWidth: true
                                            Layout.preferredWidth: 0
                                            text: TextCap.line(eventRow.modelData.name)
                                            textFormat: Text.PlainText
                                            font.weight: Font.DemiBold
                                            color: C.onSurface
                                            maximumLineCount: 2
                                            wrapMode: Text.Wrap
                                            clip: true
                                            elide: Text.ElideRight
                                        }
                                        Label {
                                            id: whenLabel
                                            objectName: "when"
                                            Layout.fillWidth: true
                                            text: eventRow.when
                                            textFormat: Text.PlainText
                                            font.pointSize: 12.5 * tab._pt
                                            color: C.muted
                                            elide: Text.ElideRight
                                        }
                                        // One tooltip for the row, below both lines: two would cover each other.
                                        KitToolTip {
                                            shown: (nameLabel.truncated || whenLabel.truncated) && eventRow.hovered
                                            text: TextCap.tip(eventRow.modelData.name) + "\n" + TextCap.tip(eventRow.when)
                                        }
                                    }
                                    Rectangle {
                                        objectName: "pill"
                                        Layout.maximumWidth: 110
                                        implicitWidth: pill.implicitWidth + 16
                                        implicitHeight: pill.implicitHeight + 6
                                        radius: height / 2
                                        color: eventRow.days === 0 ? C.warnSoft : C.infoSoft
                                        Label {
                                            id: pill
                                            anchors.centerIn: parent
                                            width: Math.min(implicitWidth, parent.width - 16)
                                            text: eventRow.pillText
                                            font.pixelSize: 12; font.weight: Font.DemiBold
                                            color: eventRow.days === 0 ? C.warn : C.info
                                            elide: Text.ElideRight
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // ---- due tasks
                SectionHead {
                    title: I18n.t("tasks_due")
                    onSeeAll: tab.go(2)
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: dueColumn.implicitHeight + 8
                    radius: 14
                    color: C.surface
                    border.color: C.line
                    ColumnLayout {
                        id: dueColumn
                        x: 4; y: 4
                        width: parent.width - 8
                        spacing: 0
                        Label {
                            visible: st.dueTasks.length === 0
                            Layout.fillWidth: true
                            Layout.margins: 12
                            text: I18n.t("tasks_due_none")
                            color: C.muted
                            wrapMode: Text.WordWrap
                        }
                        Repeater {
                            id: dueRows
                            model: st.dueTasks
                            delegate: Item {
                                id: taskRow
                                required property var modelData
                                required property int index
                                property alias deleteButton: del
                                property alias editButton: edit
                                objectName: "due_" + modelData.id
                                Layout.fillWidth: true
                                implicitHeight: dueRow.implicitHeight + 20
                                activeFocusOnTab: true
                                Accessible.role: Accessible.ListItem
                                Accessible.focusable: true
                                Accessible.name: [TextCap.line(modelData.text), badge.visible ? Due.label(modelData.dueAt, false) : "",
                                                  TextCap.line(modelData.event)].filter(p => p !== "").join(", ")
                                Keys.onUpPressed: tab.stepRow(dueRows, index, -1, r => r)
                                Keys.onDownPressed: tab.stepRow(dueRows, index, 1, r => r)
                                HomeFocus { shown: taskRow.activeFocus; inset: 1; radius: 10 }
                                Rectangle {
                                    visible: taskRow.index > 0
                                    width: parent.width - 24; x: 12; height: 1
                                    color: C.line
                                }
                                RowLayout {
                                    id: dueRow
                                    anchors.fill: parent
                                    anchors.leftMargin: 12
                                    anchors.rightMargin: 4
                                    spacing: 8
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 6
                                        Label {
                                            objectName: "text"
                                            Layout.fillWidth: true
                                            // Its whole unwrapped width would widen the row and push
                                            // the row's buttons out of the card.
                                            Layout.preferredWidth: 0
                                            text: TextCap.line(taskRow.modelData.text)
                                            textFormat: Text.PlainText
                                            lineHeight: 1.4
                                            // A word longer than the card breaks where it must.
                                            wrapMode: Text.Wrap
                                            clip: true
                                            color: C.onSurface
                                        }
                                        Flow {
                                            Layout.fillWidth: true
                                            spacing: 8
                                            DueBadge {
                                                id: badge
                                                maximumWidth: parent.width
                                                dueAt: taskRow.modelData.dueAt
                                                done: false
                                            }
                                            Label {
                                                width: Math.min(implicitWidth, parent.width)
                                                height: Math.max(implicitHeight, badge.height)
                                                verticalAlignment: Text.AlignVCenter
                                                text: TextCap.line(taskRow.modelData.event)
                                                textFormat: Text.PlainText
                                                visible: text !== ""
                                                font.pixelSize: 12
                                                color: C.muted
                                                elide: Text.ElideRight
                                            }
                                        }
                                    }
                                    ToolButton {
                                        id: edit
                                        objectName: "edit"
                                        KitToolTip { shown: parent.hovered || parent.visualFocus; text: I18n.t("edit_task") }
                                        Accessible.role: Accessible.Button
                                        Accessible.name: I18n.t("edit_task")
                                        Accessible.description: TextCap.line(taskRow.modelData.text)
                                        contentItem: Icon { name: "edit"; size: 20; color: C.muted }
                                        onClicked: tab.editTask(taskRow.modelData)
                                        Keys.onReturnPressed: clicked()
                                        Keys.onEnterPressed: clicked()
                                        Keys.onUpPressed: tab.stepRow(dueRows, taskRow.index, -1, r => r.editButton)
                                        Keys.onDownPressed: tab.stepRow(dueRows, taskRow.index, 1, r => r.editButton)
                                        HomeFocus { shown: edit.visualFocus; radius: width / 2 }
                                    }
                                    ToolButton {
                                        id: del
                                        objectName: "delete"
                                        KitToolTip { shown: parent.hovered || parent.visualFocus; text: I18n.t("delete_task") }
                                        Accessible.role: Accessible.Button
                                        Accessible.name: I18n.t("delete_task")
                                        Accessible.description: TextCap.line(taskRow.modelData.text)
                                        contentItem: Icon { name: "delete"; size: 20; color: C.muted }
                                        onClicked: tab.confirmDelete(taskRow.modelData)
                                        Keys.onReturnPressed: clicked()
                                        Keys.onEnterPressed: clicked()
                                        Keys.onUpPressed: tab.stepRow(dueRows, taskRow.index, -1, r => r.deleteButton)
                                        Keys.onDownPressed: tab.stepRow(dueRows, taskRow.index, 1, r => r.deleteButton)
                                        HomeFocus { shown: del.visualFocus; radius: width / 2 }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

    }

        // The pull-to-refresh spinner: while pulling, and while a pull's load runs. A poll
        // shows nothing.
        BusyIndicator {
            objectName: "pullSpinner"
            anchors.horizontalCenter: parent.horizontalCenter
            y: list.y + Math.max(8, -list.verticalOvershoot - height - 8)
            z: 2
            visible: list.verticalOvershoot < -20 || (st.refreshing && st.loaded)
            running: visible
            width: 32; height: 32
        }
}
