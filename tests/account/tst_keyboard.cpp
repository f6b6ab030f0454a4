// The sign-in screens with the keyboard alone, on the real root offscreen against the demo
// stand-in: the introduction follows the arrows, Tab walks the sign-in screen in reading
// order, Escape and Alt+Left leave a pushed screen, the language picker is opened, walked and
// chosen from with keys, and the demo account signs in with nothing but typing and Enter.
// test-lock: keyring
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/account/loginstate.h"
#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/startup.h"
#include "support/testenv.h"

using testenv::run;

namespace {
QObject *currentPage() {
    QObject *stack = Navigator::i().stack();
    return stack ? stack->property("currentItem").value<QObject *>() : nullptr;
}
QString pageName() {
    QObject *page = currentPage();
    return page ? page->objectName() : QString();
}
// The objectName of the item with the keyboard focus, or of its nearest named ancestor.
QString focusName(QQuickWindow *w) {
    for (QQuickItem *it = w->activeFocusItem(); it; it = it->parentItem())
        if (!it->objectName().isEmpty()) return it->objectName();
    return {};
}
void type(QQuickWindow *w, const QString &text) {
    for (const QChar c : text) QTest::keyClick(w, c.toLatin1());
}
}  // namespace

class TstKeyboard : public QObject {
    Q_OBJECT
    testenv::DemoBackend demo;
    std::unique_ptr<QQuickView> view;

    void show() {
        view = testenv::showRoot();
        QVERIFY(view);
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }

private slots:
    void init() { demo.start(); }
    void cleanup() {
        view.reset();
        demo.stop();
    }

    void introductionFollowsTheArrows() {
        QVERIFY(!Startup::onboarded());
        show();
        QTRY_COMPARE(pageName(), "OnboardingScreen");
        QObject *pager = currentPage()->findChild<QObject *>("pager");
        QVERIFY(pager);
        QTRY_COMPARE(focusName(view.get()), "next");
        QTest::keyClick(view.get(), Qt::Key_Right);
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 1);
        QTest::keyClick(view.get(), Qt::Key_Right);
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 2);
        QTest::keyClick(view.get(), Qt::Key_Right);  // no slide beyond the last
        QTest::keyClick(view.get(), Qt::Key_Left);
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 1);
        // Enter presses the focused button: on to the last slide, then done.
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(pager->property("currentIndex").toInt(), 2);
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(pageName(), "LoginScreen");
    }

    void signInWalksInReadingOrderAndGoesBack() {
        Startup::onboarded() = true;
        show();
        QTRY_COMPARE(pageName(), "LoginScreen");
        // The links show once the options have arrived; the first field has the focus.
        QTRY_VERIFY(currentPage()->findChild<QQuickItem *>("register")->isVisible());
        QTRY_COMPARE(focusName(view.get()), "emailInput");
        // Down the form as it reads: the password's show toggle, the reset link under it, sign-in,
        // sign-up, the browser, the language, and round to the e-mail again.
        const QStringList order{"passwordInput", "revealToggle", "forgot", "asyncButton", "register", "asyncButton",
                                "language", "emailInput"};
        QStringList seen;
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(view.get(), Qt::Key_Tab);
            seen << focusName(view.get());
        }
        QCOMPARE(seen, order);
        // The two async buttons are sign-in, then the browser; Shift+Tab walks the same way back.
        for (int i = 0; i < 4; ++i) QTest::keyClick(view.get(), Qt::Key_Tab);
        QCOMPARE(view->activeFocusItem()->property("text").toString(), tx("login"));
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QTest::keyClick(view.get(), Qt::Key_Tab);
        QCOMPARE(view->activeFocusItem()->property("text").toString(), tx("login_") + tx("browser"));
        QStringList back;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(view.get(), Qt::Key_Backtab);
            back << focusName(view.get());
        }
        QCOMPARE(back, (QStringList{"register", "asyncButton", "forgot", "revealToggle", "passwordInput", "emailInput"}));

        // A pushed screen goes back with Escape, and with Alt+Left.
        for (const auto &back : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::AltModifier, Qt::Key_Left)}) {
            for (int i = 0; i < 5; ++i) QTest::keyClick(view.get(), Qt::Key_Backtab);
            QCOMPARE(focusName(view.get()), "forgot");
            QTest::keyClick(view.get(), Qt::Key_Return);
            QTRY_COMPARE(pageName(), "ForgotScreen");
            QTRY_COMPARE(focusName(view.get()), "emailInput");  // its first field
            QTest::keyClick(view.get(), back.key(), back.keyboardModifiers());
            QTRY_COMPARE(pageName(), "LoginScreen");
            QTRY_COMPARE(focusName(view.get()), "emailInput");
        }
        // Escape on the first screen does nothing.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QCOMPARE(Navigator::i().stack()->property("depth").toInt(), 1);
    }

    void pickLanguageThenSignInByKeyboard() {
        Startup::onboarded() = true;
        show();
        QTRY_COMPARE(pageName(), "LoginScreen");
        QTRY_COMPARE(focusName(view.get()), "emailInput");
        // Shift+Tab from the first field reaches the language button.
        QTest::keyClick(view.get(), Qt::Key_Backtab);
        QCOMPARE(focusName(view.get()), "language");
        QTest::keyClick(view.get(), Qt::Key_Return);
        // The sheet opens on the current language; the arrows walk it, Enter picks.
        QTRY_COMPARE(focusName(view.get()), "sheetRow1");
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(focusName(view.get()), "sheetRow2");
        QTest::keyClick(view.get(), Qt::Key_Down);
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(focusName(view.get()), "sheetRow4");
        QTest::keyClick(view.get(), Qt::Key_Up);
        QCOMPARE(focusName(view.get()), "sheetRow3");
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(I18n::instance().lang(), "ja");
        // The rebuilt screen, in Japanese, starts on its first field again.
        QTRY_COMPARE(pageName(), "LoginScreen");
        QTRY_COMPARE(focusName(view.get()), "emailInput");

        type(view.get(), devserver::kDemoEmail);
        QTest::keyClick(view.get(), Qt::Key_Tab);
        type(view.get(), devserver::kDemoPassword);
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(pageName(), "MainShell");
        QVERIFY(Api::i().token());
    }
};

QTEST_MAIN(TstKeyboard)
#include "tst_keyboard.moc"
