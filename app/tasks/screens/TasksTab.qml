import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The tasks tab: how far the tasks have come, mine or everyone's, the paged list over all
// events, and a button that creates tasks for an event (choosing or creating it first).
Page {
    id: tab
    objectName: "TasksTab"
    // Screen readers name the page by its title.
    title: I18n.t("nav_tasks")
    // A tab of the shell: its slot is the pane a reader meets, named by the tab; as a page
    // (Qt gives every Page that role) it would read as a second tab of that name.
    Accessible.ignored: true
    property int refresh: 0
    readonly property alias tabState: st
    readonly property var list: listLoader.item
    // The list is made (and loads) when the tab is first shown; later selections reload it.
    property bool _started: false
    function start() {
        if (_started) return false
        _started = true
        return true
    }

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    TasksTabState {
        id: st
        onEventsReady: function(choices) { tab.chooseEvent(choices) }
    }
    onRefreshChanged: if (!start()) st.reload()
    onVisibleChanged: if (visible) start()
    Component.onCompleted: Qt.callLater(function() { if (tab.visible) tab.start() })

    function chooseEvent(choices) {
        if (choices.length === 1) { tab.createFor(choices[0].value, choices[0].label); return }
        if (choices.length === 0) {
            EventFmt.showEventForm(tab, {}, function(saved) {
                if (saved) tab.createFor(EventFmt.text(saved.id), EventFmt.text(saved.name))
            })
            return
        }
        Dialogs.pickSheet(tab, I18n.t("pick_event"), choices, undefined, function(v) {
            if (v === undefined) return
            const chosen = choices.find(function(c) { return c.value === v })
            tab.createFor(v, chosen ? chosen.label : "")
        })
    }
    // The sheet names the event the tasks go to: it was chosen here, or the only one there is.
    function createFor(eventId, eventName) {
        if (!eventId) return
        Tasks.showCreateTasks(tab, {eventId: eventId, eventName: eventName || "", source: "manual", items: []}, function(n) {
            if (n === undefined || n === null) return
            Toast.show(I18n.t("tasks_created", {n: n}))
            st.reload()
        })
    }

    Shortcut {
        sequences: [StandardKey.Refresh, "Ctrl+R"]
        enabled: tab.visible
        onActivated: st.reload()
    }

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        Label {
            anchors.fill: parent
            anchors.leftMargin: 20
            text: I18n.t("nav_tasks")
            font.pixelSize: 22
            font.bold: true
            color: C.onSurface
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Loader {
        id: listLoader
        anchors.fill: parent
        // The floating button keeps a strip of its own: no row or pager button lies under it.
        anchors.bottomMargin: fab.height + 2 * fab.anchors.margins
        active: tab._started
        focus: true
        sourceComponent: listComponent
    }

    Component {
        id: listComponent
    TaskViews {
        focus: true
        who: st.who
        reloadTick: st.reloadCounter
        showEvent: true
        wantsCounts: true
        onCountsLoaded: function(c) { st.counts = c }
        onChanged: st.reload()
        onPulled: st.reload()
        topContent: Component {
            Item {
                implicitHeight: st.progressShown ? progressBlock.implicitHeight : 0
            ColumnLayout {
                id: progressBlock
                objectName: "progressBlock"
                width: parent.width
                visible: st.progressShown
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "progressText"
                        Layout.fillWidth: true
                        text: st.progressText
                        color: C.muted
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "progressPercent"
                        text: st.percentText
                        font.bold: true
                        color: C.accent
                    }
                }
                ProgressBar {
                    objectName: "progressBar"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: st.fraction
                    implicitHeight: 6
                    Accessible.name: st.progressText
                }
            }
            }
        }
        headerTrailing: Component {
            SegSwitch {
                objectName: "whoSwitch"
                name: I18n.t("tasks_whose")
                implicitWidth: 240
                value: st.who
                segments: [{value: "mine", label: I18n.t("tasks_mine"), icon: "person"},
                           {value: "all", label: I18n.t("tasks_everyone"), icon: "group"}]
                onSelected: function(v) { st.who = v }
            }
        }
    }
    }

    AbstractButton {
        id: fab
        objectName: "newTaskButton"
        ToastRoom.keepClear: true
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        implicitHeight: 56
        implicitWidth: Math.min(fabRow.implicitWidth, tab.width - 40)
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: I18n.t("new_task")
        onClicked: st.newTask()
        Keys.onReturnPressed: st.newTask()
        Keys.onEnterPressed: st.newTask()
        background: Rectangle {
            radius: 16
            color: C.accent
            border.width: fab.visualFocus ? 3 : 0
            border.color: C.onSurface
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: C.onAccent
                opacity: fab.down ? 0.16 : fab.hovered ? 0.08 : 0
            }
        }
        contentItem: RowLayout {
            id: fabRow
            spacing: 8
            Icon { Layout.leftMargin: 20; name: "add_task"; size: 22; color: C.onAccent }
            Label {
                Layout.fillWidth: true
                Layout.rightMargin: 20
                text: I18n.t("new_task")
                color: C.onAccent
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
        }
    }
}
