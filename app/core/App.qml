import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovimbra

// The interface root. Keyed by the interface language: a language change throws the whole
// interface away, navigation stack included, and builds it again from the first screen, which
// takes back the place it was at (the shell's tab and how far that tab was scrolled).
Item {
    id: app

    // Light and dark themes from the palette; the system's setting chooses, and C blends
    // the colours over 200 ms when it changes.
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.primary: C.accent
    Material.background: C.page
    Material.foreground: C.onSurface

    Component.onCompleted: {
        AppRoot.installHooks()
        // Audio an earlier run left undelivered goes out once its user is signed in.
        ChunkRescue.watch()
    }

    // The first screen's place across a rebuild: {screen, place}, taken by the new one.
    property var _kept: null
    // True from a language change until the new first screen is there; and where the
    // keyboard was, for it to come back to the same control.
    property bool _rebuilding: false
    property var _keptFocus: null
    Connections {
        target: I18n
        function onLangChanged() {
            app._kept = content.item ? content.item.keepPlace() : null
            app._keptFocus = content.item ? content.item.keepFocus() : null
            app._rebuilding = true
            content.active = false
            content.active = true
        }
    }

    // Desktop frame: behind the content, the low surface-container colour fills the window.
    Rectangle {
        anchors.fill: parent
        color: C.frame
    }

    // How far above the window's bottom edge notices sit: the current page can ask for room
    // by declaring `toastInset` (the shell's bottom bar).
    readonly property real toastInset: content.item ? content.item.toastInset : 0

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: frame
        // Under the lock nothing of the signed-in user is drawn, takes input or is read out by
        // a screen reader, also in the very first frame; what runs there keeps running.
        visible: !AppLock.locked
        enabled: !AppLock.locked
        focus: true
    }

    // The app lock: pointer activity and the window's minimising feed it; while engaged its
    // screen lies over everything, dialogs and sheets included.
    readonly property var _window: Window.window
    on_WindowChanged: AppLock.watch(_window)
    // What had the keyboard last while unlocked: it gets it back when the lock comes off.
    readonly property Item _activeFocus: Window.activeFocusItem
    property Item _focusUnlocked: null
    on_ActiveFocusChanged: if (!AppLock.locked && !lockLayer.givingBack && _activeFocus) _focusUnlocked = _activeFocus
    Loader {
        id: lockLayer
        objectName: "lockLayer"
        active: AppLock.locked
        sourceComponent: Component { LockScreen { parent: app.Overlay.overlay } }
        property Item _focusBefore: null
        // From the lock coming off until the keyboard is back: the focus keeper waits.
        property bool givingBack: false
        onActiveChanged: {
            if (active) {
                _focusBefore = app._focusUnlocked
                return
            }
            const it = _focusBefore
            _focusBefore = null
            givingBack = true
            Qt.callLater(function() {
                if (it && it.visible && it.enabled) it.forceActiveFocus()
                else content.forceActiveFocus()
                lockLayer.givingBack = false
            })
        }
    }

    Component {
        id: frame
        // The content at most 720 wide, centred, on the page background.
        Item {
            LayoutMirroring.enabled: false
            readonly property real toastInset: nav.currentItem && typeof nav.currentItem.toastInset === "number"
                                               ? nav.currentItem.toastInset : 0
            // The first screen's place, when it keeps one (it then takes `place` back).
            function keepFocus() { return keeper.keepFocus() }
            function keepPlace() {
                const first = nav.depth > 0 ? nav.get(0, StackView.DontLoad) : null
                if (!first || typeof first.keepPlace !== "function") return null
                return {screen: first.objectName, place: first.keepPlace()}
            }

            Rectangle {
                anchors.fill: nav
                color: C.page
            }

            StackView {
                id: nav
                width: Math.min(720, parent.width)
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter
                focus: true

                // Back from every pushed screen: Escape and Alt+Left, and the mouse's back
                // button. Keys reach this only when the focused item leaves them alone, and
                // dialogs and sheets take their own Escape first, since they sit outside.
                Keys.onPressed: (event) => {
                    const back = event.key === Qt.Key_Escape || event.key === Qt.Key_Back
                                 || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier))
                    if (back && nav.goBack()) event.accepted = true
                }
                function goBack() {
                    if (nav.depth <= 1) return false
                    // Pressed while a page slides in or out (the pages' own back keys are off
                    // then): it goes back once the page has settled instead of being lost.
                    if (nav.busy) {
                        nav._backAfter = true
                        return true
                    }
                    nav.pop()
                    return true
                }
                property bool _backAfter: false
                onBusyChanged: {
                    if (busy || !_backAfter) return
                    _backAfter = false
                    goBack()
                }

                function screenUrl(name) {
                    return Qt.resolvedUrl(name + ".qml")
                }
                function resetTo(name, props) {
                    nav.clear(StackView.Immediate)
                    nav.push(screenUrl(name), props || {}, StackView.Immediate)
                }

                Component.onCompleted: {
                    Navigator.attach(nav)
                    // Only the same screen takes the place back (signed out meanwhile: none).
                    const name = AppRoot.firstScreen()
                    const kept = app._kept
                    app._kept = null
                    keeper.rebuilt = app._rebuilding
                    keeper.kept = app._rebuilding ? app._keptFocus : null
                    app._rebuilding = false
                    app._keptFocus = null
                    resetTo(name, kept && kept.screen === name ? {place: kept.place} : {})
                }
                Component.onDestruction: Navigator.detach(nav)

                Connections {
                    target: Navigator
                    function onResetRequested(screen, props) { nav.resetTo(screen, props) }
                    function onPushRequested(screen, props) { nav.push(nav.screenUrl(screen), props) }
                    function onPopToFirstRequested() { if (nav.depth > 1) nav.pop(null) }
                }
            }

            // The keyboard never ends up nowhere: after a dialog, a page opened or left.
            FocusKeeper {
                id: keeper
                stack: nav
                overlay: app.Overlay.overlay
                paused: AppLock.locked || lockLayer.givingBack
            }
        }
    }

    // The keyboard's mark on controls that draw none of their own, in pages and popups alike.
    FocusRing {}

    // Notices over everything, dialogs included; they survive page changes and rebuilds.
    // The page on top may keep a strip at the bottom clear of them (`toastInset`).
    ToastView {
        parent: app.Overlay.overlay
        bottomInset: app.toastInset
    }
    KeptAudioNotice {
        parent: app.Overlay.overlay
        // Nothing of the signed-in user shows under the lock.
        visible: ChunkRescue.keptText !== "" && !AppLock.locked
    }
}
