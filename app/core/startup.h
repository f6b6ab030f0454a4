#pragma once
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

struct HostContext;

// Start-up state of the process.
struct Startup {
    // The introduction flag, read once at start-up and set when the introduction finishes.
    static bool &onboarded();
    // Steps 2 to 10 of the start-up sequence, each awaited in order (the token re-validation
    // is started and left running). Loading the root comes after.
    static QCoro::Task<> prepare();
    // Which screen the root shows first, from the current state.
    static QString firstScreen();
    // The hooks the root installs: a 401 sign-out, and giving up on the PIN.
    static void installHooks();
    static void onUnauthorized();
    // Giving up on the PIN: signed out, the lock cleared, the sign-in screen alone.
    static QCoro::Task<> giveUp();
};

// The root's state object: QML asks it what to show.
class AppRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AppRoot *create(QQmlEngine *, QJSEngine *);
    Q_INVOKABLE QString firstScreen() const { return Startup::firstScreen(); }
    Q_INVOKABLE void installHooks() const { Startup::installHooks(); }

private:
    using QObject::QObject;
};

bool isOnboarded();
