#pragma once
// Shared set-up of the tests: a fresh key-value store per test, the built translation
// tables, a clean sign-in state, and running coroutines to completion.
#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <QString>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>
#include <QQuickItem>
#include <QQuickView>
#include <QVariantMap>
#include <memory>

#include "backend.h"
#include "http.h"
#include "support/fakes.h"
#include "support/gate.h"
#include "testserver.h"

namespace testenv {

// Points XDG_CONFIG_HOME at a new empty folder (QSettings starts empty) and reloads the
// store. Returns the folder; it lives until the next call.
QString freshConfig();

// Signed out, no hooks, translation tables from the build, English, default time zone.
void resetApp(const std::string &origin = {});

// Runs a task on the event loop until it ends; rethrows what it throws (QCoro::waitFor
// would wait forever for a task that throws).
template <typename T>
T run(QCoro::Task<T> &&task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<T> result;
    auto body = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto runner = body();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}
inline void run(QCoro::Task<> &&task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto runner = body();
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

// The usual fixture of a client test: a recording stand-in on loopback, an in-memory
// credential store, a clean signed-out client in English talking to the stand-in.
struct Loopback {
    std::unique_ptr<devserver::TestServer> srv;
    std::shared_ptr<fakes::Credentials> creds;
    void start();
    void signIn(const QString &token = QStringLiteral("tok-1"));
    void stop() { srv.reset(); }
};

// The first visible item of that object name in the visual tree below root (popups and
// delegates hang there, not under a QObject parent); null when there is none.
QQuickItem *findVisible(QQuickItem *root, const QString &name);

// The interface root (App.qml) in a new 480 x 892 view, shown; null with a message when it
// does not load.
std::unique_ptr<QQuickView> showRoot();

// The demo stand-in (the program's own routes and data) on loopback, with a clean client in
// English talking to it and the start-up steps done.
struct DemoBackend {
    std::unique_ptr<devserver::Backend> backend;
    std::unique_ptr<devserver::HttpServer> http;
    void start();
    void stop() {
        http.reset();
        backend.reset();
    }
};

// A view of qrc:/Tovimbra/<qml>.qml at the window's size (480 × 892) with the initial
// properties, shown; load errors are printed.
std::unique_ptr<QQuickView> quickView(const QString &qml, const QVariantMap &props = {});

// The view qrc:/Tovimbra/<qml>.qml with its initial properties, sized and shown; its errors are
// printed when it does not load.
std::unique_ptr<QQuickView> showView(const QString &qml, const QVariantMap &props, QSize size = {480, 800});


// A view of qrc:/Tovimbra/<qml>.qml made with props, shown, in a window of the given size; the caller waits
// for the exposure it needs. Load errors are printed.
std::unique_ptr<QQuickView> openView(const QString &qml, const QVariantMap &props = {}, QSize size = {480, 892});
// Views as tests drive and picture them: the shipped fonts, no animations.
void viewDefaults();

class StandinProcess;
// The stand-in program in a child process, with a clean client in English signed in to it as
// the demo user (an in-memory credential store); null when the program did not start.
std::unique_ptr<StandinProcess> signedInStandin();

// Spins the event loop for ms milliseconds.
void spin(int ms);

// The path of the runnable folder the build made.
QString distDir();

}  // namespace testenv
