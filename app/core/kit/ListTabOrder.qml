pragma ComponentBehavior: Bound
import QtQuick
import Tovimbra

// Tab in a ListView in reading order: the header's controls, the rows, then the footer's.
// Qt Quick walks Tab through the children of the list's content in the order they were made,
// and the view makes its rows before its header and rows scrolled into view after its footer.
// Put inside the view; with one Tab stop per list (its current row) the rows' own order
// does not matter.
Item {
    id: order
    required property Flickable view

    function apply() {
        const content = view ? view.contentItem : null
        if (!content) return
        const kids = content.children
        if (kids.length < 2) return
        const head = view.headerItem || null
        const foot = view.footerItem || null
        if (head && kids[0] !== head) Kit.stackBefore(head, kids[0])
        const now = content.children
        const last = now[now.length - 1]
        if (foot && last !== foot) Kit.stackAfter(foot, last)
    }
    Connections {
        target: order.view ? order.view.contentItem : null
        function onChildrenChanged() { Qt.callLater(order.apply) }
    }
    Connections {
        target: order.view
        ignoreUnknownSignals: true
        function onHeaderItemChanged() { Qt.callLater(order.apply) }
        function onFooterItemChanged() { Qt.callLater(order.apply) }
    }
    Component.onCompleted: Qt.callLater(apply)
}
