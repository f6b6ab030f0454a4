import QtQuick
import QtQuick.Layouts
import Tovimbra

// A bulleted list; items that are not texts are shown in their text form. Every row is
// followed by a gap of 6, the last one too.
ColumnLayout {
    id: bullets
    property var items: []
    spacing: 0

    Repeater {
        model: bullets.items
        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            spacing: 10
            Rectangle {
                objectName: "bulletDot"
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 9
                width: 5
                height: 5
                radius: 2.5
                color: C.accent
            }
            KitLabel {
                Layout.fillWidth: true
                text: modelData === null || modelData === undefined ? "" : String(modelData)
                font.pixelSize: 14
                lineFactor: 1.5
            }
        }
    }
}
