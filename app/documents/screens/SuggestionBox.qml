import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The bordered box of up to five suggested people under an address field. Rows never take
// the focus: the field keeps it, so the round that follows a pick still runs.
Rectangle {
    id: box
    objectName: "suggestionBox"
    property EmailSuggest engine
    signal picked(int row)

    visible: engine && engine.suggestions.length > 0
    implicitHeight: visible ? rows.implicitHeight + 2 : 0
    radius: 12
    color: C.surface
    border.color: C.line
    Accessible.role: Accessible.List
    Accessible.name: I18n.t("share_ph")

    Column {
        id: rows
        x: 1
        y: 1
        width: parent.width - 2
        Repeater {
            model: box.engine ? box.engine.suggestions : []
            delegate: ItemDelegate {
                id: rowItem
                required property var modelData
                required property int index
                readonly property string personName: modelData.name ? String(modelData.name) : ""
                readonly property string email: String(modelData.email)
                readonly property bool current: box.engine.current === index
                objectName: "suggestion"
                width: rows.width
                focusPolicy: Qt.NoFocus
                highlighted: current
                Accessible.role: Accessible.ListItem
                Accessible.name: (personName !== "" ? personName + ", " : "") + email
                Accessible.selected: current
                onClicked: box.picked(index)
                contentItem: RowLayout {
                    spacing: 10
                    Rectangle {
                        Layout.preferredWidth: 32
                        Layout.preferredHeight: 32
                        radius: 16
                        color: C.accentSoft
                        Label {
                            anchors.centerIn: parent
                            text: (rowItem.personName !== "" ? rowItem.personName : rowItem.email).charAt(0).toUpperCase()
                            textFormat: Text.PlainText
                            color: C.accent
                            font.bold: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: rowItem.personName !== "" ? rowItem.personName : rowItem.email
                            textFormat: Text.PlainText
                            color: C.onSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: rowItem.personName !== ""
                            text: rowItem.email
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: C.muted
                            elide: Text.ElideRight
                        }
                    }
                    Label {
                        Layout.maximumWidth: rows.width * 0.3
                        text: rowItem.modelData.source ? I18n.t("sg_" + rowItem.modelData.source) : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: C.muted
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
