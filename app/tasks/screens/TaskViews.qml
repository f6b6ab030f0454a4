import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The paged task list: status filter with counts, one card per task of the page (only the
// cards in view are built), and the pager with sort and page size. Pull down to reload.
ListView {
    id: list
    objectName: "taskViews"
    property var eventId: null
    property string who: "mine"
    property int reloadTick: 0
    property bool showEvent: false
    property bool readOnly: false
    property bool wantsCounts: false
    // Shown above the filter (the tab's progress, the event page's create bar), beside or
    // under the filter, and under the pager.
    property Component topContent: null
    property Component headerTrailing: null
    property Component bottomContent: null
    readonly property alias state: st
    signal countsLoaded(var counts)
    signal changed()
    signal pulled()

    TaskListState {
        id: st
        eventId: list.eventId
        who: list.who
        reloadTick: list.reloadTick
        showEvent: list.showEvent
        wantsCounts: list.wantsCounts
        onCountsLoaded: function(c) { list.countsLoaded(c) }
        onChanged: list.changed()
    }
    Component.onCompleted: st.start()

    function edit(task) {
        if (readOnly) return
        // The keyboard goes back to the card when the sheet closes.
        Tasks.showEditTask(list, task, function(saved) {
            list.forceActiveFocus()
            if (saved === true) st.edited()
        })
    }
    function askDelete(task) {
        if (readOnly) return
        Dialogs.confirm(list, {title: I18n.t("delete_task"), text: EventFmt.text(task.text),
                               confirmLabel: I18n.t("delete"), danger: true},
                        function(yes) {
                            list.forceActiveFocus()
                            if (yes) st.remove(task.id)
                        })
    }
    function pickSort() {
        Dialogs.pickSheet(list, I18n.t("task_sort"), st.sortItems(), st.sort,
                          function(v) { if (v !== undefined) st.chooseSort(v) })
    }
    function pickPageSize() {
        Dialogs.pickSheet(list, I18n.t("task_page_size"), st.pageSizeItems(), st.pageSize,
                          function(v) { if (v !== undefined) st.choosePageSize(v) })
    }

    clip: true
    spacing: 10
    model: st.items
    keyNavigationEnabled: true
    // The current card is the list's Tab stop (the view itself would be a second one that
    // hands the keyboard back to the card, a loop for Shift+Tab).
    activeFocusOnTab: false
    boundsBehavior: Flickable.DragOverBounds
    onDragEnded: if (contentY - originY < -70) list.pulled()
    // The header grows when the progress line or a message appears after a load. A list that
    // was at its top stays there, rather than keeping its old offset and hiding the header's
    // first line.
    property bool _atTop: true
    onContentYChanged: if (!moving) _atTop = contentY - originY <= 1
    onMovementEnded: _atTop = contentY - originY <= 1
    onOriginYChanged: if (_atTop && !moving) contentY = originY
    Accessible.role: Accessible.List
    Accessible.name: I18n.t("nav_tasks")

    ListTabOrder { view: list }
    FollowFocus { flickable: list }

    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        y: -(list.contentY - list.originY) - height - 8
        visible: list.contentY - list.originY < -20
        running: visible
        width: 32; height: 32
    }

    header: ColumnLayout {
        x: 16
        width: list.width - 32
        spacing: 10
        Item { Layout.preferredHeight: 2 }
        Loader {
            Layout.fillWidth: true
            active: list.topContent !== null
            visible: active
            sourceComponent: list.topContent
        }
        GridLayout {
            id: headRow
            readonly property bool wide: width >= 760
            Layout.fillWidth: true
            columns: wide ? 2 : 1
            columnSpacing: 12
            rowSpacing: 8
            SegSwitch {
                objectName: "statusFilter"
                name: I18n.t("task_status")
                Layout.fillWidth: true
                value: st.filter
                segments: st.filters
                onSelected: function(v) { st.setFilter(v) }
            }
            Loader {
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                active: list.headerTrailing !== null
                visible: active
                sourceComponent: list.headerTrailing
            }
        }
        EmptyState {
            objectName: "loadError"
            visible: st.failed
            Layout.fillWidth: true
            icon: "cloud_off"
            title: I18n.t("err_load")
            actionText: I18n.t("retry")
            onActionClicked: st.reload()
        }
        ProgressBar {
            objectName: "listLoading"
            Layout.fillWidth: true
            indeterminate: true
            visible: st.loading
            implicitHeight: 3
        }
        EmptyState {
            objectName: "noTasks"
            visible: st.empty
            Layout.fillWidth: true
            icon: "task_alt"
            title: I18n.t("no_tasks")
        }
    }

    delegate: TaskCard {
        required property var modelData
        required property int index
        objectName: "task_" + EventFmt.text(modelData.id)
        // The current card takes the keyboard: arrows move, Enter edits, Delete deletes.
        focus: ListView.isCurrentItem
        tabStop: ListView.isCurrentItem
        x: 16
        width: list.width - 32
        task: modelData
        showEvent: list.showEvent
        readOnly: list.readOnly
        who: list.who
        onEditRequested: list.edit(modelData)
        onDeleteRequested: list.askDelete(modelData)
    }

    footer: ColumnLayout {
        x: 16
        width: list.width - 32
        spacing: 6
        Item { Layout.preferredHeight: 4 }
        Flow {
            objectName: "pager"
            Layout.fillWidth: true
            spacing: 6
            PagerButton {
                objectName: "sortButton"
                iconName: "sort"
                text: st.sortLabel
                onClicked: list.pickSort()
            }
            PagerButton {
                objectName: "pageSizeButton"
                text: I18n.t("m_per_page", {n: st.pageSize})
                onClicked: list.pickPageSize()
            }
            Row {
                spacing: 2
                Label {
                    objectName: "rangeText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: st.rangeText
                    color: C.muted
                    rightPadding: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                ToolButton {
                    objectName: "prevPage"
                    enabled: st.hasPrev && !st.loading
                    Accessible.name: I18n.t("page_prev")
                    KitToolTip { text: I18n.t("page_prev") }
                    contentItem: Icon { name: "chevron_left"; size: 22; color: parent.enabled ? C.onSurface : C.muted }
                    onClicked: st.prev()
                }
                ToolButton {
                    objectName: "nextPage"
                    enabled: st.hasNext && !st.loading
                    Accessible.name: I18n.t("page_next")
                    KitToolTip { text: I18n.t("page_next") }
                    contentItem: Icon { name: "chevron_right"; size: 22; color: parent.enabled ? C.onSurface : C.muted }
                    onClicked: st.next()
                }
            }
        }
        Loader {
            Layout.fillWidth: true
            active: list.bottomContent !== null
            visible: active
            sourceComponent: list.bottomContent
        }
        Item { Layout.preferredHeight: 12 }
    }

    component PagerButton: Button {
        property string iconName
        flat: true
        enabled: !st.loading
        font.capitalization: Font.MixedCase
        Accessible.name: text
        contentItem: RowLayout {
            spacing: 4
            Icon { visible: parent.parent.iconName !== ""; name: parent.parent.iconName; size: 18; color: C.accent }
            Label { text: parent.parent.text; color: parent.parent.enabled ? C.accent : C.muted; elide: Text.ElideRight }
        }
    }
}
