/*
 * Shows the sign-in page in a web-view window made from inline QML and waits for a navigation to
 * the callback scheme. Each authenticate() call builds a fresh engine and window, owned through an
 * Attempt object. The QML check() catches the first address of the scheme, rejects that navigation
 * and emits arrived, while the window turning invisible counts as a cancel. Attempt keeps only the
 * first outcome and signals finished, which resumes the coroutine. The exported entry registers
 * the scheme before it makes the sign-in object.
 */
#include "platform/embeddedsignin.h"

#include <QCoroSignal>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QtWebEngineQuick/QQuickWebEngineProfile>
#include <memory>

#include "platform/errors.h"
#include "platform/modules.h"

namespace plat {

namespace {
// The callback address is only read from the navigation; it never loads anything.
class RefuseScheme : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // Any request the engine still makes to the callback scheme is aborted, so nothing is ever
    // loaded from such an address.
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestAborted); }
};

// check() compares lowercase text with the scheme, which authenticate() passes lowercased. `ended`
// lets only the first match through, whether it comes from a navigation request or a URL change.
const char kWindowQml[] = R"QML(
import QtQuick
import QtQuick.Window
import QtWebEngine
Window {
    id: w
    width: 560; height: 720
    title: view.title
    property string scheme
    property url start
    property bool ended: false
    signal arrived(url address)
    function check(address) {
        if (w.ended) return false
        if (address.toString().toLowerCase().indexOf(w.scheme + ":") !== 0) return false
        w.ended = true
        w.arrived(address)
        return true
    }
    WebEngineView {
        id: view
        anchors.fill: parent
        url: w.start
        focus: true
        onNavigationRequested: function(request) { if (w.check(request.url)) request.reject() }
        onUrlChanged: w.check(url)
    }
}
)QML";

// One attempt: its own engine and window, gone when the attempt ends.
class Attempt : public QObject {
    Q_OBJECT
public:
    QUrl result;
    bool done = false;
public slots:
    void onArrived(const QUrl &address) { end(address); }
    void onVisible(bool visible) {
        if (!visible) end({});
    }
signals:
    void finished();

private:
    // Only the first outcome counts: a close after an arrival, or a second arrival, is ignored. An
    // empty address stands for the window being hidden.
    void end(const QUrl &address) {
        if (done) return;
        done = true;
        result = address;
        emit finished();
    }
};
}  // namespace


QCoro::Task<QUrl> WebViewSignIn::authenticate(QUrl url, QString scheme) {
    auto attempt = std::make_unique<Attempt>();
    auto *engine = new QQmlEngine(attempt.get());
    auto *profile = QQuickWebEngineProfile::defaultProfile();
    const QByteArray schemeBytes = scheme.toLatin1();
    // The handler is installed once per profile and scheme. The profile is its parent, and it
    // stays for later attempts.
    if (!profile->urlSchemeHandler(schemeBytes)) profile->installUrlSchemeHandler(schemeBytes, new RefuseScheme(profile));

    QQmlComponent component(engine);
    component.setData(QByteArray(kWindowQml), QUrl(QStringLiteral("qrc:/embedded-sign-in.qml")));
    // Declared after the attempt, so the window goes before the engine that made it.
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{QStringLiteral("scheme"), scheme.toLower()}, {QStringLiteral("start"), url}}));
    auto *window = qobject_cast<QQuickWindow *>(made.get());
    if (!window) throw PlatformError(QStringLiteral("web view unavailable: ") + component.errorString());
    Attempt *a = attempt.get();
    // Connected by string because arrived is declared in QML and has no C++ signal to point at.
    QObject::connect(window, SIGNAL(arrived(QUrl)), a, SLOT(onArrived(QUrl)));
    QObject::connect(window, &QWindow::visibleChanged, a, &Attempt::onVisible);
    window->show();
    window->requestActivate();
    co_await qCoro(a, &Attempt::finished);
    const QUrl result = a->result;
    // Disconnected before close(), so the visibleChanged that close() causes never reaches the
    // attempt.
    QObject::disconnect(window, nullptr, a, nullptr);
    window->close();
    // An empty result means the window was hidden before any callback address came; callers look
    // for the CANCELED text.
    if (result.isEmpty()) throw PlatformError(QStringLiteral("CANCELED: the sign-in window was closed"));
    co_return result;
}

}  // namespace plat

// The module's entry (OnDemandWebSignIn loads it). The callback scheme is registered before
// any web engine object exists, so that a redirect to it reaches the view at all.
extern "C" Q_DECL_EXPORT plat::EmbeddedWebSignIn *tovimbra_web_signin(const char *scheme) {
    // Path syntax: what follows the scheme is read as a path, with no host part.
    QWebEngineUrlScheme s{QByteArray(scheme)};
    s.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(s);
    return new plat::WebViewSignIn;
}

#include "embeddedsignin.moc"
