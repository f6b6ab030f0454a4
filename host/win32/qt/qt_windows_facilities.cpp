/*
 * Implements the Windows window control and bring-to-front on the native handle of the view they
 * were given, passing each change to the window:: helpers, and installs the handler of the secure
 * channel. Each control method resolves the handle first through window(), so a destroyed view
 * makes the coroutine throw PlatformError rather than use a dead handle. startDrag and
 * bringToFront instead do nothing when the view is gone. The view is held through QPointer, which
 * Qt clears when the view is deleted.
 */
#include "qt/qt_windows_facilities.h"

#include <windows.h>

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/securewindow.h"
#include "window_modes.h"

namespace host {

HWND Win32WindowControl::window() const {
    if (!view_) throw plat::PlatformError(QStringLiteral("the window is gone"));
    return reinterpret_cast<HWND>(view_->winId());
}

QCoro::Task<> Win32WindowControl::ensureInitialized() {
    // Called only for its check: it succeeds while the view exists and throws otherwise.
    window();
    co_return;
}
QCoro::Task<> Win32WindowControl::setMaximizable(bool on) {
    window::SetMaximizable(window(), on);
    co_return;
}
QCoro::Task<> Win32WindowControl::setResizable(bool on) {
    window::SetResizable(window(), on);
    co_return;
}
QCoro::Task<> Win32WindowControl::setMinimumSize(QSize size) {
    window::SetMinimumSize(window(), SIZE{size.width(), size.height()});
    co_return;
}
QCoro::Task<> Win32WindowControl::setMaximumSize(QSize size) {
    window::SetMaximumSize(window(), SIZE{size.width(), size.height()});
    co_return;
}
QCoro::Task<> Win32WindowControl::setSize(QSize size) {
    window::SetSize(window(), SIZE{size.width(), size.height()});
    co_return;
}
QCoro::Task<> Win32WindowControl::setTitleBarHidden(bool hidden) {
    window::SetTitleBarHidden(window(), hidden);
    co_return;
}
QCoro::Task<> Win32WindowControl::setAlwaysOnTop(bool on) {
    window::SetAlwaysOnTop(window(), on);
    co_return;
}
QCoro::Task<> Win32WindowControl::setVisibleOnAllWorkspaces(bool) {
    // Still checks the view, so a window that is gone reports the same error as the other calls.
    window();
    co_return;
}
QCoro::Task<> Win32WindowControl::setPosition(QPoint pos) {
    window::SetFramePosition(window(), POINT{pos.x(), pos.y()});
    co_return;
}
QCoro::Task<QRect> Win32WindowControl::workArea() {
    const RECT r = window::WorkArea();
    // An empty or inverted rectangle means no work area was found. Otherwise a RECT of
    // 0,0,1920,1040 becomes QRect(0,0,1920,1040), with width taken as right minus left and height
    // as bottom minus top.
    if (r.right <= r.left || r.bottom <= r.top) throw plat::PlatformError(QStringLiteral("no display"));
    co_return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
QCoro::Task<QMargins> Win32WindowControl::frameMargins() {
    const RECT m = window::FrameMargins(window());
    co_return QMargins(m.left, m.top, m.right, m.bottom);
}
void Win32WindowControl::startDrag() {
    if (view_) window::StartDrag(reinterpret_cast<HWND>(view_->winId()));
}

void Win32BringToFront::bringToFront() {
    if (view_) window::BringToFront(reinterpret_cast<HWND>(view_->winId()));
}

namespace {
QCoro::Task<QVariant> setSecure(QPointer<QQuickView> view, QString method, QVariant on) {
    if (method != QLatin1String(plat::SecureWindow::kMethod))
        throw plat::PlatformError(QStringLiteral("unknown method ") + method);
    // The captured QPointer is checked when the call runs, not when the handler was installed, so
    // a view deleted in between is caught here.
    if (!view) throw plat::PlatformError(QStringLiteral("the window is gone"));
    if (!window::SetCaptureProtection(reinterpret_cast<HWND>(view->winId()), on.toBool()))
        throw plat::PlatformError(QStringLiteral("the system did not change the window's capture protection"));
    co_return QVariant();
}
}  // namespace

void InstallWindowsFacilities(QQuickView *view) {
    QPointer<QQuickView> guarded(view);
    plat::Platform::i().setChannelHandler(QString::fromLatin1(plat::SecureWindow::kChannel),
                                          [guarded](QString method, QVariant arg) {
                                              return setSecure(guarded, std::move(method), std::move(arg));
                                          });
}

}  // namespace host
