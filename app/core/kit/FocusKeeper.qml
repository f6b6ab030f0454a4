pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tovimbra

// Keeps the keyboard somewhere useful on the page stack. It remembers, for each page, the
// control that last had the keyboard there (and the list row it sat in); when the keyboard
// ends up nowhere (its control went away or was hidden, a page was left, a page opened),
// it goes back to that control, else to the row that took the gone row's place, else to
// the page's first control, else to the stack, so that Tab walks on from there and Escape
// still goes back. A control that still has the keyboard is never moved off, wherever it
// lies. One of these lives in the root.
Item {
    id: keeper
    // The root StackView.
    required property Item stack
    // The layer popups live in: what has the keyboard there is the popup's business.
    required property Item overlay
    // While true (the lock screen is up, or the keyboard is being given back after it) nothing
    // is moved.
    property bool paused: false
    // The first page of an interface built again (a language change) keeps its scroll place:
    // it gets the keyboard back on the control that had it before (`kept`, from keepFocus()
    // of the old interface) once that shows on the screen; until then the page holds it, as
    // taking it to the first control would scroll there. Set before that page is pushed; it
    // counts until another page shows.
    property bool rebuilt: false
    property var kept: null
    property Item _spared: null
    // The built-again control may come later than the page (its tab loads, its list fills).
    Timer {
        id: regainLater
        interval: 100
        repeat: true
        property int tries: 0
        onTriggered: {
            if (!keeper._spared || !keeper.kept || ++tries > 30) {
                stop()
                return
            }
            keeper.check()
        }
    }

    // Where the keyboard is on the shown page, to be found again in a rebuilt one: the page's
    // name and the object names from it down to the control, which must have one; or null.
    function keepFocus() {
        const page = stack ? stack.currentItem : null
        const place = page ? placeOf(page) : null
        const item = place && usable(place.item) && within(place.item, page) ? place.item : null
        if (!item || !item.objectName || !page.objectName) return null
        const names = []
        for (let p = item; p && p !== page; p = p.parent)
            if (p.objectName) names.unshift(p.objectName)
        return {page: page.objectName, names: names,
                reason: typeof item.focusReason === "number" ? item.focusReason : Qt.OtherFocusReason}
    }
    // The item under `root` named like the last of `names`, the others naming its ancestors.
    function findNamed(root, names) {
        const last = names[names.length - 1]
        const walk = function(item) {
            const kids = item.children
            for (let k = 0; k < kids.length; ++k) {
                const child = kids[k]
                if (child.objectName === last) {
                    let i = names.length - 2
                    for (let p = child.parent; p && p !== root && i >= 0; p = p.parent)
                        if (p.objectName === names[i]) --i
                    if (i < 0) return child
                }
                const found = walk(child)
                if (found) return found
            }
            return null
        }
        return walk(root)
    }
    // Wholly on the screen: inside the window and every clipping item around it.
    function shown(item) {
        const win = keeper.Window.window
        if (!win) return false
        const r = item.mapToItem(null, 0, 0, item.width, item.height)
        if (r.x < 0 || r.y < 0 || r.x + r.width > win.width || r.y + r.height > win.height) return false
        for (let p = item.parent; p; p = p.parent) {
            if (!p.clip) continue
            const c = p.mapToItem(null, 0, 0, p.width, p.height)
            if (r.x < c.x || r.y < c.y || r.x + r.width > c.x + c.width || r.y + r.height > c.y + c.height) return false
        }
        return true
    }
    // The kept control of the rebuilt page takes the keyboard back; true when it did or never will.
    function regain(page) {
        const want = kept
        if (!want || want.page !== page.objectName) {
            kept = null
            return true
        }
        // The user moved the keyboard meanwhile: theirs counts.
        const now = keeper.focused
        const moves = [Qt.TabFocusReason, Qt.BacktabFocusReason, Qt.MouseFocusReason, Qt.ShortcutFocusReason]
        if (now && now !== page && within(now, page) && usable(now) && moves.indexOf(now.focusReason) >= 0) {
            kept = null
            return true
        }
        const item = findNamed(page, want.names)
        if (!item || !usable(item) || !shown(item)) return false
        kept = null
        item.forceActiveFocus(want.reason)
        return true
    }

    readonly property Item focused: Window.activeFocusItem
    // [{page, item, list, index}]: the last place of the keyboard on each page.
    property var _places: []

    // The page where nothing could take the keyboard: not tried again until it moved.
    property Item _stuck: null

    // The last control in a list row that had the keyboard: {item, list, index}; and a move of
    // the keyboard from there to another row of that list, which check() undoes when the old
    // row went away meanwhile (a reload hands the keyboard to a list's first row by itself).
    property var _lastRow: null
    property var _gone: null

    onFocusedChanged: {
        const row = focused ? rowOf(focused) : null
        if (row) {
            if (_lastRow && _lastRow.list === row.list && _lastRow.index !== row.index)
                _gone = {item: _lastRow.item, list: row.list, index: _lastRow.index}
            _lastRow = {item: focused, list: row.list, index: row.index}
        }
        note(focused)
        if (_stuck && !lost(focused)) _stuck = null
        Qt.callLater(keeper.check)
    }
    Connections {
        target: keeper.stack
        ignoreUnknownSignals: true
        function onBusyChanged() { Qt.callLater(keeper.check) }
        function onCurrentItemChanged() {
            const page = keeper.stack.currentItem
            if (keeper.rebuilt && page) {
                keeper.rebuilt = false
                keeper._spared = page
            } else if (page !== keeper._spared) {
                keeper._spared = null
                keeper.kept = null
            }
            Qt.callLater(keeper.check)
        }
    }
    // A control that is hidden or turned off keeps the keyboard but takes no keys.
    readonly property bool _focusedUsable: focused !== null && focused.visible && focused.enabled
    on_FocusedUsableChanged: if (!_focusedUsable) Qt.callLater(check)
    onPausedChanged: if (!paused) Qt.callLater(check)

    function within(item, root) {
        for (let p = item; p; p = p.parent)
            if (p === root) return true
        return false
    }
    function usable(item) {
        if (!item || !item.visible || !item.enabled) return false
        // Hidden with an ancestor: `visible` is false then too, but a turned-off ancestor shows
        // only as `enabled`, which Qt Quick already propagates.
        return item.Window.window === keeper.Window.window
    }
    // The row of a list view the item lies in: {list, index}, or null.
    function rowOf(item) {
        for (let p = item; p && p.parent; p = p.parent) {
            const view = p.parent.parent
            if (view && p.parent === view.contentItem && typeof view.positionViewAtIndex === "function"
                    && typeof view.indexAt === "function") {
                const i = view.indexAt(p.x + p.width / 2, p.y + p.height / 2)
                return i >= 0 ? {list: view, index: i} : null
            }
        }
        return null
    }
    function placeOf(page) {
        for (let i = 0; i < _places.length; ++i)
            if (_places[i].page === page) return _places[i]
        return null
    }
    function note(item) {
        const page = stack ? stack.currentItem : null
        if (!page || !item || item === page || !within(item, page) || !usable(item)) return
        // Pages that are gone leave their places behind.
        const kept = _places.filter(function(p) { return p.page && p.page !== page })
        const row = rowOf(item)
        kept.push({page: page, item: item, list: row ? row.list : null, index: row ? row.index : -1})
        _places = kept
    }
    // Nowhere: no item, the window's item or one that holds the stack, the stack or the page
    // itself, something hidden or off, or an item of a page below the shown one.
    function lost(item) {
        const page = stack ? stack.currentItem : null
        if (!page) return false
        if (!item || item === page || within(stack, item)) return true
        if (within(item, overlay)) return false
        if (!usable(item)) return true
        if (within(item, page)) return false
        for (let i = 0; i < stack.depth; ++i) {
            const below = stack.get(i, StackView.DontLoad)
            if (below && below !== page && within(item, below)) return true
        }
        return false
    }
    // The first control of `root` in Tab order, or null.
    function firstIn(root) {
        if (!root) return null
        if (root.activeFocusOnTab && usable(root)) return root
        const next = root.nextItemInFocusChain(true)
        return next && within(next, root) && usable(next) ? next : null
    }
    // The row at `index` of `list` (or its last) takes the keyboard; false when none can.
    function toRow(list, index) {
        if (!usable(list) || list.count <= 0) return false
        const i = Math.min(index, list.count - 1)
        list.currentIndex = i
        list.positionViewAtIndex(i, ListView.Contain)
        const target = firstIn(list.itemAtIndex(i))
        if (!target) return false
        target.forceActiveFocus(Qt.OtherFocusReason)
        return true
    }
    function check() {
        if (paused || !stack || stack.busy) return
        const gone = _gone
        _gone = null
        if (gone && !usable(gone.item) && keeper.focused && within(keeper.focused, gone.list.contentItem)) {
            const row = rowOf(keeper.focused)
            if (row && row.list === gone.list && row.index !== gone.index && toRow(gone.list, gone.index)) return
        }
        const page = stack.currentItem
        // A rebuilt page's own first focus is not the user's: the kept control takes it back.
        if (page && page === _spared && kept && !regain(page) && !regainLater.running) {
            regainLater.tries = 0
            regainLater.start()
        }
        if (!page || page === _stuck || !lost(keeper.focused)) return
        const place = placeOf(page)
        if (place && usable(place.item) && within(place.item, page)) {
            place.item.forceActiveFocus(Qt.OtherFocusReason)
            return
        }
        // A rebuilt page only gets back the control it had; the page itself holds the keyboard
        // otherwise, and Tab starts from its top.
        if (page === _spared) return
        // The row went away: the one that took its place, or the last one.
        if (place && place.list && toRow(place.list, place.index)) return
        const first = firstIn(page)
        if (first) first.forceActiveFocus(Qt.OtherFocusReason)
        else stack.forceActiveFocus(Qt.OtherFocusReason)
        if (lost(keeper.focused)) _stuck = page
    }
}
