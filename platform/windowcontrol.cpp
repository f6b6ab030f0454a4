#include "platform/windowcontrol.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "platform/errors.h"

#if defined(TOVIMBRA_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace plat {

namespace {
constexpr int kNoLimit = (1 << 24) - 1;  // Qt's own "no maximum" (QWINDOWSIZE_MAX)

// The flags of a normal top-level window without the maximise button.
constexpr Qt::WindowFlags kDecorated = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                       Qt::WindowCloseButtonHint;

#if defined(TOVIMBRA_HAVE_XCB)
xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    const auto cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    free(reply);
    return a;
}

// _NET_WM_DESKTOP 0xFFFFFFFF puts a window on every workspace. A mapped window asks the window
// manager with a client message; the property covers a window that is not mapped yet.
void setAllDesktops(QWindow *w, bool on) {
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t *c = x11->connection();
    const xcb_window_t win = xcb_window_t(w->winId());
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE) return;
    const uint32_t value = on ? 0xFFFFFFFFu : 0u;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, desktop, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = win;
    ev.type = desktop;
    ev.data.data32[0] = value;
    ev.data.data32[1] = 1;  // a normal application asks
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
}
#else
void setAllDesktops(QWindow *, bool) {}
#endif
}  // namespace

QtWindowControl::QtWindowControl(QWindow *window) : m_window(window) {}

QWindow *QtWindowControl::window() const {
    if (!m_window) throw PlatformError(QStringLiteral("the window is gone"));
    return m_window;
}

void QtWindowControl::setFlag(Qt::WindowType flag, bool on) {
    QWindow *w = window();
    const Qt::WindowFlags flags = w->flags();
    if (flags.testFlag(flag) == on) return;
    // Changing flags re-creates the native window on some platforms; keep it shown if it was.
    const bool visible = w->isVisible();
    w->setFlags(on ? (flags | flag) : (flags & ~flag));
    if (visible && !w->isVisible()) w->show();
}

QCoro::Task<> QtWindowControl::ensureInitialized() {
    window()->create();
    co_return;
}

QCoro::Task<> QtWindowControl::setMaximizable(bool on) {
    QWindow *w = window();
    Qt::WindowFlags flags = w->flags();
    if (!flags.testFlag(Qt::CustomizeWindowHint)) flags |= kDecorated;
    flags.setFlag(Qt::WindowMaximizeButtonHint, on);
    if (flags != w->flags()) w->setFlags(flags);
    co_return;
}

QCoro::Task<> QtWindowControl::setResizable(bool on) {
    QWindow *w = window();
    if (on) {
        w->setMinimumSize(QSize(0, 0));
        w->setMaximumSize(QSize(kNoLimit, kNoLimit));
    } else {
        // Qt has no resizable flag: equal limits make the window managers drop the handles.
        w->setMinimumSize(w->size());
        w->setMaximumSize(w->size());
    }
    co_return;
}

QCoro::Task<> QtWindowControl::setMinimumSize(QSize size) {
    window()->setMinimumSize(size);
    co_return;
}

QCoro::Task<> QtWindowControl::setMaximumSize(QSize size) {
    window()->setMaximumSize(size);
    co_return;
}

QCoro::Task<> QtWindowControl::setSize(QSize size) {
    window()->resize(size);
    co_return;
}

QCoro::Task<> QtWindowControl::setTitleBarHidden(bool hidden) {
    setFlag(Qt::FramelessWindowHint, hidden);
    co_return;
}

QCoro::Task<> QtWindowControl::setAlwaysOnTop(bool on) {
    setFlag(Qt::WindowStaysOnTopHint, on);
    co_return;
}

QCoro::Task<> QtWindowControl::setVisibleOnAllWorkspaces(bool on) {
    m_allWorkspaces = on;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) setAllDesktops(window(), on);
    co_return;
}

QCoro::Task<> QtWindowControl::setPosition(QPoint pos) {
    window()->setFramePosition(pos);
    co_return;
}

QCoro::Task<QRect> QtWindowControl::workArea() {
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) throw PlatformError(QStringLiteral("no display"));
    co_return screen->availableGeometry();
}

QCoro::Task<QMargins> QtWindowControl::frameMargins() {
    QWindow *w = window();
    QMargins m = w->frameMargins();
    // Before the window manager has framed the window (not shown yet, or just given its title
    // bar back) Qt reports no frame; assume a common title bar so it stays on screen.
    if (m.isNull() && !w->flags().testFlag(Qt::FramelessWindowHint)) m = QMargins(0, 32, 0, 0);
    co_return m;
}

void QtWindowControl::startDrag() {
    if (m_window) m_window->startSystemMove();
}

}  // namespace plat
