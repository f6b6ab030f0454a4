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
    background: Rectangle { color: C.page }

    property alias shell: shell
    ShellState { id: shell }

    readonly property var tabs: [
        {label: "nav_dashboard", icon: "dashboard", screen: "HomeTab"},
        {label: "nav_events", icon: "calendar_month", screen: "EventsScreen"},
        {label: "nav_tasks", icon: "checklist", screen: "TasksTab"},
        {label: "nav_files", icon: "folder_open", screen: "FilesTab"},
        {label: "nav_settings", icon: "settings", screen: "MoreTab"}
    ]

    // A page the dashboard opened has closed: it reloads.
    StackView.onActivated: home.pageReturned()

    StackLayout {
        anchors.fill: parent
        currentIndex: shell.current

        HomeTab {
            id: home
            refresh: shell.homeRefresh
            go: shell.go
        }
        TabSlot { screen: "EventsScreen"; title: I18n.t("nav_events"); refresh: shell.eventsRefresh }
        TabSlot { screen: "TasksTab"; title: I18n.t("nav_tasks"); refresh: shell.tasksRefresh }
        TabSlot { screen: "FilesTab"; title: I18n.t("nav_files"); refresh: shell.filesRefresh }
        TabSlot { screen: "MoreTab"; title: I18n.t("nav_settings"); hasRefresh: false }
    }

    footer: Rectangle {
        objectName: "navBar"
        implicitHeight: 72
        color: C.surface
        Rectangle { width: parent.width; height: 1; color: C.line }

        RowLayout {
            anchors.fill: parent
            spacing: 0
            Repeater {
                model: shellPage.tabs
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    readonly property bool selected: shell.current === index
                    objectName: "nav_" + index
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Accessible.role: Accessible.PageTab
                    Accessible.name: I18n.t(modelData.label)
                    Accessible.checked: selected
                    onClicked: shell.go(index)
                    contentItem: ColumnLayout {
                        spacing: 4
                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            width: 56; height: 30; radius: 15
                            color: selected ? C.accentSoft : "transparent"
                            Behavior on color { ColorAnimation { duration: 200 } }
                            Icon {
                                anchors.centerIn: parent
                                name: modelData.icon
                                size: 22
                                color: selected ? C.accent : C.muted
                            }
                        }
                        Label {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: parent.width
                            text: I18n.t(modelData.label)
                            font.pixelSize: 12
                            font.bold: selected
                            color: selected ? C.accent : C.muted
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
