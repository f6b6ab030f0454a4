pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// Audio of an earlier recording that its session no longer takes: where it is kept, a way to
// open that folder, and a close button. It stays until closed; the next one follows.
Item {
    id: host
    anchors.fill: parent
    z: 900
    // Only the notice itself meets the pointer.
    containmentMask: box
    visible: ChunkRescue.keptText !== ""

    Rectangle {
        id: box
        objectName: "keptAudioNotice"
        width: Math.min(host.width - 32, 560)
        height: column.implicitHeight + 24
        x: (host.width - width) / 2
        y: 16
        radius: 12
        color: C.warnSoft
        border.width: 1
        border.color: C.warn
        Accessible.role: Accessible.AlertMessage
        Accessible.name: ChunkRescue.keptText

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Icon {
                    Layout.alignment: Qt.AlignTop
                    name: "folder_open"
                    size: 18
                    color: C.warn
                }
                KitLabel {
                    Layout.fillWidth: true
                    text: ChunkRescue.keptText
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    font.pixelSize: 14
                    color: C.warn
                    Accessible.ignored: true
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 4
                LinkButton {
                    objectName: "keptOpenFolder"
                    text: I18n.t("rescue_open_folder")
                    tint: C.warn
                    onClicked: ChunkRescue.openKept()
                }
                LinkButton {
                    objectName: "keptClose"
                    text: I18n.t("close")
                    tint: C.warn
                    onClicked: ChunkRescue.dismissKept()
                }
            }
        }
    }
}
