import QtQuick
import Tovimbra

// A password field of the settings sheets: the kit's field in its password form, with its
// show toggle; `field` is the text input itself.
KitField {
    id: f
    password: true
    readonly property alias field: f.input
    property bool hidden: !revealed
}
