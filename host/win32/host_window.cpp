/*
 * Fills the host window with the embedding's view. Creation sizes a view controller to the client
 * area, registers the native extensions, docks the view as a child and forces a redraw, whose
 * first frame shows the window through ShowOnce. Top-level messages reach the controller first,
 * and the controller is released while the window is destroyed.
 */
#include "host_window.h"

#include <cstdio>

namespace host {

HostWindow::HostWindow(Embedding &embedding, ProjectPaths project)
    : Win32Window(embedding), project_(std::move(project)) {}

HostWindow::~HostWindow() { controller_.reset(); }

bool HostWindow::OnCreated() {
    if (!Win32Window::OnCreated()) return false;
    RECT frame;
    GetClientRect(GetHandle(), &frame);
    controller_.reset();
    controller_ = embedding_.CreateViewController(frame.right - frame.left, frame.bottom - frame.top, project_);
    if (!controller_) std::fputs("Failed to create view controller.\n", stderr);
    if (!controller_ || !controller_->engine() || !controller_->viewWindow()) return false;
    RegisterNativeExtensions(*controller_->engine());
    AttachChildView(controller_->viewWindow());
    shown_ = false;
    // Registered before ForceRedraw so that the frame this redraw produces finds the callback
    // waiting; shown_ keeps any later frame from showing the window again.
    controller_->engine()->OnNextFrame([this] { ShowOnce(); });
    controller_->ForceRedraw();
    return true;
}

void HostWindow::ShowOnce() {
    if (shown_ || !GetHandle()) return;
    shown_ = true;
    Show();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (controller_) {
        if (std::optional<LRESULT> result = controller_->HandleTopLevelMessage(window, message, wparam, lparam))
            return *result;
    }
    switch (message) {
    case WM_FONTCHANGE:
        if (controller_) controller_->engine()->ReloadSystemFonts();
        break;
    }
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::OnDestroying() { controller_.reset(); }

}  // namespace host
