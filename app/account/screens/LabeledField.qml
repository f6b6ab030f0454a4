import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A text field of the sign-up and reset forms, with its label above it.
ColumnLayout {
    id: f
    property string label
    property alias text: input.text
    property alias placeholder: input.placeholderText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias field: input
    signal edited(string text)
    spacing: 4

    Label { text: f.label; color: C.muted; font.pixelSize: 13 }
    TextField {
        id: input
        objectName: f.objectName + "Input"
        Layout.fillWidth: true
        Accessible.name: f.label
        onTextEdited: f.edited(text)
    }
}
