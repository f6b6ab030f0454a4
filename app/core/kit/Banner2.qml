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
        Text {
            Layout.fillWidth: true
            text: banner.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            lineHeight: 1.25
            color: banner.strong
        }
        Button {
            visible: banner.actionText !== ""
            Layout.alignment: Qt.AlignVCenter
            flat: true
            font.capitalization: Font.MixedCase
            topInset: 0
            bottomInset: 0
            implicitHeight: 32
            text: banner.actionText
            font.weight: Font.Bold
            contentItem: Text {
                text: parent.text
                font: parent.font
                color: banner.strong
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: banner.actionClicked()
        }
    }
}
