import QtQuick
import QtQuick.Controls
import Tovimbra

// A long plain text in a scrolling view, as selectable paragraphs of which only those in the
// view are built and laid out: a summary of several megabytes costs what a screenful costs,
// where one text item would lay out all of it at once and freeze the window.
Item {
    id: root
    property string text
    // The view this text scrolls in; without one, every paragraph is built.
    property Flickable flickable
    property int pixelSize: 14
    readonly property var paragraphs: Kit.paragraphs(text)
    implicitWidth: 320
    implicitHeight: list.contentHeight
    // The top of the view over this item, in its own coordinates; read again on every scroll
    // and every change of the view's layout, once the change has settled (the layout depends
    // on what the list built for the last value).
    property real viewTop: 0
    Binding on viewTop {
        delayed: true
        value: {
            if (!root.flickable) return 0
            root.flickable.contentY; root.flickable.contentHeight; root.flickable.height; root.y; root.height
            return root.mapFromItem(root.flickable, 0, 0).y
        }
    }

    ListView {
        id: list
        objectName: "paragraphs"
        width: root.width
        // Spans only the part of the text under the view (a line where none is) and scrolls
        // with it.
        readonly property real spanTop: Math.max(0, Math.min(root.viewTop, root.height - 1))
        readonly property real spanBottom: root.flickable ? Math.min(root.height, root.viewTop + root.flickable.height) : root.height
        height: Math.max(1, spanBottom - spanTop)
        y: spanTop
        Binding on contentY { delayed: true; value: list.originY + list.y }
        interactive: false
        spacing: 8
        model: root.paragraphs
        delegate: TextEdit {
            required property string modelData
            width: list.width
            text: modelData
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            selectByKeyboard: true
            wrapMode: TextEdit.Wrap
            color: C.onSurface
            selectionColor: C.accent
            selectedTextColor: C.onAccent
            font.pixelSize: root.pixelSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
