pragma Singleton
import QtQuick
import QtQuick.Controls.Material
import Tovimbra

// The palette: every colour role has a light and a dark value; the system's setting picks
// one. Changes of the setting blend over 200 ms.
QtObject {
    id: c

    readonly property bool dark: Theme.dark
    // 0 = light, 1 = dark; animated between, so every colour below blends (but not on the
    // system's first answer, which is how the window starts).
    property real t: Theme.dark ? 1 : 0
    Behavior on t {
        enabled: Theme.blends
        NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
    }

    // "#rrggbb" pairs blended by t.
    function mix(light, dark) {
        if (t <= 0) return light
        if (t >= 1) return dark
        const a = parseInt(light.slice(1), 16), b = parseInt(dark.slice(1), 16)
        function ch(v, s) { return ((v >> s) & 255) / 255 }
        return Qt.rgba(ch(a, 16) + (ch(b, 16) - ch(a, 16)) * t, ch(a, 8) + (ch(b, 8) - ch(a, 8)) * t,
                       ch(a, 0) + (ch(b, 0) - ch(a, 0)) * t, 1)
    }

    // The brightness at a place in the interface: that of the nearest theme above it (a subtree
    // may set its own `Material.theme`), else the system's.
    function darkAt(place) {
        if (!place || place.Material === undefined) return dark
        const theme = place.Material.theme
        if (theme === Material.Dark) return true
        if (theme === Material.Light) return false
        return dark
    }
    // The palette for a place: this one where the place has the system's brightness (so it
    // blends when the setting changes), else the fixed colours of the other brightness.
    function of(place) {
        const d = darkAt(place)
        if (d === dark) return c
        return d ? _darkSet : _lightSet
    }
    readonly property var _pairs: ({
        surface: ["#ffffff", "#161e1b"], accent: ["#0e6b5c", "#4fc2a9"], accentSoft: ["#dcefe9", "#16332c"],
        live: ["#c8412f", "#f07a66"], liveSoft: ["#fbe3df", "#3a1d18"], warn: ["#a86a00", "#e3a93c"],
        warnSoft: ["#fbefd6", "#3a2c10"], info: ["#2f56b5", "#8aa9f5"], infoSoft: ["#e2e9fb", "#1c2744"],
        muted: ["#5d6b66", "#95a39e"], line: ["#d9dfdc", "#2a3632"], sunk: ["#eaeeec", "#1d2723"],
        purple: ["#6a3fc2", "#b69af0"], purpleSoft: ["#ece5fa", "#2a2142"], page: ["#f3f5f4", "#0f1513"],
        onSurface: ["#16211d", "#e5ece9"], onAccent: ["#ffffff", "#0b1512"]
    })
    function _set(i) {
        const out = {dark: i === 1}
        for (const k in _pairs) out[k] = _pairs[k][i]
        return out
    }
    readonly property var _lightSet: _set(0)
    readonly property var _darkSet: _set(1)

    function pair(name) { return mix(_pairs[name][0], _pairs[name][1]) }

    // Roles by name, for components that take a role ("accent", "live", ...).
    function role(name) { return c[name] }
    function soft(name) { return name === "muted" ? c.sunk : c[name + "Soft"] }

    readonly property color surface: pair("surface")
    readonly property color accent: pair("accent")
    readonly property color accentSoft: pair("accentSoft")
    readonly property color live: pair("live")
    readonly property color liveSoft: pair("liveSoft")
    readonly property color warn: pair("warn")
    readonly property color warnSoft: pair("warnSoft")
    readonly property color info: pair("info")
    readonly property color infoSoft: pair("infoSoft")
    readonly property color muted: pair("muted")
    readonly property color line: pair("line")
    readonly property color sunk: pair("sunk")
    readonly property color purple: pair("purple")
    readonly property color purpleSoft: pair("purpleSoft")

    // Page (and app bar) background, text on surfaces, text on the accent colour.
    readonly property color page: pair("page")
    // QML reads "on" + capital as a signal handler in a declaration, so these two are
    // declared plain and bound by name.
    property color onSurface
    property color onAccent
    property Binding _onSurface: Binding { target: c; property: "onSurface"; value: c.pair("onSurface") }
    property Binding _onAccent: Binding { target: c; property: "onAccent"; value: c.pair("onAccent") }
    // Behind the centred content on wide windows: the low surface-container tone of the
    // accent's neutral palette.
    readonly property color frame: mix("#e9eeec", "#0b100e")
    // Default notice background (inverse surface) and its text.
    readonly property color toast: mix("#2a3430", "#dfe7e3")
    readonly property color toastText: mix("#f3f5f4", "#16211d")
    // Shadow and scrim.
    readonly property color scrim: Qt.rgba(0, 0, 0, dark ? 0.5 : 0.32)
}
