import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A dashboard section heading with its "see all" button at the end.
RowLayout {
    id: head
    property string title
    signal seeAll()
    Layout.fillWidth: true
    Layout.topMargin: 6
    Label {
        Layout.fillWidth: true
        text: head.title
        font.pixelSize: 17; font.bold: true
        color: C.onSurface
    }
    Button {
        flat: true
        Material.foreground: C.accent
        font.capitalization: Font.MixedCase
        text: I18n.t("see_all")
        onClicked: head.seeAll()
    }
}
