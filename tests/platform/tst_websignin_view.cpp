// test-lock: display
// The embedded web sign-in: a real web view window that ends on the first address with the
// callback scheme (a server redirect or a page's script) and cancels when it is closed.
#include <QtTest>
#include <QGuiApplication>
#include <QQuickWindow>
#include <unistd.h>

#include "platform/embeddedsignin.h"
#include "platform/errors.h"
#include "platform/modules.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

class TstWebSignInView : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    // The program's own path: the web module loaded on the first sign-in, after the
    // application exists.
    plat::OnDemandWebSignIn web;

    QString at(const char *path) const { return QString::fromStdString(srv->origin()) + path; }
    static Response html(const std::string &body) {
        Response r;
        r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
        r.body = body;
        return r;
    }
    static QQuickWindow *shownWindow() {
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (auto *q = qobject_cast<QQuickWindow *>(w); q && q->isVisible()) return q;
        return nullptr;
    }

private slots:
    void init() { srv = std::make_unique<devserver::TestServer>(); }
    void cleanup() { srv.reset(); }

    void endsOnCallback_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("server redirect") << "quennet";
        QTest::newRow("scheme asked in capitals") << "QUENNET";
    }
    void endsOnCallback() {
        QFETCH(QString, scheme);
        Response redirect;
        redirect.status = 302;
        redirect.headers.emplace_back("Location", "quennet://drive?google=connected");
        srv->on("GET", "/consent", redirect);
        const QUrl got = run(web.authenticate(QUrl(at("/consent")), scheme));
        QCOMPARE(got, QUrl("quennet://drive?google=connected"));
        QTRY_VERIFY(!shownWindow());
    }

    void endsOnScriptNavigation() {
        srv->on("GET", "/page", html("<html><body><script>location.href='quennet://drive?google=scope';</script></body></html>"));
        const QUrl got = run(web.authenticate(QUrl(at("/page")), "quennet"));
        QCOMPARE(got, QUrl("quennet://drive?google=scope"));
    }

    void closingCancels() {
        srv->on("GET", "/wait", html("<html><body><p>Sign in</p></body></html>"));
        QString failure;
        bool done = false;
        auto task = [&]() -> QCoro::Task<> {
            try {
                co_await web.authenticate(QUrl(at("/wait")), "quennet");
            } catch (const plat::PlatformError &e) {
                failure = QString::fromUtf8(e.what());
            }
            done = true;
        }();
        QQuickWindow *w = nullptr;
        QTRY_VERIFY((w = shownWindow()));
        QTRY_VERIFY(srv->count() >= 1);
        w->close();
        QTRY_VERIFY(done);
        QVERIFY(failure.contains("CANCELED"));
    }
};

int main(int argc, char **argv) {
    const QByteArray display = qgetenv("TOVIMBRA_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // The web engine's sandbox refuses to run as root (the CI container's user).
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QGuiApplication app(argc, argv);
    TstWebSignInView t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_websignin_view.moc"
