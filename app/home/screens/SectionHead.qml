import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A dashboard section heading with its "see all" button at the end.
RowLayout {
    id: head
    property string title
    // Where Shift+Tab goes from the button (null: the usual order).
    property Item backtabTarget: null
    property alias button: seeAll
    signal seeAll()
    Layout.fillWidth: true
    Layout.topMargin: 6
    Label {
        Layout.fillWidth: true
        text: head.title
        font.pixelSize: 17; font.bold: true
        color: C.onSurface
        wrapMode: Text.WordWrap
    }
    Button {
        id: seeAll
        objectName: "seeAll"
        flat: true
        Material.foreground: C.accent
        font.capitalization: Font.MixedCase
        text: I18n.t("see_all")
        Accessible.name: text
        Accessible.description: head.title
        KeyNavigation.backtab: head.backtabTarget
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: head.seeAll()
        HomeFocus { shown: seeAll.visualFocus; inset: 4; radius: 8 }
    }
}
