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
                Layout.topMargin: 8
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
                // 1.5 times the type size; the font's own line is already taller than 1.0.
                lineHeightMode: Text.FixedHeight
                lineHeight: 21
                color: C.onSurface
            }
        }
    }
}
