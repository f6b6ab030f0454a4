import QtQuick
import QtQuick.Layouts
import Tovimbra

// A bulleted list; items that are not texts are shown in their text form.
ColumnLayout {
    id: bullets
    property var items: []
    spacing: 6

    Repeater {
        model: bullets.items
        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 9
                width: 5
                height: 5
                radius: 2.5
                color: C.accent
            }
            Text {
                Layout.fillWidth: true
                text: modelData === null || modelData === undefined ? "" : String(modelData)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                lineHeight: 1.5
                color: C.onSurface
            }
        }
    }
}
