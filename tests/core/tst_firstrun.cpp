// A newcomer's first run with the real views offscreen against the demo backend: the
// introduction, sign-in with the demo account, and the dashboard showing the demo data.
// test-lock: keyring
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/account/loginstate.h"
#include "app/core/navigator.h"
#include "app/core/startup.h"
#include "backend.h"
#include "platform/platform.h"
#include "support/testenv.h"

using testenv::run;

namespace {
// Through the visual tree, visible items only.
QQuickItem *find(QObject *root, const QString &name) {
    auto *item = qobject_cast<QQuickItem *>(root);
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = find(child, name)) return found;
    return nullptr;
}

void click(QQuickWindow *w, QQuickItem *item) {
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(w, Qt::LeftButton, {}, centre.toPoint());
}

void type(QQuickWindow *w, const QString &text) {
    for (const QChar c : text) QTest::keyClick(w, c.toLatin1());
}

QString screenName(QObject *page) {
    return page ? page->objectName() : QString();
}

QObject *g_root = nullptr;
// The page on top of the root's navigation stack.
QObject *currentPage() {
    if (!g_root) return nullptr;
    for (QObject *o : g_root->findChildren<QObject *>())
        if (QByteArray(o->metaObject()->className()).startsWith("StackView"))
            return o->property("currentItem").value<QObject *>();
    return nullptr;
}
}  // namespace

class TstFirstRun : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::Backend> backend;
    std::unique_ptr<devserver::HttpServer> http;

private slots:
    void init() {
        http = std::make_unique<devserver::HttpServer>([this](const devserver::Request &r) {
            return backend->handle(r);
        });
        QVERIFY(http->start());
        backend = std::make_unique<devserver::Backend>(http->origin());
        testenv::resetApp(http->origin());
        run(I18n::instance().setLang("en"));
        run(Startup::prepare());
    }
    void cleanup() {
        http.reset();
        backend.reset();
    }

    void introductionThenSignInThenDashboard() {
        QVERIFY(!Startup::onboarded());
        const auto root = testenv::showRoot();
        QQuickView &view = *root;
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        g_root = view.rootObject();
        QTRY_COMPARE(screenName(currentPage()), "OnboardingScreen");

        // Two slides on, then the last one's button finishes the introduction.
        auto *next = find(currentPage(), "next");
        click(&view, next);
        click(&view, next);
        QTRY_COMPARE(next->property("text").toString(), "Get started");
        click(&view, next);
        QTRY_COMPARE(screenName(currentPage()), "LoginScreen");
        QCOMPARE(plat::Platform::i().kv().boolean("onboarded_v1"), std::optional<bool>(true));

        // The demo account, typed as a person would, and Enter in the password field.
        QObject *login = currentPage();
        click(&view, find(login, "email"));
        type(&view, QString(" ") + QString(devserver::kDemoEmail).toUpper());
        // Enter in the e-mail field signs nobody in.
        QTest::keyClick(&view, Qt::Key_Return);
        auto *loginState = login->findChild<LoginState *>();
        QVERIFY(loginState);
        QVERIFY(!loginState->busy());  // an attempt would be running from here on
        QCOMPARE(screenName(currentPage()), "LoginScreen");
        click(&view, find(login, "password"));
        type(&view, devserver::kDemoPassword);
        QTest::keyClick(&view, Qt::Key_Return);
        QTRY_COMPARE(screenName(currentPage()), "MainShell");
        QVERIFY(Api::i().token());

        QObject *shell = currentPage();
        QTRY_VERIFY(find(shell, "upcoming_e1"));
        QCOMPARE(find(shell, "greeting")->property("text").toString(), "Hello Dara Demo");
        // The demo's upcoming events show; the ended review does not.
        QVERIFY(find(shell, "upcoming_e2"));
        QVERIFY(!find(shell, "upcoming_e4"));
        // Due tasks: the overdue one is there, the done and the cancelled ones are not.
        QVERIFY(find(shell, "due_t1"));
        QVERIFY(!find(shell, "due_t4"));
        QVERIFY(!find(shell, "due_t6"));
        QVERIFY(find(shell, "active_s1"));
        auto *tasksTile = find(shell, "tile_tasks");
        QVERIFY(tasksTile);
        QCOMPARE(find(tasksTile, "label")->property("text").toString(), "Open tasks · 1 overdue");
    }
};

QTEST_MAIN(TstFirstRun)
#include "tst_firstrun.moc"
