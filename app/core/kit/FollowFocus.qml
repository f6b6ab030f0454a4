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
        // A list view's header and footer: the view knows best where its ends are.
        const within = function(root) {
            for (let p = item; p; p = p.parent)
                if (p === root) return true
            return false
        }
        const r = item.mapToItem(fl, 0, 0)
        if (typeof fl.positionViewAtBeginning === "function") {
            if (fl.headerItem && within(fl.headerItem) && r.y < 0) {
                fl.positionViewAtBeginning()
                return
            }
            if (fl.footerItem && within(fl.footerItem) && r.y + item.height > fl.height) {
                fl.positionViewAtEnd()
                return
            }
        }
        const top = item.mapToItem(fl.contentItem, 0, 0).y - margin
        const bottom = top + item.height + 2 * margin
        // A list view's content may start above 0 (its header, rows it has not measured).
        const minY = fl.originY
        const maxY = Math.max(minY, fl.originY + fl.contentHeight - fl.height)
        if (top < fl.contentY) fl.contentY = Math.max(minY, top)
        else if (bottom > fl.contentY + fl.height) fl.contentY = Math.min(maxY, bottom - fl.height)
    }

    Connections {
        target: ff.Window.window
        function onActiveFocusItemChanged() { ff.reveal(ff.Window.window.activeFocusItem) }
    }
}
