/*
 * Window-control steps that accept any handle and always act on its root window. Sizes and
 * positions arrive in logical pixels and are converted with the window's current DPI. Size limits
 * and the style held by a hidden title bar are stored as properties on the window itself:
 * ApplySizeLimits reads them for WM_GETMINMAXINFO, and Forget removes them when the window is
 * destroyed. SetStyleBits makes each style change while keeping the client area's size, and the
 * display-affinity calls can be replaced.
 */
#include "window_modes.h"

#include <cmath>

#include "utils.h"

namespace host::window {
namespace {

// The limits live with the window itself, so every caller that holds a handle sees them.
constexpr wchar_t kMinimum[] = L"TovimbraMinimumSize";
constexpr wchar_t kMaximum[] = L"TovimbraMaximumSize";
constexpr wchar_t kTitledStyle[] = L"TovimbraTitledStyle";

// The width goes in the high 32 bits and the height in the low ones: 800×600 becomes
// 0x0000032000000258. A 0×0 size packs to a null handle, which Unpack reads as no limit.
HANDLE Pack(SIZE size) {
    return reinterpret_cast<HANDLE>((static_cast<UINT_PTR>(static_cast<UINT>(size.cx)) << 32) |
                                    static_cast<UINT>(size.cy));
}
std::optional<SIZE> Unpack(HANDLE value) {
    if (!value) return std::nullopt;
    const auto bits = reinterpret_cast<UINT_PTR>(value);
    return SIZE{static_cast<LONG>(bits >> 32), static_cast<LONG>(bits & 0xFFFFFFFFu)};
}

// GetDpiForWindow answers 0 for a handle it cannot use; 96 then stands for 100 %.
UINT WindowDpi(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    return dpi ? dpi : 96;
}

// Rounds to the nearest pixel: 101 logical at 120 DPI is 126.25, so 126; 1500 physical at 144 DPI
// is 1000 logical.
LONG ToPhysical(LONG logical, UINT dpi) { return static_cast<LONG>(std::lround(logical * (dpi / 96.0))); }
LONG ToLogical(LONG physical, UINT dpi) { return static_cast<LONG>(std::lround(physical * (96.0 / dpi))); }

// The outer size of a window whose client area has this logical size.
SIZE OuterSize(HWND window, SIZE client) {
    // The frame is added for the window's present style without a menu. At 144 DPI an 800×600
    // client becomes 1200×900 physical, plus the frame.
    const UINT dpi = WindowDpi(window);
    RECT r{0, 0, ToPhysical(client.cx, dpi), ToPhysical(client.cy, dpi)};
    AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Changes the frame and keeps the client area's size, as every step takes sizes as client
// sizes: a frame that grows or shrinks (a title bar, a resizing border) changes the outer size.
void SetStyleBits(HWND window, LONG_PTR bits, bool on) {
    // An unchanged style returns early, so the window is not resized or redrawn.
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR changed = on ? (style | bits) : (style & ~bits);
    if (changed == style) return;
    RECT client{};
    // The client rectangle is read before the style changes, so the outer size is built from the
    // old client size and the new frame.
    GetClientRect(window, &client);
    SetWindowLongPtrW(window, GWL_STYLE, changed);
    const UINT dpi = WindowDpi(window);
    RECT outer = client;
    AdjustWindowRectExForDpi(&outer, static_cast<DWORD>(changed), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

constexpr LONG_PTR kTitleBar = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

}  // namespace

// Resolved once, on first use. A zero x is treated as a failure, like a failed call, so callers
// never divide by zero.
UINT MonitorDpi(HMONITOR monitor) {
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    static const auto getDpi = [] {
        HMODULE shcore = SystemLibrary(L"shcore.dll");  // kept for the life of the process
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 96, y = 96;
    if (getDpi && SUCCEEDED(getDpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x) return x;
    return 96;
}

HWND TopLevel(HWND any) {
    // GetAncestor answers null for a handle it cannot use, and the handle itself is returned then.
    HWND root = GetAncestor(any, GA_ROOT);
    return root ? root : any;
}

void SetMaximizable(HWND any, bool on) { SetStyleBits(TopLevel(any), WS_MAXIMIZEBOX, on); }

void SetResizable(HWND any, bool on) { SetStyleBits(TopLevel(any), WS_THICKFRAME, on); }

void SetMinimumSize(HWND any, SIZE size) { SetPropW(TopLevel(any), kMinimum, Pack(size)); }

void SetMaximumSize(HWND any, SIZE size) { SetPropW(TopLevel(any), kMaximum, Pack(size)); }

void SetSize(HWND any, SIZE size) {
    HWND window = TopLevel(any);
    const SIZE outer = OuterSize(window, size);
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetTitleBarHidden(HWND any, bool hidden) {
    HWND window = TopLevel(any);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if (hidden) {
        // Hiding is skipped when the caption is already off, so a second hide cannot overwrite the
        // saved bits with none. The saved value is never zero, because WS_CAPTION was set.
        if (!(style & WS_CAPTION)) return;
        SetPropW(window, kTitledStyle, reinterpret_cast<HANDLE>(style & kTitleBar));
        SetStyleBits(window, kTitleBar, false);
        SetStyleBits(window, WS_POPUP, true);
    } else {
        if (style & WS_CAPTION) return;
        // The property is removed as it is read, so the next hide saves afresh. When nothing was
        // saved, the window gets a caption, system menu and minimise box, but no resizing border
        // and no maximise box.
        const auto titled = reinterpret_cast<LONG_PTR>(RemovePropW(window, kTitledStyle));
        SetStyleBits(window, WS_POPUP, false);
        SetStyleBits(window, titled ? titled : (kTitleBar & ~(WS_THICKFRAME | WS_MAXIMIZEBOX)), true);
    }
}

void SetAlwaysOnTop(HWND any, bool on) {
    SetWindowPos(TopLevel(any), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void SetFramePosition(HWND any, POINT position) {
    HWND window = TopLevel(any);
    const UINT dpi = WindowDpi(window);
    // The outer frame's corner in physical pixels, at the window's own DPI.
    SetWindowPos(window, nullptr, ToPhysical(position.x, dpi), ToPhysical(position.y, dpi), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT WorkArea() {
    POINT cursor{};
    HMONITOR monitor = GetCursorPos(&cursor) ? MonitorFromPoint(cursor, MONITOR_DEFAULTTONULL) : nullptr;
    // A failed cursor read, or a cursor on no display, falls back to the primary display.
    if (!monitor) monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // An all-zero rectangle when the display cannot be described.
    if (!GetMonitorInfoW(monitor, &info)) return RECT{0, 0, 0, 0};
    const UINT dpi = MonitorDpi(monitor);
    const RECT &r = info.rcWork;
    // A work area of 1920×1040 at 144 DPI becomes 1280×693, since 1040 / 1.5 = 693.3.
    return RECT{ToLogical(r.left, dpi), ToLogical(r.top, dpi), ToLogical(r.right, dpi), ToLogical(r.bottom, dpi)};
}

RECT FrameMargins(HWND any) {
    HWND window = TopLevel(any);
    const UINT dpi = WindowDpi(window);
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // The client corners move into screen coordinates, like the window rectangle, so the
    // differences are the frame widths: an 8-pixel gap at 120 DPI gives 6.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&client), 2);
    return RECT{ToLogical(client.left - outer.left, dpi), ToLogical(client.top - outer.top, dpi),
                ToLogical(outer.right - client.right, dpi), ToLogical(outer.bottom - client.bottom, dpi)};
}

void StartDrag(HWND any) {
    HWND window = TopLevel(any);
    // The view holds the mouse since the press; the system's move loop takes it from here.
    ReleaseCapture();
    SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void BringToFront(HWND any) {
    HWND window = TopLevel(any);
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    BringWindowToTop(window);
    // Refused while another program has the foreground; the taskbar entry flashes then.
    if (!SetForegroundWindow(window)) {
        // FLASHW_TIMERNOFG keeps the taskbar entry flashing until the window reaches the
        // foreground.
        FLASHWINFO flash{sizeof(flash), window, FLASHW_TRAY | FLASHW_TIMERNOFG, 0, 0};
        FlashWindowEx(&flash);
    }
}

DisplayAffinityCalls &DisplayAffinity() {
    // The real system calls until something assigns through the returned reference.
    static DisplayAffinityCalls calls{SetWindowDisplayAffinity, GetWindowDisplayAffinity};
    return calls;
}

bool SetCaptureProtection(HWND any, bool on) {
    HWND window = TopLevel(any);
    auto &calls = DisplayAffinity();
    // Asked and then read back: the call can succeed without the system holding it.
    const auto holds = [&](DWORD affinity) {
        // Starts at all bits set, so a failed read never matches the affinity asked for.
        DWORD now = ~DWORD(0);
        return calls.set(window, affinity) && calls.get(window, &now) && now == affinity;
    };
    // A display-blackout fallback that holds also counts as true when on is asked.
    if (!on) return holds(WDA_NONE);
    // Windows before 10 2004 cannot leave a window out of captures, only black it out.
    return holds(WDA_EXCLUDEFROMCAPTURE) || holds(WDA_MONITOR);
}

void ApplySizeLimits(HWND topLevel, MINMAXINFO *info) {
    // Limits are kept as logical client sizes and turned into outer sizes on every query, so they
    // follow changes of DPI and frame. Only the fields with a stored limit are touched.
    if (const auto minimum = Unpack(GetPropW(topLevel, kMinimum))) {
        const SIZE outer = OuterSize(topLevel, *minimum);
        info->ptMinTrackSize = POINT{outer.cx, outer.cy};
    }
    if (const auto maximum = Unpack(GetPropW(topLevel, kMaximum))) {
        const SIZE outer = OuterSize(topLevel, *maximum);
        info->ptMaxTrackSize = POINT{outer.cx, outer.cy};
    }
}

// Called from the host window's WM_DESTROY handler, so each property is removed while the window
// still exists.
void Forget(HWND topLevel) {
    RemovePropW(topLevel, kMinimum);
    RemovePropW(topLevel, kMaximum);
    RemovePropW(topLevel, kTitledStyle);
}

}  // namespace host::window
