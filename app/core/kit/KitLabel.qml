import QtQuick
import QtQuick.Controls
import Tovimbra

// Plain text of the interface with the kit's line-height rule (Kit.lineBox): Thai gets room
// for its marks, Latin and CJK keep a tight line. `lineFactor` asks for a multiple of the size
// (1.5 for body copy). Wraps at word boundaries by the text engine's line breaking, and within
// a word longer than the line; draws nothing outside its own box (backend text may stack marks
// far above its line: pass it through TextCap, which also caps those).
Label {
    property real lineFactor: 0
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    clip: true
    color: C.onSurface
    lineHeightMode: Text.FixedHeight
    lineHeight: Kit.lineBox(font.pixelSize, text, lineFactor)
}
