import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// An inline notice: warning colours, or error colours when `warning` is false.
Rectangle {
    id: banner

    property string text
    property string icon: warning ? "warning_amber" : "error_outline"
    property bool warning: true
    property string actionText
    signal actionClicked()

    readonly property color strong: warning ? C.warn : C.live
    implicitWidth: 320
    implicitHeight: row.implicitHeight + 24
    radius: 10
    color: warning ? C.warnSoft : C.liveSoft
    // Announced by screen readers when it appears.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: banner.icon
            size: 18
            color: banner.strong
        }
        KitLabel {
            Layout.fillWidth: true
            text: banner.text
            font.pixelSize: 14
            color: banner.strong
            Accessible.ignored: true
        }
        LinkButton {
            objectName: "bannerAction"
            visible: banner.actionText !== ""
            Layout.alignment: Qt.AlignVCenter
            Layout.maximumWidth: banner.width / 2
            implicitHeight: 32
            text: banner.actionText
            font.weight: Font.Bold
            tint: banner.strong
            onClicked: banner.actionClicked()
        }
    }
}
