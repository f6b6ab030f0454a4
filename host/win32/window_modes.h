#pragma once
// The window-control steps and bring-to-front of the desktop window, in Win32. Each takes any
// window of the program (the engine's view, say) and acts on its top-level window: the view is
// only the host window's child, and moving or sizing it would leave the real window as it was.
// Sizes are client-area sizes and positions are outer-frame corners, both in logical pixels
// (the window's DPI / 96 per logical pixel).
#include <windows.h>

#include <optional>

namespace host::window {

HWND TopLevel(HWND any);

void SetMaximizable(HWND any, bool on);
void SetResizable(HWND any, bool on);
void SetMinimumSize(HWND any, SIZE size);
void SetMaximumSize(HWND any, SIZE size);
void SetSize(HWND any, SIZE size);
// A hidden title bar takes the window buttons and the frame with it; showing it again gives
// back the frame the window had.
void SetTitleBarHidden(HWND any, bool hidden);
void SetAlwaysOnTop(HWND any, bool on);
void SetFramePosition(HWND any, POINT position);
// A monitor's DPI (96 = 100 %), from the system folder's shcore.dll; 96 where it is missing.
UINT MonitorDpi(HMONITOR monitor);

// The visible work area of the display under the pointer, or of the primary display when the
// pointer is on none; logical pixels of that display.
RECT WorkArea();
// The frame around the client area (left, top, right, bottom as the gaps on each side).
RECT FrameMargins(HWND any);
// Moves the window with the mouse from a press on the content, as a press on a title bar would.
void StartDrag(HWND any);
// Restores a minimised window and makes it the foreground window.
void BringToFront(HWND any);

// Keeps the window's content out of screen captures and recordings (on) or lets it be
// captured again (off); true when the system confirms the window is in that state. Where the
// system cannot exclude a window from captures, it is shown black in them instead.
bool SetCaptureProtection(HWND any, bool on);
// The system calls behind SetCaptureProtection; replaceable so tests can act as a system that has them.
struct DisplayAffinityCalls {
    BOOL(WINAPI *set)(HWND, DWORD);
    BOOL(WINAPI *get)(HWND, DWORD *);
};
DisplayAffinityCalls &DisplayAffinity();

// The size limits that SetMinimumSize and SetMaximumSize keep, applied to the system's
// question (WM_GETMINMAXINFO of the top-level window).
void ApplySizeLimits(HWND topLevel, MINMAXINFO *info);
// Drops what the steps above keep with a window that is being destroyed.
void Forget(HWND topLevel);

}  // namespace host::window
