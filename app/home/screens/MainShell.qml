import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The signed-in user's screen: five tabs, all created at once and kept alive, behind a
// bottom navigation bar.
Page {
    id: shellPage
    objectName: "MainShell"
    // Screen readers name the page by its title.
    title: I18n.t(tabs[shell.current].label)
    // The shell holds the tabs; as a page named like its current tab it would read as a
    // second tab of that name.
    Accessible.ignored: true
    background: Rectangle { color: C.page }

    property alias shell: shell
    ShellState { id: shell }

    // Where the user was when the interface was built again (a language change): the tab,
    // and what that tab keeps of its own place.
    property var place: null
    function keepPlace() {
        const slot = tabSlots.children[shell.current]
        return {tab: shell.current, tabPlace: slot ? slot.keepPlace() : null}
    }
    Component.onCompleted: {
        if (!place || typeof place.tab !== "number") return
        const slot = tabSlots.children[place.tab]
        if (!slot) return
        shell.go(place.tab)
        // Once the tab's view is built.
        const kept = place.tabPlace
        Qt.callLater(function() { slot.restorePlace(kept) })
    }

    // Notices keep clear of the navigation bar (the root's toast layer reads this).
    readonly property real toastInset: navBar.height

    // The desktop form of pull-to-refresh, for whichever tab shows; only while the shell is
    // the page on top (a page pushed over it has its own keys).
    function reloadCurrent() {
        const slot = tabSlots.children[shell.current]
        if (slot && typeof slot.pull === "function" && slot.pull()) return
        shell.go(shell.current)
    }
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: shellPage.StackView.view === null || shellPage.StackView.status === StackView.Active
        onActivated: shellPage.reloadCurrent()
    }

    readonly property var tabs: [
        {label: "nav_dashboard", icon: "dashboard", iconOn: "dashboard", screen: "HomeTab"},
        {label: "nav_events", icon: "calendar_month", iconOn: "calendar_month", screen: "EventsScreen"},
        {label: "nav_tasks", icon: "checklist_rtl", iconOn: "checklist", screen: "TasksTab"},
        {label: "nav_files", icon: "folder_open", iconOn: "folder_open", screen: "FilesTab"},
        {label: "nav_settings", icon: "settings", iconOn: "settings", screen: "MoreTab"}
    ]

    // A page the dashboard opened has closed: it reloads.
    StackView.onActivated: home.pageReturned()

    // The tabs, then the bar below them: in that order in the tree, so Tab reaches the
    // shown tab's controls before the bar's.
    StackLayout {
        id: tabSlots
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: navBar.top
        currentIndex: shell.current

        // A tab's content is the pane the tab shows, named by its tab: as a page it would
        // read as a second tab of that name.
        HomeTab {
            id: home
            Accessible.role: Accessible.Pane
            Accessible.name: title
            refresh: shell.homeRefresh
            go: shell.go
        }
        TabSlot { screen: "EventsScreen"; title: I18n.t("nav_events"); refresh: shell.eventsRefresh }
        TabSlot { screen: "TasksTab"; title: I18n.t("nav_tasks"); refresh: shell.tasksRefresh }
        TabSlot { screen: "FilesTab"; title: I18n.t("nav_files"); refresh: shell.filesRefresh }
        TabSlot { screen: "MoreTab"; title: I18n.t("nav_settings"); hasRefresh: false }
    }

    Rectangle {
        id: navBar
        objectName: "navBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitHeight
        // Icon pill, gap and one line of label, with room below it for the window's edge.
        implicitHeight: Math.max(72, navRow.implicitHeight + 16)
        color: C.surface
        Rectangle { width: parent.width; height: 1; color: C.line }

        RowLayout {
            id: navRow
            anchors.fill: parent
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 0
            Repeater {
                id: navItems
                model: shellPage.tabs
                delegate: HomePressable {
                    id: navItem
                    required property var modelData
                    required property int index
                    readonly property bool selected: shell.current === index
                    objectName: "nav_" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Accessible.role: Accessible.PageTab
                    Accessible.name: I18n.t(modelData.label)
                    Accessible.checkable: true
                    Accessible.checked: selected
                    onClicked: shell.go(index)
                    // The bar is one row of tabs: Left and Right move along it.
                    Keys.onLeftPressed: { const n = navItems.itemAt(index - 1); if (n) n.forceActiveFocus(Qt.TabFocusReason) }
                    Keys.onRightPressed: { const n = navItems.itemAt(index + 1); if (n) n.forceActiveFocus(Qt.TabFocusReason) }
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 4
                        // The hover, press and focus marks take the pill's rounded shape.
                        Rectangle {
                            objectName: "pill"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.preferredWidth: 56
                            Layout.preferredHeight: 30
                            radius: 15
                            color: navItem.selected ? C.accentSoft
                                 : navItem.pressed ? Qt.rgba(C.onSurface.r, C.onSurface.g, C.onSurface.b, 0.12)
                                 : navItem.hovered ? Qt.rgba(C.onSurface.r, C.onSurface.g, C.onSurface.b, 0.06)
                                 : "transparent"
                            Behavior on color { ColorAnimation { duration: 200 } }
                            HomeFocus { shown: navItem.activeFocus; radius: 17 }
                            Icon {
                                anchors.centerIn: parent
                                name: navItem.selected ? navItem.modelData.iconOn : navItem.modelData.icon
                                size: 22
                                color: navItem.selected ? C.accent : C.muted
                            }
                        }
                        Label {
                            objectName: "navLabel"
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: navItem.width - 4
                            text: I18n.t(navItem.modelData.label)
                            font.pixelSize: 12
                            font.bold: navItem.selected
                            color: navItem.selected ? C.accent : C.muted
                            elide: Text.ElideRight
                            KitToolTip { shown: parent.truncated && navItem.hovered; text: parent.text }
                        }
                    }
                }
            }
        }
    }
}
