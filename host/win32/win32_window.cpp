/*
 * Creates and runs the host's top-level window. Create asks WindowClassRegistry for the class,
 * which registers it on first use, and passes `this` to CreateWindowExW. WindowProcedure binds the
 * handle to its object at WM_NCCREATE through GWLP_USERDATA and sends every later message to the
 * virtual HandleMessage. Destroy unregisters the class once g_live_windows, the count of live
 * objects, is zero. The title-bar theme and the frame scaling go through replaceable static
 * function pointers, so every window uses whichever function is set at the time.
 */
#include "win32_window.h"

#include "embedding.h"
#include "resource.h"
#include "utils.h"
#include "window_modes.h"

// Not in every SDK's headers yet.
#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace host {
namespace {

// Counts Win32Window objects, not open windows. The destructor lowers it before its own Destroy,
// so the last object to go unregisters the class.
int g_live_windows = 0;

// The window class is registered on first use and unregistered when the last window object
// goes away.
class WindowClassRegistry {
public:
    static WindowClassRegistry &Instance() {
        static WindowClassRegistry registry;
        return registry;
    }
    // While registration fails, registered_ stays false and the next call tries again. The name is
    // returned either way, so CreateWindowExW itself fails on an unregistered class.
    const wchar_t *Get() {
        if (!registered_) {
            WNDCLASSW wc{};
            wc.style = CS_HREDRAW | CS_VREDRAW;
            wc.lpfnWndProc = Win32Window::WindowProcedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = Win32Window::kClassName;
            registered_ = RegisterClassW(&wc) != 0;
        }
        return Win32Window::kClassName;
    }
    // Clearing the flag lets a later Get register the class again after the last window object is
    // gone.
    void Unregister() {
        UnregisterClassW(Win32Window::kClassName, nullptr);
        registered_ = false;
    }

private:
    bool registered_ = false;
};

// The function is looked up by name on each call, so a system without it simply skips the step.
// FreeLibrary only drops the reference taken here.
void EnableNonClientDpiScaling(HWND window) {
    HMODULE user32 = SystemLibrary(L"User32.dll");
    if (!user32) return;
    using EnableFn = BOOL(WINAPI *)(HWND);
    if (auto enable = reinterpret_cast<EnableFn>(reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

// dwmapi.dll is loaded from the system folder when first needed, not imported: an imported
// DLL is looked up beside the program first, where any file of that name would be taken.
HRESULT WINAPI SystemDwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    using SetterFn = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
    // Resolved once, on first use; null when the DLL or its export is missing, and then every call
    // answers E_NOTIMPL.
    static const auto setter = [] {
        HMODULE dwm = SystemLibrary(L"dwmapi.dll");  // kept for the life of the process
        return dwm ? reinterpret_cast<SetterFn>(reinterpret_cast<void *>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    }();
    return setter ? setter(window, attribute, value, size) : E_NOTIMPL;
}

// Truncates: 101 logical at scale 1.25 gives 126.25, so 126.
int Scale(int logical, double scale) { return static_cast<int>(logical * scale); }

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

}  // namespace

const wchar_t *const Win32Window::kClassName = L"HOST_RUNNER_WIN32_WINDOW";

Win32Window::Win32Window(Embedding &embedding) : embedding_(embedding) { ++g_live_windows; }

Win32Window::~Win32Window() {
    --g_live_windows;
    Destroy();
}

// At 144 DPI the scale is 1.5, so origin (100, 100) and size 800×600 become (150, 150) and
// 1200×900 physical pixels.
bool Win32Window::Create(const std::wstring &title, Point origin, Size size) {
    Destroy();
    const wchar_t *windowClass = WindowClassRegistry::Instance().Get();

    const POINT target{origin.x, origin.y};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scale = embedding_.MonitorDpi(monitor) / 96.0;

    HWND window = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                  Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    ApplySystemTheme(window);
    return OnCreated();
}

// Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and get only
// default handling. WM_NCCREATE still falls through to DefWindowProcW, whose answer lets the
// creation go on.
LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // The system honours this only while WM_NCCREATE is handled, so it cannot move to Create.
        EnableNonClientScaling()(window);
        self->window_handle_ = window;
    } else if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    // Clearing the handle first makes the nested Destroy skip DestroyWindow on a window that is
    // already going.
    case WM_DESTROY:
        window::Forget(window);
        window_handle_ = nullptr;
        Destroy();
        if (quit_on_close_) PostQuitMessage(0);
        return 0;
    // lparam holds the rectangle the system suggests for the new DPI, so the window keeps its
    // logical size as it moves between monitors.
    case WM_DPICHANGED: {
        const RECT *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        if (child_content_) {
            RECT client;
            GetClientRect(window, &client);
            MoveWindow(child_content_, client.left, client.top, client.right - client.left,
                       client.bottom - client.top, TRUE);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (child_content_) SetFocus(child_content_);
        return 0;
    case WM_GETMINMAXINFO:
        window::ApplySizeLimits(window, reinterpret_cast<MINMAXINFO *>(lparam));
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    }
    // The window's own handle, not the member: messages after WM_DESTROY (WM_NCDESTROY) still
    // need their default processing.
    return DefWindowProcW(window, message, wparam, lparam);
}

// The member is cleared before DestroyWindow because that call sends WM_DESTROY at once, and its
// handler calls Destroy again.
void Win32Window::Destroy() {
    OnDestroying();
    if (window_handle_) {
        HWND window = window_handle_;
        window_handle_ = nullptr;
        DestroyWindow(window);
    }
    if (g_live_windows == 0) WindowClassRegistry::Instance().Unregister();
}

// Needs the window created first, as it reads window_handle_. child_content_ is set before the
// reparenting, so any WM_SIZE that follows already resizes the new child.
void Win32Window::AttachChildView(HWND content) {
    child_content_ = content;
    RECT client;
    GetClientRect(window_handle_, &client);
    SetParent(content, window_handle_);
    MoveWindow(content, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    SetFocus(content);
}

void Win32Window::Show() { ShowWindow(window_handle_, SW_SHOWNORMAL); }

// A value of 1 gives false, 0 gives true; a missing key or value gives none.
std::optional<bool> Win32Window::SystemPrefersDark() {
    DWORD light = 0;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return light == 0;
}

// A reference to a function-local static, so assigning through it replaces the call for every
// later window.
Win32Window::DwmAttributeSetter &Win32Window::SetDwmAttribute() {
    static DwmAttributeSetter setter = SystemDwmSetWindowAttribute;
    return setter;
}

Win32Window::NonClientScaler &Win32Window::EnableNonClientScaling() {
    static NonClientScaler scaler = EnableNonClientDpiScaling;
    return scaler;
}

void Win32Window::ApplySystemTheme(HWND window) {
    const std::optional<bool> dark = SystemPrefersDark();
    if (!dark) return;
    const BOOL value = *dark ? TRUE : FALSE;
    SetDwmAttribute()(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &value, sizeof(value));
}

}  // namespace host
