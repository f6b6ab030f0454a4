/*
 * Gives every test a clean client: freshConfig moves the settings store into a new temporary
 * folder, and resetApp builds on it by clearing the API's hook and timeout cap, signing out,
 * fixing the time zone id and reloading the built translation tables. The fixtures (DemoBackend,
 * Loopback, signedInStandin) first bring up a loopback server or child process and then call
 * resetApp with its origin, so the client talks to it. openView builds every view, and the other
 * view helpers only choose a size or check the status.
 */
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlEngine>
#include <QEventLoop>
#include <QQmlEngine>
#include <QSettings>
#include <QTimer>

#include "app/core/api.h"
#include "app/core/buttonkeys.h"
#include "app/core/globals.h"
#include "app/core/i18n.h"
#include "app/core/startup.h"
#include "app/core/theme.h"
#include "platform/platform.h"
#include "support/standin_process.h"

namespace testenv {

QString freshConfig() {
    // Static so the folder outlives the call; assigning a new one destroys the previous
    // QTemporaryDir, which removes its folder, so a returned path stays valid only until the next
    // call.
    static std::unique_ptr<QTemporaryDir> dir;
    dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", dir->path().toUtf8());
    // QSettings reads the variable once per process and keeps that folder: point it at the
    // new one, or every test after the first shares (and re-creates) the first one's file.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir->path());
    // Reloads the store after the paths move, so it reads the new empty folder instead of what the
    // previous test left.
    plat::Platform::i().kv().reload();
    return dir->path();
}

QString distDir() { return QStringLiteral(TOVIMBRA_DIST_DIR); }

void resetApp(const std::string &origin) {
    freshConfig();
    auto &api = Api::i();
    api.onUnauthorized = nullptr;
    api.setTimeoutCap(std::nullopt);
    // With the default empty origin, the base set by an earlier set-up stays in place.
    if (!origin.empty()) api.setBase(QString::fromStdString(origin));
    run(api.logout());
    timeZoneId() = QStringLiteral("Asia/Bangkok");
    I18n::instance().setAssetDir(distDir() + QStringLiteral("/data/ui_assets"));
    run(I18n::instance().init());
}

std::unique_ptr<QQuickView> showRoot() {
    auto view = openView(QStringLiteral("App"), {}, QSize(480, 892));
    if (view->status() != QQuickView::Ready) return nullptr;
    return view;
}

void DemoBackend::start() {
    // The handler reads backend only when a request comes in, so it can be built before backend;
    // backend needs the origin, which is known only once start has picked a port.
    http = std::make_unique<devserver::HttpServer>([this](const devserver::Request &r) { return backend->handle(r); });
    if (!http->start()) qFatal("demo stand-in: no port");
    backend = std::make_unique<devserver::Backend>(http->origin());
    resetApp(http->origin());
    run(I18n::instance().setLang(QStringLiteral("en")));
    run(Startup::prepare());
}

void Loopback::start() {
    srv = std::make_unique<devserver::TestServer>();
    creds = std::make_shared<fakes::Credentials>();
    // Installed before resetApp so the sign-out and any later sign-in use the in-memory store.
    plat::Platform::i().setCredentials(creds);
    resetApp(srv->origin());
    run(I18n::instance().setLang(QStringLiteral("en")));
}

void Loopback::signIn(const QString &token) {
    // Sets up the session from a token and a fixed user id u1 through Api::_session, without the
    // login call that signedInStandin makes.
    run(Api::i()._session(QVariantMap{{QStringLiteral("token"), token},
                                      {QStringLiteral("user"), QVariantMap{{QStringLiteral("id"), QStringLiteral("u1")}}}}));
}

std::unique_ptr<QQuickView> quickView(const QString &qml, const QVariantMap &props) {
    return openView(qml, props, QSize(480, 892));
}

QQuickItem *findVisible(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    // Depth-first, a parent before its children; a hidden match is skipped, but its children are
    // still searched.
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findVisible(child, name)) return found;
    return nullptr;
}

std::unique_ptr<QQuickView> openView(const QString &qml, const QVariantMap &props, QSize size) {
    installButtonKeys();  // as the program does before its first window
    auto v = std::make_unique<QQuickView>();
    v->engine()->addImportPath(QStringLiteral("qrc:/"));
    v->setResizeMode(QQuickView::SizeRootObjectToView);
    v->resize(size);
    // Set before setSource so the properties are in place when the root object is created.
    if (!props.isEmpty()) v->setInitialProperties(props);
    v->setSource(QUrl(QStringLiteral("qrc:/Tovimbra/") + qml + QStringLiteral(".qml")));
    // A failed load still returns a shown view; showRoot turns that case into null.
    if (v->status() != QQuickView::Ready) qWarning() << v->errors();
    v->show();
    return v;
}

void viewDefaults() {
    installButtonKeys();
    Theme::i().loadFonts(distDir() + QStringLiteral("/data/ui_assets"));
    Theme::i().setAnimated(false);
}

std::unique_ptr<StandinProcess> signedInStandin() {
    auto standin = std::make_unique<StandinProcess>();
    if (standin->origin().isEmpty()) return nullptr;
    plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
    resetApp(standin->origin().toStdString());
    run(I18n::instance().setLang("en"));
    run(Api::i().login(devserver::kDemoEmail, devserver::kDemoPassword));
    return standin;
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::unique_ptr<QQuickView> showView(const QString &qml, const QVariantMap &props, QSize size) {
    return openView(qml, props, size);
}

}  // namespace testenv
