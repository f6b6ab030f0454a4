pragma Singleton
import QtQuick
import Tovimbra

// The palette: every colour role has a light and a dark value; the system's setting picks
// one. Changes of the setting blend over 200 ms.
QtObject {
    id: c

    readonly property bool dark: Theme.dark
    // 0 = light, 1 = dark; animated between, so every colour below blends.
    property real t: Theme.dark ? 1 : 0
    Behavior on t {
        enabled: Theme.animated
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

    // Roles by name, for components that take a role ("accent", "live", ...).
    function role(name) { return c[name] }
    function soft(name) { return name === "muted" ? c.sunk : c[name + "Soft"] }

    readonly property color surface: mix("#ffffff", "#161e1b")
    readonly property color accent: mix("#0e6b5c", "#4fc2a9")
    readonly property color accentSoft: mix("#dcefe9", "#16332c")
    readonly property color live: mix("#c8412f", "#f07a66")
    readonly property color liveSoft: mix("#fbe3df", "#3a1d18")
    readonly property color warn: mix("#a86a00", "#e3a93c")
    readonly property color warnSoft: mix("#fbefd6", "#3a2c10")
    readonly property color info: mix("#2f56b5", "#8aa9f5")
    readonly property color infoSoft: mix("#e2e9fb", "#1c2744")
    readonly property color muted: mix("#5d6b66", "#95a39e")
    readonly property color line: mix("#d9dfdc", "#2a3632")
    readonly property color sunk: mix("#eaeeec", "#1d2723")
    readonly property color purple: mix("#6a3fc2", "#b69af0")
    readonly property color purpleSoft: mix("#ece5fa", "#2a2142")

    // Page (and app bar) background, text on surfaces, text on the accent colour.
    readonly property color page: mix("#f3f5f4", "#0f1513")
    // QML reads "on" + capital as a signal handler in a declaration, so these two are
    // declared plain and bound by name.
    property color onSurface
    property color onAccent
    property Binding _onSurface: Binding { target: c; property: "onSurface"; value: c.mix("#16211d", "#e5ece9") }
    property Binding _onAccent: Binding { target: c; property: "onAccent"; value: c.mix("#ffffff", "#0b1512") }
    // Behind the centred content on wide windows: the low surface-container tone of the
    // accent's neutral palette.
    readonly property color frame: mix("#e9eeec", "#0b100e")
    // Default notice background (inverse surface) and its text.
    readonly property color toast: mix("#2a3430", "#dfe7e3")
    readonly property color toastText: mix("#f3f5f4", "#16211d")
    // Shadow and scrim.
    readonly property color scrim: Qt.rgba(0, 0, 0, dark ? 0.5 : 0.32)
}
