import QtQuick
import Tovimbra

// An icon of the shipped outlined icon font, by name ("check_circle", "close", ...).
Text {
    property string name
    property real size: 20

    text: name
    font.family: Theme.iconFamily
    font.pixelSize: size
    textFormat: Text.PlainText
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    visible: name !== ""
    Accessible.ignored: true
}
