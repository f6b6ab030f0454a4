#pragma once
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

// navKey: lets code outside the screens navigate the root stack. The root's StackView
// attaches itself; C++ asks for a reset and the view carries it out.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasNavigation READ hasNavigation NOTIFY navigationChanged)
    // The root StackView, for screens that push a page and wait for its answer.
    Q_PROPERTY(QObject *stack READ stack NOTIFY navigationChanged)

public:
    static Navigator &i();
    static Navigator *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void attach(QObject *stack);
    Q_INVOKABLE void detach(QObject *stack);
    bool hasNavigation() const { return !m_stack.isNull(); }
    QObject *stack() const { return m_stack; }

    // Push `screen` (a type name such as "LoginScreen") as the only page; every popup over
    // the window closes first (Dialogs::dismissAll).
    Q_INVOKABLE void resetTo(const QString &screen, const QVariantMap &props = {});
    // Push a page over the current one.
    Q_INVOKABLE void push(const QString &screen, const QVariantMap &props = {});
    // Close every page above the first one.
    Q_INVOKABLE void popToFirst();

signals:
    void navigationChanged();
    void resetRequested(const QString &screen, const QVariantMap &props);
    void pushRequested(const QString &screen, const QVariantMap &props);
    void popToFirstRequested();

private:
    // Private and explicit: an inherited constructor would be public, and QML would then
    // build a second instance instead of asking create() for this one.
    explicit Navigator(QObject *parent = nullptr) : QObject(parent) {}
    QPointer<QObject> m_stack;
};

// Whether this build holds a view of that name: tabs and the bell arrive one by one, and
// until a view is there the shell shows a titled empty page in its place.
bool hasScreen(const QString &name);
