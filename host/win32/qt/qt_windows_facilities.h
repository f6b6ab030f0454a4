#pragma once
// The facilities whose Windows form is the host's own: the window control and bring-to-front
// act on the host's top-level window (the view is only its child), and the capture
// protection that the channel "varnel/secure" asks for is set on that window too.
#include <QPointer>
#include <QQuickView>

#include "platform/websignin.h"
#include "platform/windowcontrol.h"

namespace host {

class Win32WindowControl : public plat::WindowControl {
public:
    explicit Win32WindowControl(QQuickView *view) : view_(view) {}
    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> setMaximizable(bool on) override;
    QCoro::Task<> setResizable(bool on) override;
    QCoro::Task<> setMinimumSize(QSize size) override;
    QCoro::Task<> setMaximumSize(QSize size) override;
    QCoro::Task<> setSize(QSize size) override;
    QCoro::Task<> setTitleBarHidden(bool hidden) override;
    QCoro::Task<> setAlwaysOnTop(bool on) override;
    // Windows offers programs no way to pin a window to every virtual desktop.
    QCoro::Task<> setVisibleOnAllWorkspaces(bool on) override;
    QCoro::Task<> setPosition(QPoint pos) override;
    QCoro::Task<QRect> workArea() override;
    QCoro::Task<QMargins> frameMargins() override;
    void startDrag() override;

private:
    HWND window() const;  // the view's window; throws PlatformError when it is gone
    QPointer<QQuickView> view_;
};

class Win32BringToFront : public plat::BringToFront {
public:
    explicit Win32BringToFront(QQuickView *view) : view_(view) {}
    void bringToFront() override;

private:
    QPointer<QQuickView> view_;
};

// What the Windows build adds to the shared facilities before the application starts: the
// handler of "varnel/secure".
void InstallWindowsFacilities(QQuickView *view);

}  // namespace host
