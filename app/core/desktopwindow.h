#pragma once
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QSize>

// The desktop window's two modes: the normal window pinned to one size, and the compact bar
// that stays on top while a meeting is recorded. Every change goes through the window-control
// facility, one awaited call at a time, in a fixed order.
class DesktopWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool mini READ mini NOTIFY miniChanged)

public:
    static constexpr QSize kNormal{480, 892};
    static constexpr QSize kCompact{380, 112};
    static constexpr QSize kLooseMin{100, 60};
    static constexpr QSize kLooseMax{10000, 10000};

    static DesktopWindow &i();
    static DesktopWindow *create(QQmlEngine *, QJSEngine *);

    bool mini() const { return m_mini; }

    // Failures of the window calls reach the caller; the flag is already switched by then.
    QCoro::Task<> init();
    QCoro::Task<> enterMini();
    QCoro::Task<> exitMini();

    // From QML (the recording screen): failures are logged, never thrown into a handler.
    Q_INVOKABLE void requestMini();
    Q_INVOKABLE void requestNormal();
    // Drags the window by the compact bar, which has no title bar of its own.
    Q_INVOKABLE void startDrag();

    // Back to the start state (tests).
    void reset();

signals:
    void miniChanged();

private:
    explicit DesktopWindow(QObject *parent = nullptr) : QObject(parent) {}
    QCoro::Task<> lock(QSize size);
    // The normal size (its height cut to what the work area leaves below the title bar),
    // centred in the work area of the display under the pointer.
    QCoro::Task<> lockNormalAndCentre();
    void setMini(bool on);

    bool m_mini = false;
};
