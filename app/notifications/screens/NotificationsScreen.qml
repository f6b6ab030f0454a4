pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The newest notifications: tapping one marks it read and opens what it concerns; swiping it
// towards the start (or Delete) removes it; "read all" marks every one. Changes show at once.
Page {
    id: screen
    objectName: "NotificationsScreen"
    // Screen readers name the page by its title.
    title: I18n.t("notifications")
    background: Rectangle { color: C.page }
    property var onClosed: null

    NotificationsState { id: st }
    Component.onCompleted: { st.reload(); list.forceActiveFocus() }
    Component.onDestruction: if (typeof onClosed === "function") onClosed()

    function back() { if (StackView.view) StackView.view.pop() }
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier))) {
            screen.back(); event.accepted = true
        }
    }
    Shortcut { sequences: ["F5", "Ctrl+R"]; enabled: screen.StackView.status === StackView.Active; onActivated: st.reload() }

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                objectName: "back"
                Accessible.name: I18n.t("back")
                contentItem: Icon { name: "arrow_back"; color: C.onSurface; size: 22 }
                onClicked: screen.back()
            }
            Label {
                Layout.fillWidth: true
                text: I18n.t("notifications")
                elide: Text.ElideRight
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: C.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Button {
                objectName: "readAll"
                visible: st.unread > 0
                flat: true
                font.capitalization: Font.MixedCase
                Material.foreground: C.accent
                text: I18n.t("notif_read_all")
                Layout.maximumWidth: screen.width * 0.5
                Layout.rightMargin: 8
                onClicked: st.readAll()
            }
        }
    }

    EmptyState {
        objectName: "errorPanel"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: st.error !== "" && !st.loaded
        icon: "cloud_off"
        title: st.error
        actionText: I18n.t("retry")
        onActionClicked: st.reload()
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: !st.loaded && st.error === ""
        running: visible
    }
    EmptyState {
        objectName: "emptyPanel"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: st.loaded && st.rows.count === 0
        icon: "notifications_none"
        title: I18n.t("notif_none")
    }

    ListView {
        id: list
        objectName: "notificationList"
        anchors.fill: parent
        visible: st.loaded && st.rows.count > 0
        clip: true
        // A model: only the rows in view are built and asked for their text.
        model: st.rows
        keyNavigationEnabled: true
        activeFocusOnTab: true
        ScrollIndicator.vertical: ScrollIndicator {}
        Accessible.role: Accessible.List
        Accessible.name: I18n.t("notifications")
        onVerticalOvershootChanged: if (verticalOvershoot < -60 && !dragging) st.reload()
        Keys.onReturnPressed: if (currentIndex >= 0) st.tap(currentIndex)
        Keys.onEnterPressed: if (currentIndex >= 0) st.tap(currentIndex)
        // The keys start on the first row once rows arrive.
        onCountChanged: if (currentIndex < 0 && count > 0) currentIndex = 0
        // The row goes at once: its item is hidden now, and freed when the view next lays out.
        function removeRow(i, item) {
            if (item) item.visible = false
            st.remove(i)
        }
        Keys.onDeletePressed: if (currentIndex >= 0) removeRow(currentIndex, currentItem)

        delegate: SwipeDelegate {
            id: row
            required property string line
            required property string ago
            required property bool unread
            required property string type
            required property string notifId
            required property int index
            readonly property bool failed: type === "session_failed"
            objectName: "notif_" + notifId
            width: ListView.view.width
            implicitHeight: Math.max(64, content.implicitHeight + 24)
            leftPadding: 16
            rightPadding: 16
            Accessible.role: Accessible.ListItem
            Accessible.name: row.line + ", " + row.ago
            Accessible.description: unread ? I18n.t("notif_unread") : ""
            onClicked: st.tap(row.index)
            swipe.right: Rectangle {
                width: parent.width
                height: parent.height
                color: C.liveSoft
                Icon { anchors.right: parent.right; anchors.rightMargin: 20; anchors.verticalCenter: parent.verticalCenter; name: "delete"; size: 24; color: C.live }
            }
            swipe.onCompleted: list.removeRow(row.index, row)
            background: Rectangle {
                color: row.unread ? C.accentSoft : C.page
                border.width: row.ListView.isCurrentItem && list.activeFocus ? 2 : 0
                border.color: C.accent
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: C.line }
            }
            contentItem: RowLayout {
                id: content
                spacing: 12
                Rectangle {
                    width: 40; height: 40; radius: 20
                    color: C.sunk
                    Icon {
                        anchors.centerIn: parent
                        size: 22
                        name: row.type === "event_shared" ? "event" : (row.type === "file_shared" || row.type === "file_added") ? "description"
                            : row.failed ? "error" : "check_circle"
                        color: row.failed ? C.live : C.accent
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "notifText"
                        Layout.fillWidth: true
                        text: row.line
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.bold: row.unread
                        color: C.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.ago
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: C.muted
                    }
                }
                Rectangle { objectName: "unreadDot"; visible: row.unread; width: 8; height: 8; radius: 4; color: C.accent }
            }
        }
    }
}
