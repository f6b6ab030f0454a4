import QtQuick
import QtQuick.Controls
import Tovimbra

// The dashboard's notification bell; until this build has its view, a quiet bell icon.
Loader {
    id: slot
    property int refresh: 0
    source: Screens.has("NotificationBell") ? Qt.resolvedUrl("NotificationBell.qml") : ""
    sourceComponent: Screens.has("NotificationBell") ? undefined : quiet
    onLoaded: if (item && item.hasOwnProperty("refresh")) item.refresh = Qt.binding(() => slot.refresh)

    Component {
        id: quiet
        Item {
            id: bell
            objectName: "bellPlaceholder"
            implicitWidth: 40
            implicitHeight: 40
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.focusable: true
            Accessible.name: I18n.t("home_bell")
            Icon { anchors.centerIn: parent; name: "notifications"; size: 24; color: C.muted }
            HomeFocus { shown: bell.activeFocus; radius: width / 2 }
        }
    }
}
