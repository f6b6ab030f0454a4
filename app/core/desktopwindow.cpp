/*
 * Moves the desktop window between its pinned normal size and the compact always-on-top bar, using
 * the platform's window-control facility. Each mode change awaits its window calls one after
 * another. lock pins a size, and lockNormalAndCentre builds on it to size and centre the normal
 * window. The m_mini flag is switched before any awaited call, so enterMini and exitMini return at
 * once when already in the target mode. The QML request methods run those coroutines detached and
 * print any failure to stderr.
 */
#include "app/core/desktopwindow.h"

#include <QPointer>
#include <algorithm>
#include <cstdio>

#include "app/core/async.h"
#include "app/core/platformflags.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/windowcontrol.h"

namespace {
// Throws PlatformError when the platform offers no window control, so the awaiting caller's task
// fails instead of dereferencing null.
plat::WindowControl &control() {
    auto *wc = plat::Platform::i().get<plat::WindowControl>();
    if (!wc) throw plat::PlatformError(QStringLiteral("no window control"));
    return *wc;
}

// Rethrows the captured exception only to reach its message; an exception not derived from
// std::exception is logged without one.
void logFailure(const char *what, std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        std::fprintf(stderr, "window: %s failed: %s\n", what, ex.what());
    } catch (...) {
        std::fprintf(stderr, "window: %s failed\n", what);
    }
}
}  // namespace

DesktopWindow &DesktopWindow::i() {
    // The instance is never deleted, so QML and C++ callers share one object for the whole run.
    static DesktopWindow *inst = new DesktopWindow;
    return *inst;
}

DesktopWindow *DesktopWindow::create(QQmlEngine *, QJSEngine *) {
    // C++ ownership keeps the QML engine from deleting the shared instance when it tears down.
    QQmlEngine::setObjectOwnership(&i(), QQmlEngine::CppOwnership);
    return &i();
}

void DesktopWindow::setMini(bool on) {
    if (m_mini == on) return;
    m_mini = on;
    emit miniChanged();
}

void DesktopWindow::reset() { setMini(false); }

// The limits are widened before the new size is set, since a minimum and maximum still pinned to
// the previous size would bound it; only then are they pinned to the new size and resizing turned
// off.
QCoro::Task<> DesktopWindow::lock(QSize size) {
    auto &wc = control();
    co_await wc.setResizable(true);
    co_await wc.setMinimumSize(kLooseMin);
    co_await wc.setMaximumSize(kLooseMax);
    co_await wc.setSize(size);
    co_await wc.setMinimumSize(size);
    co_await wc.setMaximumSize(size);
    co_await wc.setResizable(false);
}

QCoro::Task<> DesktopWindow::lockNormalAndCentre() {
    auto &wc = control();
    const QRect area = co_await wc.workArea();
    const QMargins frame = co_await wc.frameMargins();
    // A laptop's work area is often lower than the normal window, and this window can be
    // neither resized nor maximised: it must fit below its title bar.
    const int room = area.height() - frame.top() - frame.bottom();
    // Example: a work area 800 tall with frame margins of 30 on top and 8 below leaves room 762,
    // so the height is 762; a room under 60 is raised to 60, and one over 892 is cut to 892.
    const QSize size(kNormal.width(), std::clamp(room, kLooseMin.height(), kNormal.height()));
    co_await lock(size);
    const int outerW = size.width() + frame.left() + frame.right();
    const int outerH = size.height() + frame.top() + frame.bottom();
    // Never above the work area's top, so the title bar stays reachable.
    const int x = area.left() + (area.width() - outerW) / 2;
    // Example: an outer height of 950 in a work area 800 tall at top 0 gives -75, which max raises
    // to 0.
    const int y = std::max(area.top(), area.top() + (area.height() - outerH) / 2);
    co_await wc.setPosition(QPoint(x, y));
}

QCoro::Task<> DesktopWindow::init() {
    // Off the desktop, init does nothing and never asks for the window control.
    if (!flags::isDesktop) co_return;
    auto &wc = control();
    co_await wc.ensureInitialized();
    co_await wc.setMaximizable(false);
    co_await lockNormalAndCentre();
}

QCoro::Task<> DesktopWindow::enterMini() {
    if (!flags::isDesktop || m_mini) co_return;
    setMini(true);  // first, so a second call during the change does nothing
    auto &wc = control();
    co_await wc.setTitleBarHidden(true);
    co_await lock(kCompact);
    co_await wc.setAlwaysOnTop(true);
    co_await wc.setVisibleOnAllWorkspaces(true);
    const QRect area = co_await wc.workArea();
    // The bar goes to the work area's top right corner, offset by the compact inner width alone,
    // without the frame margins.
    co_await wc.setPosition(QPoint(area.left() + area.width() - kCompact.width(), area.top()));
}

QCoro::Task<> DesktopWindow::exitMini() {
    if (!flags::isDesktop || !m_mini) co_return;
    setMini(false);
    auto &wc = control();
    // Always-on-top and all-workspaces are undone before the title bar returns and the normal size
    // is restored, the reverse of enterMini's order.
    co_await wc.setAlwaysOnTop(false);
    co_await wc.setVisibleOnAllWorkspaces(false);
    co_await wc.setTitleBarHidden(false);
    co_await lockNormalAndCentre();
}

void DesktopWindow::requestMini() {
    detached(enterMini(), [](std::exception_ptr e) { logFailure("compact mode", e); });
}

void DesktopWindow::requestNormal() {
    detached(exitMini(), [](std::exception_ptr e) { logFailure("normal mode", e); });
}

void DesktopWindow::startDrag() {
    // Unlike the other calls, a missing window control is ignored here rather than thrown.
    if (auto *wc = plat::Platform::i().get<plat::WindowControl>()) wc->startDrag();
}
