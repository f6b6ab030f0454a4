import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovimbra

// The kit's menu: the style's menu in the palette's colours. A menu is drawn in the window's
// overlay, where the style's colours need not be those of the page it belongs to: its theme,
// background and text are set here from the palette of that page.
Menu {
    id: menu
    readonly property var pal: C.of(menu.parent)
    Material.theme: pal.dark ? Material.Dark : Material.Light
    Material.foreground: pal.onSurface
    Material.accent: pal.accent
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 48
        radius: 6
        color: menu.pal.surface
        border.width: 1
        border.color: menu.pal.line
    }
}
