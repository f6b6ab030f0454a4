import QtQuick
import Tovimbra

// Put inside a Flickable's content: when the keyboard focus moves to an item of that content
// which lies (partly) outside the visible part, the Flickable scrolls it into view.
Item {
    id: ff
    required property Flickable flickable
    property real margin: 12

    function reveal(item) {
        const fl = flickable
        if (!item || !fl) return
        let inside = false
        for (let p = item; p; p = p.parent)
            if (p === fl.contentItem) { inside = true; break }
        if (!inside) return
        // A kit field shows whole, its label above the box included.
        for (let p = item; p && p !== fl.contentItem; p = p.parent)
            if (typeof p.focusField === "function") { item = p; break }
        const top = item.mapToItem(fl.contentItem, 0, 0).y - margin
        const bottom = top + item.height + 2 * margin
        const maxY = Math.max(0, fl.contentHeight - fl.height)
        if (top < fl.contentY) fl.contentY = Math.max(0, top)
        else if (bottom > fl.contentY + fl.height) fl.contentY = Math.min(maxY, bottom - fl.height)
    }

    Connections {
        target: ff.Window.window
        function onActiveFocusItemChanged() { ff.reveal(ff.Window.window.activeFocusItem) }
    }
}
