pragma Singleton
import QtQuick
import Tovimbra

// Confirmations and single-choice pickers, opened over the window of the item they are
// opened from. Every way of closing without a choice counts as "no".
QtObject {
    id: dialogs

    // The window's content item: popups are parented there, so they cover the whole window
    // and outlive the page that opened them until they close.
    function _host(item) {
        let it = item
        while (it && it.parent) it = it.parent
        return it
    }

    function _open(url, parentItem, props) {
        const comp = Qt.createComponent(url)
        if (comp.status !== Component.Ready) {
            console.warn("dialogs:", comp.errorString())
            return null
        }
        const popup = comp.createObject(_host(parentItem), props)
        popup.closed.connect(function() { popup.destroy() })
        popup.open()
        return popup
    }

    // opts: {title, text, confirmLabel, keepLabel, danger (default true)}; callback(bool),
    // true only when the confirm button closed it.
    function confirm(parentItem, opts, callback) {
        const o = opts || {}
        return _open(Qt.resolvedUrl("ConfirmDialog.qml"), parentItem, {
            title: o.title || "",
            text: o.text || "",
            confirmLabel: o.confirmLabel || I18n.t("ok"),
            keepLabel: o.keepLabel || I18n.t("keep"),
            danger: o.danger === undefined ? true : !!o.danger,
            callback: callback || null
        })
    }

    // items: [{value, label}] in order; callback(value), or callback(undefined) when closed
    // without a choice.
    function pickSheet(parentItem, title, items, current, callback) {
        return _open(Qt.resolvedUrl("SheetPicker.qml"), parentItem, {
            title: title || "",
            items: items || [],
            current: current,
            callback: callback || null
        })
    }

    // The interface-language picker. Choosing the current language or nothing changes
    // nothing; a language that cannot be loaded is reported and changes nothing.
    function pickUiLang(parentItem) {
        return pickSheet(parentItem, I18n.t("app_language"), Kit.uiLangItems(), I18n.lang, function(code) {
            if (code === undefined || code === I18n.lang) return
            Kit.applyUiLang(code)
        })
    }
}
