import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A password field with its label above it and a button that shows or hides the text.
ColumnLayout {
    id: f
    property string label
    property alias text: input.text
    property alias field: input
    property bool hidden: true
    signal edited(string text)
    signal accepted()
    spacing: 4

    Label { Layout.fillWidth: true; text: f.label; color: C.muted; font.pixelSize: 13; wrapMode: Text.WordWrap }
    TextField {
        id: input
        objectName: f.objectName + "Input"
        Layout.fillWidth: true
        rightPadding: 44
        echoMode: f.hidden ? TextInput.Password : TextInput.Normal
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        Accessible.name: f.label
        onTextEdited: f.edited(text)
        onAccepted: f.accepted()
        ToolButton {
            objectName: f.objectName + "Show"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            Accessible.name: I18n.t("show_password")
            Accessible.checkable: true
            Accessible.checked: !f.hidden
            contentItem: Icon { name: f.hidden ? "visibility" : "visibility_off"; color: C.muted }
            onClicked: f.hidden = !f.hidden
        }
    }
}
