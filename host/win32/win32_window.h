#pragma once
// A small DPI-aware top-level window: registers its window class once, creates the window
// scaled to its monitor's DPI, follows the system's light/dark title-bar setting, hosts one
// child window filling its client area and can end the message loop when it is destroyed.
#include <windows.h>

#include <optional>
#include <string>

namespace host {

class Embedding;

class Win32Window {
public:
    struct Point {
        int x, y;
    };
    struct Size {
        int width, height;
    };

    explicit Win32Window(Embedding &embedding);
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Origin and size in logical pixels. True when the window exists and OnCreated accepted it;
    // the window stays hidden until Show().
    bool Create(const std::wstring &title, Point origin, Size size);
    void Destroy();  // the object stays usable
    void AttachChildView(HWND content);
    void Show();
    void SetExitOnClose(bool flag) { quit_on_close_ = flag; }
    HWND GetHandle() const { return window_handle_; }
    HWND ChildContent() const { return child_content_; }

    // Sets the dark title bar when the user's app theme is dark; leaves it when the setting
    // cannot be read.
    static void ApplySystemTheme(HWND window);
    // The user's setting: true for dark (AppsUseLightTheme 0), none when it cannot be read.
    static std::optional<bool> SystemPrefersDark();

    // Sets a DWM attribute of a window; replaceable so tests can watch what the title bar is
    // told (the attribute cannot be read back on every system).
    using DwmAttributeSetter = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);
    static DwmAttributeSetter &SetDwmAttribute();
    // Turns on the system's scaling of the title bar and frame for a new window (where the
    // system has it); replaceable so tests can see it asked for every window.
    using NonClientScaler = void (*)(HWND);
    static NonClientScaler &EnableNonClientScaling();

    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static const wchar_t *const kClassName;

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreated() { return true; }
    virtual void OnDestroying() {}

    Embedding &embedding_;

private:
    bool quit_on_close_ = false;
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
};

}  // namespace host
