import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovimbra

// The dashboard's bell: the unread count, read every 60 s and whenever `refresh` changes;
// pressing it opens the notification list, and its closing reads the count again.
ToolButton {
    id: bell
    objectName: "notificationBell"
    property int refresh: 0

    NotificationBellState { id: st; refresh: bell.refresh }

    implicitWidth: 44
    implicitHeight: 44
    Accessible.name: st.badge !== "" ? I18n.t("notifications") + " (" + st.badge + ")" : I18n.t("notifications")
    KitToolTip { shown: parent.hovered || parent.visualFocus; text: I18n.t("notifications") }
    // Enter presses it, as Space does, like the kit's buttons.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    contentItem: Item {
        Icon { anchors.centerIn: parent; name: "notifications"; size: 24; color: C.onSurface }
        Rectangle {
            objectName: "bellBadge"
            visible: st.badge !== ""
            x: parent.width / 2 + 2
            y: 2
            height: 18
            width: Math.max(18, badgeText.implicitWidth + 8)
            radius: 9
            color: C.live
            Label {
                id: badgeText
                anchors.centerIn: parent
                text: st.badge
                font.pixelSize: 11
                font.bold: true
                color: "white"
            }
        }
    }
    onClicked: {
        if (!Navigator.stack) return
        Navigator.stack.push(Qt.resolvedUrl("NotificationsScreen.qml"), {onClosed: function() { st.pull() }})
    }
}
