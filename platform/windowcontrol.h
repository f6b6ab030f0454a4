#pragma once
// Changes the one top-level window: size limits, title bar, stacking, workspaces, position.
// Each call is one step; the window modes are sequences of them in a fixed order.
#include <QCoroTask>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "platform/export.h"
#include "platform/facilities.h"

class QWindow;

namespace plat {

class PLATFORM_EXPORT WindowControl : public Facility {
public:
    static constexpr const char *kName = "window_manager";
    virtual QCoro::Task<> ensureInitialized() = 0;
    virtual QCoro::Task<> setMaximizable(bool on) = 0;
    virtual QCoro::Task<> setResizable(bool on) = 0;
    virtual QCoro::Task<> setMinimumSize(QSize size) = 0;
    virtual QCoro::Task<> setMaximumSize(QSize size) = 0;
    virtual QCoro::Task<> setSize(QSize size) = 0;
    virtual QCoro::Task<> setTitleBarHidden(bool hidden) = 0;
    virtual QCoro::Task<> setAlwaysOnTop(bool on) = 0;
    virtual QCoro::Task<> setVisibleOnAllWorkspaces(bool on) = 0;
    // Moves the window's outer frame (title bar included) so its top-left corner is at pos.
    virtual QCoro::Task<> setPosition(QPoint pos) = 0;
    // The visible work area (without panels and docks) of the display under the pointer, or
    // of the primary display when the pointer is on none.
    virtual QCoro::Task<QRect> workArea() = 0;
    // The decoration around the client area (title bar, borders); zero without a title bar.
    virtual QCoro::Task<QMargins> frameMargins() = 0;
    // Lets the user drag the window by an area of the content (the compact bar has no title bar).
    virtual void startDrag() = 0;
};

// The real control over a QWindow (the host's view).
class PLATFORM_EXPORT QtWindowControl : public WindowControl {
public:
    explicit QtWindowControl(QWindow *window);
    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> setMaximizable(bool on) override;
    QCoro::Task<> setResizable(bool on) override;
    QCoro::Task<> setMinimumSize(QSize size) override;
    QCoro::Task<> setMaximumSize(QSize size) override;
    QCoro::Task<> setSize(QSize size) override;
    QCoro::Task<> setTitleBarHidden(bool hidden) override;
    QCoro::Task<> setAlwaysOnTop(bool on) override;
    QCoro::Task<> setVisibleOnAllWorkspaces(bool on) override;
    QCoro::Task<> setPosition(QPoint pos) override;
    QCoro::Task<QRect> workArea() override;
    QCoro::Task<QMargins> frameMargins() override;
    void startDrag() override;

private:
    QWindow *window() const;  // throws PlatformError when the window is gone
    void setFlag(Qt::WindowType flag, bool on);

    QPointer<QWindow> m_window;
    bool m_allWorkspaces = false;
};

}  // namespace plat
