// The interface root: the first screen, the language-keyed rebuild and the 401 hook, with the
// real views offscreen against the stand-in backend.
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/startup.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
QString currentScreen() {
    QObject *stack = Navigator::i().stack();
    if (!stack) return {};
    auto *item = stack->property("currentItem").value<QObject *>();
    if (!item) return {};
    QString name = QString::fromLatin1(item->metaObject()->className());
    return name.left(name.indexOf("_QML"));
}
int depth() { return Navigator::i().stack() ? Navigator::i().stack()->property("depth").toInt() : -1; }
}  // namespace

class TstRoot : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<QQuickView> view;

    void show() {
        view = testenv::showRoot();
        QVERIFY(view);
        QTRY_VERIFY(Navigator::i().hasNavigation());
    }

private slots:
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        srv->on("GET", "/api/auth/config", Response::json(200, "{}"));
        srv->on("GET", "/api/m/home", Response::json(200, R"({"stats":{},"active":[]})"));
        srv->on("GET", "/api/m/tasks", Response::json(200, R"({"items":[]})"));
        srv->on("GET", "/api/events", Response::json(200, R"({"items":[]})"));
        srv->on("GET", "/api/notifications/unread-count", Response::json(200, R"({"unread":0})"));
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp(srv->origin());
        run(I18n::instance().setLang("en"));
        Startup::onboarded() = true;
    }
    void cleanup() {
        view.reset();
        srv.reset();
    }

    void firstScreenFollowsTheState() {
        Startup::onboarded() = false;
        show();
        QCOMPARE(currentScreen(), "OnboardingScreen");
        view.reset();
        Startup::onboarded() = true;
        show();
        QCOMPARE(currentScreen(), "LoginScreen");
    }

    void languageChangeClosesEveryPageAndRebuilds() {
        show();
        Navigator::i().push("PendingScreen");
        QTRY_COMPARE(depth(), 2);
        QCOMPARE(currentScreen(), "PendingScreen");
        run(I18n::instance().setLang("de"));
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(currentScreen(), "LoginScreen");
        // Signed in meanwhile: the rebuild reads the token anew.
        run(Api::i()._session(QVariantMap{{"token", "t"}, {"user", QVariantMap{{"id", "u1"}, {"name", "A"}}}}));
        run(I18n::instance().setLang("ja"));
        QTRY_COMPARE(currentScreen(), "MainShell");
        QCOMPARE(depth(), 1);
    }

    // A language change builds the interface again with the user where they were: the
    // shell's tab, and on the settings tab as far down as it was scrolled.
    void languageChangeKeepsTheShellsPlace_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<qreal>("scrolled");
        QTest::newRow("settings, scrolled") << 4 << 120.0;
        QTest::newRow("settings, at the top") << 4 << 0.0;
        QTest::newRow("events") << 1 << 0.0;
    }
    void languageChangeKeepsTheShellsPlace() {
        QFETCH(int, tab);
        QFETCH(qreal, scrolled);
        run(Api::i()._session(QVariantMap{{"token", "t"}, {"user", QVariantMap{{"id", "u1"}, {"name", "A"}}}}));
        show();
        view->resize(480, 420);  // short enough for the settings to scroll
        QTRY_COMPARE(currentScreen(), "MainShell");
        const auto shellOf = [] {
            auto *page = Navigator::i().stack()->property("currentItem").value<QObject *>();
            return page ? page->property("shell").value<QObject *>() : nullptr;
        };
        const auto scroll = [&]() -> QQuickItem * { return testenv::findVisible(view->contentItem(), "settingsScroll"); };
        QPointer<QObject> before = shellOf();
        QVERIFY(before);
        QMetaObject::invokeMethod(before, "go", Q_ARG(int, tab));
        if (scrolled > 0) {
            QTRY_VERIFY(scroll() && scroll()->property("contentHeight").toReal() - scroll()->height() > scrolled);
            scroll()->setProperty("contentY", scrolled);
        }
        run(I18n::instance().setLang("de"));
        QTRY_VERIFY(before.isNull() && shellOf());
        QCOMPARE(currentScreen(), "MainShell");
        QCOMPARE(shellOf()->property("current").toInt(), tab);
        if (tab == 4) QTRY_COMPARE(scroll()->property("contentY").toReal(), scrolled);
    }

    // The control that had the keyboard has it again in the rebuilt interface, with its mark
    // when it came by Tab, and the settings stay scrolled where they were.
    void languageChangeKeepsTheKeyboardOnItsControl() {
        run(Api::i()._session(QVariantMap{{"token", "t"}, {"user", QVariantMap{{"id", "u1"}, {"name", "A"}}}}));
        show();
        view->resize(480, 420);
        QTRY_COMPARE(currentScreen(), "MainShell");
        auto *page = Navigator::i().stack()->property("currentItem").value<QObject *>();
        QMetaObject::invokeMethod(page->property("shell").value<QObject *>(), "go", Q_ARG(int, 4));
        const auto find = [&](const char *name) { return testenv::findVisible(view->contentItem(), name); };
        QTRY_VERIFY(find("langButton") && find("settingsScroll"));
        QQuickItem *scroll = find("settingsScroll");
        QPointer<QQuickItem> button = find("langButton");
        auto *content = scroll->property("contentItem").value<QQuickItem *>();
        // Scrolled so that the button shows near the top (longer texts above it in the other
        // language move it down).
        const qreal at = std::round(button->mapToItem(content, QPointF()).y() - 40);
        QVERIFY(at > 0);
        QTRY_VERIFY(scroll->property("contentHeight").toReal() - scroll->height() > at);
        scroll->setProperty("contentY", at);
        const qreal y = button->mapToItem(scroll, QPointF()).y();
        QVERIFY2(y >= 0 && y + button->height() <= scroll->height(), "the language button is on the screen");
        button->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(button->property("visualFocus").toBool());
        run(I18n::instance().setLang("ja"));
        QTRY_VERIFY(button.isNull() && find("langButton"));
        QTRY_VERIFY(find("langButton")->hasActiveFocus());
        QVERIFY(find("langButton")->property("visualFocus").toBool());
        QTRY_COMPARE(find("settingsScroll")->property("contentY").toReal(), at);
        // Not moved off again once everything has settled.
        QTest::qWait(300);
        QVERIFY(find("langButton")->hasActiveFocus());
        QCOMPARE(find("settingsScroll")->property("contentY").toReal(), at);
    }

    // Back pressed again while the page before slides back in is not lost: each press goes
    // back one page.
    void backDuringAPageChangeIsKept() {
        show();
        Navigator::i().push("PendingScreen");
        QTRY_COMPARE(depth(), 2);
        Navigator::i().push("PendingScreen");
        QTRY_COMPARE(depth(), 3);
        QObject *stack = Navigator::i().stack();
        QTRY_VERIFY(!stack->property("busy").toBool());
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(stack->property("busy").toBool());
        QCOMPARE(depth(), 2);
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_COMPARE(depth(), 1);
        QCOMPARE(currentScreen(), "LoginScreen");
        // And no further than the first screen.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!stack->property("busy").toBool());
        QCOMPARE(depth(), 1);
    }

    void unauthorizedReplyResetsToSignIn() {
        run(Api::i()._session(QVariantMap{{"token", "t"}, {"user", QVariantMap{{"id", "u1"}, {"name", "A"}}}}));
        show();
        QTRY_COMPARE(currentScreen(), "MainShell");
        Navigator::i().push("PendingScreen");
        QTRY_COMPARE(depth(), 2);
        srv->on("GET", "/api/x", Response::json(401, R"({"error":"unauthorized"})"));
        QVERIFY_THROWS_EXCEPTION(ApiError, run(Api::i().get("/x")));
        QTRY_COMPARE(currentScreen(), "LoginScreen");
        QCOMPARE(depth(), 1);
        QVERIFY(!Api::i().token());
    }
};

QTEST_MAIN(TstRoot)
#include "tst_root.moc"
