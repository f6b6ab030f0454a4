import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The dashboard: greeting, figure tiles, sessions in progress, upcoming events and due tasks.
Item {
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

    function pageReturned() {
        if (!_pushed) return
        _pushed = false
        st.load()
    }
    function openEvent(e) {
        if (EventFmt.openEvent(e)) _pushed = true
    }
    function openSession(s) {
        if (!Screens.has("SessionDetailScreen")) return
        Navigator.push("SessionDetailScreen", {sessionId: String(s.id), title: s.title || ""})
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

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        clip: true
        // Pull down past the top and let go: reload.
        onDragEnded: if (contentY < -70 && !st.loading) st.load()

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            y: -flick.contentY - height - 8
            visible: flick.contentY < -20 || (st.loading && st.loaded)
            running: visible
            width: 32; height: 32
        }

        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: flick.width - 40
            spacing: 14

            // ---- header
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
                        font.pixelSize: 24; font.bold: true
                        color: C.onSurface
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: I18n.t("home_sub")
                        color: C.muted
                        wrapMode: Text.WordWrap
                    }
                }
                BellSlot { refresh: tab.refresh }
                Rectangle {
                    width: 44; height: 44; radius: 22
                    color: C.accentSoft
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
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 60
                visible: !st.loaded && st.failure === ""
                running: visible
            }
            EmptyState {
                objectName: "failurePanel"
                Layout.fillWidth: true
                visible: !st.loaded && st.failure !== ""
                icon: "cloud_off"
                title: I18n.t("err_load")
                text: st.failure
                actionText: I18n.t("retry")
                actionIcon: "refresh"
                onActionClicked: st.load()
            }

            // ---- figure tiles
            GridLayout {
                visible: st.loaded
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: st.tiles
                    delegate: Rectangle {
                        required property var modelData
                        readonly property color strong: C.role(tab.tone(modelData.tone))
                        objectName: "tile_" + modelData.icon
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 76
                        radius: 14
                        color: C.soft(tab.tone(modelData.tone))
                        Behavior on color { ColorAnimation { duration: 200 } }
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 10
                            Rectangle {
                                width: 38; height: 38; radius: 11
                                color: Qt.rgba(1, 1, 1, C.dark ? 0.06 : 0.6)
                                Icon {
                                    anchors.centerIn: parent
                                    size: 20
                                    color: strong
                                    name: modelData.icon === "calendar" ? "calendar_month"
                                        : modelData.icon === "check" ? "check_circle"
                                        : modelData.icon === "bars" ? "graphic_eq" : "checklist"
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    objectName: "value"
                                    Layout.fillWidth: true
                                    text: modelData.value
                                    textFormat: Text.PlainText
                                    font.pixelSize: 21; font.bold: true
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 12
                                    color: strong
                                }
                                Label {
                                    objectName: "label"
                                    Layout.fillWidth: true
                                    text: modelData.label
                                    font.pixelSize: 12
                                    color: C.muted
                                    maximumLineCount: 2
                                    wrapMode: Text.WordWrap
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: modelData.go >= 0
                            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                            onClicked: tab.go(modelData.go)
                        }
                    }
                }
            }

            // ---- in progress
            Label {
                visible: st.loaded && st.active.length > 0
                text: I18n.t("in_progress")
                font.pixelSize: 17; font.bold: true
                color: C.onSurface
            }
            Repeater {
                model: st.loaded ? st.active : []
                delegate: Rectangle {
                    required property var modelData
                    objectName: "active_" + modelData.id
                    Layout.fillWidth: true
                    implicitHeight: activeColumn.implicitHeight + 24
                    radius: 14
                    color: C.surface
                    border.color: C.line
                    ColumnLayout {
                        id: activeColumn
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                Layout.fillWidth: true
                                text: modelData.title || ""
                                textFormat: Text.PlainText
                                font.weight: Font.DemiBold
                                color: C.onSurface
                                elide: Text.ElideRight
                            }
                            StatusBadge { status: modelData.status || "" }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: modelData.event || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            color: C.muted
                            elide: Text.ElideRight
                        }
                        JobProgress {
                            Layout.fillWidth: true
                            visible: modelData.status !== "RECORDING"
                            status: modelData.status || ""
                            progress: modelData.progress || 0
                            thickness: 6
                            showLabel: true
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: tab.openSession(modelData) }
                }
            }

            // ---- upcoming events
            SectionHead {
                visible: st.loaded
                title: I18n.t("upcoming_events")
                onSeeAll: tab.go(1)
            }
            Rectangle {
                visible: st.loaded
                Layout.fillWidth: true
                implicitHeight: upcomingColumn.implicitHeight + 8
                radius: 14
                color: C.surface
                border.color: C.line
                ColumnLayout {
                    id: upcomingColumn
                    anchors.fill: parent
                    anchors.margins: 4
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
                        model: st.upcoming
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            readonly property int days: Due.days(modelData.date)
                            objectName: "upcoming_" + modelData.id
                            Layout.fillWidth: true
                            onClicked: tab.openEvent(modelData)
                            Rectangle {
                                visible: index > 0
                                width: parent.width - 24; x: 12; height: 1
                                color: C.line
                            }
                            contentItem: RowLayout {
                                spacing: 12
                                Rectangle {
                                    width: 48; height: 50; radius: 10
                                    color: C.accentSoft
                                    Column {
                                        anchors.centerIn: parent
                                        Label {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            text: EventFmt.day(modelData.date)
                                            font.pixelSize: 18; font.bold: true
                                            color: C.accent
                                        }
                                        Label {
                                            anchors.horizontalCenter: parent.horizontalCenter
                                            text: EventFmt.month(modelData.date)
                                            font.pixelSize: 11
                                            color: C.accent
                                        }
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label {
                                        objectName: "name"
                                        Layout.fillWidth: true
                                        text: modelData.name || ""
                                        textFormat: Text.PlainText
                                        font.weight: Font.DemiBold
                                        color: C.onSurface
                                        maximumLineCount: 2
                                        wrapMode: Text.WordWrap
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: [EventFmt.date(modelData.date), modelData.venue || ""]
                                                  .filter(p => p !== "").join(" · ")
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        color: C.muted
                                        elide: Text.ElideRight
                                    }
                                }
                                Rectangle {
                                    implicitWidth: pill.implicitWidth + 16
                                    implicitHeight: pill.implicitHeight + 6
                                    radius: height / 2
                                    color: days === 0 ? C.warnSoft : C.infoSoft
                                    Label {
                                        id: pill
                                        anchors.centerIn: parent
                                        text: days === 0 ? I18n.t("due_today") : I18n.t("in_days", {n: days})
                                        font.pixelSize: 12; font.weight: Font.DemiBold
                                        color: days === 0 ? C.warn : C.info
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // ---- due tasks
            SectionHead {
                visible: st.loaded
                title: I18n.t("tasks_due")
                onSeeAll: tab.go(2)
            }
            Rectangle {
                visible: st.loaded
                Layout.fillWidth: true
                implicitHeight: dueColumn.implicitHeight + 8
                radius: 14
                color: C.surface
                border.color: C.line
                ColumnLayout {
                    id: dueColumn
                    anchors.fill: parent
                    anchors.margins: 4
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
                        model: st.dueTasks
                        delegate: Item {
                            required property var modelData
                            required property int index
                            objectName: "due_" + modelData.id
                            Layout.fillWidth: true
                            implicitHeight: dueRow.implicitHeight + 20
                            Rectangle {
                                visible: index > 0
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
                                        text: modelData.text || ""
                                        textFormat: Text.PlainText
                                        lineHeight: 1.4
                                        wrapMode: Text.WordWrap
                                        color: C.onSurface
                                    }
                                    Flow {
                                        Layout.fillWidth: true
                                        spacing: 8
                                        DueBadge { dueAt: modelData.dueAt; done: false }
                                        Label {
                                            text: modelData.event || ""
                                            textFormat: Text.PlainText
                                            visible: text !== ""
                                            font.pixelSize: 12
                                            color: C.muted
                                            elide: Text.ElideRight
                                        }
                                    }
                                }
                                ToolButton {
                                    objectName: "edit"
                                    ToolTip.visible: hovered
                                    ToolTip.text: I18n.t("edit_task")
                                    Accessible.name: I18n.t("edit_task")
                                    contentItem: Icon { name: "edit"; size: 20; color: C.muted }
                                    onClicked: tab.editTask(modelData)
                                }
                                ToolButton {
                                    objectName: "delete"
                                    ToolTip.visible: hovered
                                    ToolTip.text: I18n.t("delete_task")
                                    Accessible.name: I18n.t("delete_task")
                                    contentItem: Icon { name: "delete"; size: 20; color: C.muted }
                                    onClicked: tab.confirmDelete(modelData)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
