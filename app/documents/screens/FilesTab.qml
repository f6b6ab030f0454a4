import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The files tab: every document the user can see, by scope and search text, page by page.
Page {
    id: tab
    objectName: "FilesTab"
    // Screen readers name the page by its title.
    title: I18n.t("nav_files")
    // A tab of the shell: its slot is the pane a reader meets, named by the tab; as a page
    // (Qt gives every Page that role) it would read as a second tab of that name.
    Accessible.ignored: true
    property int refresh: 0
    property alias files: st

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    FilesTabState {
        id: st
        refresh: tab.refresh
        onQueryWritten: function(q) { searchField.text = q }
        onPageApplied: Qt.callLater(tab.checkEnd)
    }
    Component.onCompleted: st.start()

    // The shell's F5: reload and keep the tiles until the reply.
    function pull() { st.load(true) }
    function checkEnd() {
        list.forceLayout()
        st.nearEnd(list.contentY - list.originY, list.contentHeight - list.height)
    }
    function openDoc(doc) {
        if (Screens.has("DocPreviewScreen")) Navigator.push("DocPreviewScreen", {record: doc})
    }
    function openEvent(t) {
        Navigator.push("EventDetailScreen", {eventId: t.eventId, name: t.event, single: t.single})
    }
    function shareFile(t) { Sharing.showFileShareSheet(tab, t.id, t.name) }
    function shareEvent(t) { Sharing.showShareSheet(tab, t.eventId, t.event) }
    function add() {
        const dests = st.destinations()
        if (dests.length < 2) { pushAdd("", st.destinationLabel("")); return }
        Dialogs.pickSheet(tab, I18n.t("files_pick_event"), dests, "", function(value) {
            if (value === undefined || value === null) return
            pushAdd(String(value), st.destinationLabel(String(value)))
        })
    }
    function pushAdd(eventId, label) {
        Navigator.push("AddFilesScreen", {eventId: eventId, label: label, whenClosed: function() {
            st.loadEvents()
            st.load(true)
        }})
    }

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        implicitHeight: headCol.implicitHeight + 12
        ColumnLayout {
            id: headCol
            anchors.fill: parent
            anchors.bottomMargin: 8
            spacing: 8
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 12
                text: I18n.t("nav_files")
                font.pixelSize: 22
                font.bold: true
                color: C.onSurface
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            SegSwitch {
                objectName: "scopeSwitch"
                name: I18n.t("files_scope")
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                value: st.scope
                segments: [
                    {value: "all", label: I18n.t("files_all")},
                    {value: "mine", label: I18n.t("files_mine")},
                    {value: "shared", label: I18n.t("files_shared"), icon: "share"}
                ]
                onSelected: function(v) { st.scope = v }
            }
            TextField {
                id: searchField
                objectName: "filesSearch"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                placeholderText: I18n.t("files_search")
                Accessible.role: Accessible.EditableText
                Accessible.name: I18n.t("files_search")
                leftPadding: 40
                selectByMouse: true
                focus: true
                inputMethodHints: Qt.ImhNoPredictiveText
                // Only the user's edits search; the text written by a request loads by itself.
                onTextEdited: st.search(text)
                Keys.onDownPressed: list.forceActiveFocus()
                Icon { name: "search"; size: 20; color: C.muted; x: 12; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    BusyIndicator {
        objectName: "filesSpinner"
        anchors.centerIn: parent
        visible: !st.loaded && st.error === ""
        running: visible
    }

    ListView {
        id: list
        objectName: "filesList"
        anchors.fill: parent
        // The add button keeps a strip of its own: no tile lies under it.
        anchors.bottomMargin: addButton.height + 2 * addButton.anchors.margins
        anchors.topMargin: 4
        clip: true
        model: st.loaded ? st.rows : null
        visible: st.loaded && st.count > 0
        spacing: 8
        reuseItems: true
        keyNavigationEnabled: true
        activeFocusOnTab: true
        currentIndex: -1
        boundsBehavior: Flickable.DragOverBounds
        Accessible.role: Accessible.List
        Accessible.name: I18n.t("nav_files")
        onContentYChanged: st.nearEnd(contentY - originY, contentHeight - height)
        onContentHeightChanged: st.nearEnd(contentY - originY, contentHeight - height)
        onDragEnded: if (contentY - originY < -70) st.load(true)
        Keys.onReturnPressed: if (currentItem) tab.openDoc(currentItem.doc)
        Keys.onEnterPressed: if (currentItem) tab.openDoc(currentItem.doc)
        Keys.onMenuPressed: if (currentItem) currentItem.openMenu()
        header: Item { width: 1; height: 4 }
        footer: Item {
            width: list.width
            // Fixed: room for the spinner.
            height: 48
            BusyIndicator {
                objectName: "moreSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 4
                width: 32
                height: 32
                visible: st.loadingMore
                running: visible
            }
        }
        delegate: FileTile {
            width: list.width
            onOpen: tab.openDoc(doc)
            onOpenEvent: tab.openEvent(tile)
            onShareFile: tab.shareFile(tile)
            onShareEvent: tab.shareEvent(tile)
        }
        ScrollBar.vertical: ScrollBar {}
    }

    // Empty and failed lists sit in a list of their own, so pulling down still reloads.
    ListView {
        id: emptyList
        anchors.fill: parent
        visible: (!st.loaded && st.error !== "") || (st.loaded && st.count === 0)
        boundsBehavior: Flickable.DragOverBounds
        onDragEnded: if (contentY - originY < -70) st.load(true)
        model: 1
        delegate: Item {
            width: emptyList.width
            height: emptyList.height
            EmptyState {
                objectName: "filesFailure"
                anchors.centerIn: parent
                width: parent.width
                visible: !st.loaded && st.error !== ""
                icon: "cloud_off"
                title: st.error
                actionText: I18n.t("retry")
                actionIcon: "refresh"
                onActionClicked: st.load(false)
            }
            EmptyState {
                objectName: "filesEmpty"
                anchors.centerIn: parent
                width: parent.width
                visible: st.loaded && st.count === 0
                icon: "folder_open"
                title: I18n.t(st.emptyTitle)
                text: st.emptyText === "" ? "" : I18n.t(st.emptyText)
            }
        }
    }

    RoundButton {
        id: addButton
        objectName: "addFiles"
        ToastRoom.keepClear: true
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        leftPadding: 18
        rightPadding: 20
        width: Math.min(implicitWidth, tab.width - 32)
        height: 52
        focusPolicy: Qt.StrongFocus
        background: Rectangle {
            radius: 16
            color: addButton.down ? Qt.darker(C.accent, 1.15) : addButton.hovered ? Qt.lighter(C.accent, 1.08) : C.accent
            border.width: addButton.visualFocus ? 2 : 0
            border.color: C.onSurface
        }
        Accessible.role: Accessible.Button
        Accessible.name: I18n.t("files_add")
        onClicked: tab.add()
        contentItem: RowLayout {
            spacing: 8
            Icon { name: "add"; size: 22; color: C.onAccent }
            Label {
                Layout.fillWidth: true
                text: I18n.t("files_add")
                color: C.onAccent
                font.bold: true
                elide: Text.ElideRight
            }
        }
    }
}
