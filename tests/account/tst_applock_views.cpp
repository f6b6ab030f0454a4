// test-lock: keyring
// The lock screen in the real root offscreen, over the real shell, with the PIN in the real
// Secret Service: it covers sheets and dialogs, takes the keyboard, stops nothing below it,
// answers wrong PINs and gives up by signing out.
//
// `tst_applock_views --pictures DIR` instead renders the lock screen and the PIN set-up in
// every language, light and dark, to DIR for looking at.
#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtTest>

#include "app/account/applock.h"
#include "app/core/api.h"
#include "app/core/dialogs.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/startup.h"
#include "app/core/theme.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// The PIN every test sets in init() and then types to unlock. Its six digits match the "of 6
// digits" the dots announce, and it is typed one key at a time, so it must stay ASCII digits.
const QString kPin = QStringLiteral("135790");

// Returns the class name of the navigator stack's current item, or an empty string when there is
// no stack or no current item.
QString currentScreen() {
    QObject *stack = Navigator::i().stack();
    auto *item = stack ? stack->property("currentItem").value<QObject *>() : nullptr;
    if (!item) return {};
    const QString name = QString::fromLatin1(item->metaObject()->className());
    // QML types get class names such as "MainShell_QMLTYPE_12", and cutting at "_QML" leaves
    // "MainShell". If "_QML" is absent, indexOf gives -1 and left(-1) keeps the whole name.
    return name.left(name.indexOf("_QML"));
}

// Answers the requests the shell makes on start with empty but well-formed data, so show() can
// reach MainShell without a real backend.
void serveShell(devserver::TestServer &srv) {
    srv.on("GET", "/api/auth/config", Response::json(200, "{}"));
    srv.on("GET", "/api/auth/me", Response::json(200, R"({"user":{"id":"u1","name":"A"}})"));
    srv.on("GET", "/api/m/home", Response::json(200, R"({"stats":{},"active":[]})"));
    srv.on("GET", "/api/m/tasks", Response::json(200, R"({"items":[]})"));
    srv.on("GET", "/api/events", Response::json(200, R"({"items":[]})"));
    srv.on("GET", "/api/notifications/unread-count", Response::json(200, R"({"unread":0})"));
}

// Sends each character as one key click of its Latin-1 character, so only plain ASCII text such as
// digits and letters types correctly.
void typeText(QWindow *window, const QString &text) {
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// By object name through the visual tree (repeated delegates are not QObject children).
QQuickItem *findItem(QQuickItem *in, const QString &name) {
    // The search is depth-first and checks the item itself before its children, so the first match
    // in tree order wins. A null start gives null, which lets inLock() pass along a missing popup.
    if (!in) return nullptr;
    if (in->objectName() == name) return in;
    for (QQuickItem *child : in->childItems())
        if (QQuickItem *hit = findItem(child, name)) return hit;
    return nullptr;
}

// Maps the item's local centre into window coordinates for mouse clicks; an 80×40 item at scene
// (100,200) gives (140,220).
QPointF centre(QQuickItem *item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }
}  // namespace

class TstAppLockViews : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<QQuickView> view;
    // A reference to the AppLock singleton, so state set through it is the state the QML lock
    // layer reads.
    AppLock &lock = AppLock::i();

    // Waits until the navigator shows MainShell, which needs the session and onboarded flag that
    // init() sets first.
    void show() {
        view = testenv::showRoot();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_COMPARE(currentScreen(), "MainShell");
    }
    // Returns the item the root's "lockLayer" currently holds, or null when the layer holds
    // nothing. Tests use a null result to mean the lock screen is gone.
    QObject *lockScreen() const {
        auto *layer = view->rootObject()->findChild<QObject *>("lockLayer");
        return layer ? layer->property("item").value<QObject *>() : nullptr;
    }
    // Searches the lock popup's contentItem rather than the popup itself, because the popup's
    // controls live in that visual tree.
    QQuickItem *inLock(const char *name) const {
        QObject *popup = lockScreen();
        auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
        return findItem(content, QString::fromLatin1(name));
    }
    // Emits the idle timer's timeout directly, so the lock engages at once instead of after the
    // autolock delay. locked() is set synchronously, while opening the popup and moving focus to
    // the pad happen later, hence the QTRY checks.
    void engage() {
        QMetaObject::invokeMethod(&lock.idleTimer(), "timeout");
        QVERIFY(lock.locked());
        QTRY_VERIFY(lockScreen() && lockScreen()->property("opened").toBool());
        QTRY_VERIFY(inLock("pinPad") && inLock("pinPad")->hasActiveFocus());
    }
    // A popup with a text field, opened over the shell as sheets are.
    QObject *openSheet() {
        // The component is built in the view's engine and the root context, so the popup resolves
        // the same imports and style as the real shell.
        QQmlComponent c(view->engine());
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Popup {
                objectName: "sheet"
                modal: true
                focus: true
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                x: 40; y: 300; width: 400; height: 160
                TextField { objectName: "sheetField"; anchors.fill: parent; focus: true }
            }
        )", QUrl());
        QObject *sheet = c.create(qmlContext(view->rootObject()));
        if (!sheet) qWarning() << c.errorString();
        // The QObject parent keeps the popup alive alongside the content item. The "parent"
        // property is the Popup's visual parent and decides which window and overlay it shows in.
        sheet->setParent(view->contentItem());
        sheet->setProperty("parent", QVariant::fromValue(view->contentItem()));
        QMetaObject::invokeMethod(sheet, "open");
        return sheet;
    }

private slots:
    // The PIN is stored through the session bus, so without one every test would fail for reasons
    // unrelated to the lock.
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the test environment (scripts/with-test-env.sh)");
    }
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        serveShell(*srv);
        // Credentials go to the keychain store so setPin() below really writes the PIN there.
        plat::Platform::i().setCredentials(std::make_shared<plat::KeychainStore>());
        testenv::resetApp(srv->origin());
        // English is set so the tests can compare on-screen and accessible texts with English
        // strings.
        run(I18n::instance().setLang("en"));
        // Marks onboarding done and sets a signed-in session so the root opens on MainShell.
        // clear() then setPin() means each test starts unlocked with exactly kPin set.
        Startup::onboarded() = true;
        run(Api::i()._session(QVariantMap{{"token", "tok-v"}, {"user", QVariantMap{{"id", "u1"}, {"name", "A"}}}}));
        run(lock.clear());
        QVERIFY(run(lock.setPin(kPin)));
        show();
    }
    void cleanup() {
        // The view goes first, so the lock screen and any test popups are destroyed before the
        // lock is cleared.
        view.reset();
        run(lock.clear());
        // Both handlers are reset to null so nothing installed during one test stays for the next.
        Api::i().onUnauthorized = nullptr;
        lock.onForgot = nullptr;
        srv.reset();
    }

    // The sheet is open and holds "ab" before locking, so the end of the test can show that the
    // same text and focus come back.
    void coversAnOpenSheetAndTakesTheKeyboard() {
        QObject *sheet = openSheet();
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *field = sheet->findChild<QQuickItem *>("sheetField");
        QVERIFY(field);
        field->forceActiveFocus();
        typeText(view.get(), "ab");
        QCOMPARE(field->property("text").toString(), "ab");

        engage();
        QVERIFY(!field->hasActiveFocus());
        QVERIFY(!qobject_cast<QQuickItem *>(Navigator::i().stack())->isEnabled());
        // Typing, Escape and clicks reach neither the field nor the sheet.
        typeText(view.get(), "xy");
        // Escape and a press outside would each close the sheet under its closePolicy, and
        // (60,320) lies inside it (x 40–440, y 300–460). The unchanged text and open state prove
        // the lock took all three.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(60, 320));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(field->property("text").toString(), "ab");
        QVERIFY(lock.locked());
        // Hidden while locked, out of the picture and from screen readers, but not closed.
        QVERIFY(!field->isVisible());
        QVERIFY(!sheet->property("visible").toBool());
        // A popup that opens later (from work going on below) is hidden too.
        QObject *late = openSheet();
        auto *lateField = late->findChild<QQuickItem *>("sheetField");
        QTRY_VERIFY(lateField->window() && !lateField->isVisible());
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(60, 320));
        typeText(view.get(), "q");
        QCOMPARE(lateField->property("text").toString(), "");
        // Pad focus and an empty count show the late popup stole neither focus nor the typed "q".
        QVERIFY(inLock("pinPad")->hasActiveFocus());
        QCOMPARE(inLock("pinPad")->property("count").toInt(), 0);
        delete late;
        // Focus is put back on the pad after deleting the late popup so the digit checks below
        // start from the pad.
        inLock("pinPad")->forceActiveFocus();

        // Digits typed on the keyboard enter the PIN; Backspace takes one back.
        auto *pad = inLock("pinPad");
        typeText(view.get(), "19");
        QCOMPARE(pad->property("count").toInt(), 2);
        QTest::keyClick(view.get(), Qt::Key_Backspace);
        QCOMPARE(pad->property("count").toInt(), 1);
        // "1" remains after Backspace, and five zeros make the six digits "100000". That wrong PIN
        // shows the error and resets the count to 0.
        typeText(view.get(), "00000");
        QTRY_COMPARE(inLock("padError")->property("text").toString(), "Wrong PIN. Tries left: 4.");
        QCOMPARE(pad->property("count").toInt(), 0);
        typeText(view.get(), kPin);
        QTRY_VERIFY(!lock.locked());
        QTRY_VERIFY(!lockScreen());
        // Nothing under it was lost, and the keyboard is back where it was.
        QVERIFY(sheet->property("opened").toBool());
        QCOMPARE(field->property("text").toString(), "ab");
        // Focus returns to the field asynchronously after the popup closes, hence QTRY. Typing "c"
        // then proves keys reach it again.
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(view.get(), "c");
        QCOMPARE(field->property("text").toString(), "abc");
        QVERIFY(qobject_cast<QQuickItem *>(Navigator::i().stack())->isEnabled());
        delete sheet;
    }

    // The same focus return as above, for a field placed directly in a page with no popup around
    // it.
    void keyboardGoesBackToThePageField() {
        QQmlComponent c(view->engine());
        c.setData("import QtQuick.Controls\nTextField { x: 20; y: 80; width: 200 }", QUrl());
        auto *field = qobject_cast<QQuickItem *>(c.create(qmlContext(view->rootObject())));
        // Placed inside the navigator stack, which the lock disables, like a field on a real page.
        field->setParentItem(qobject_cast<QQuickItem *>(Navigator::i().stack()));
        field->forceActiveFocus();
        QVERIFY(field->hasActiveFocus());
        engage();
        QVERIFY(!field->hasActiveFocus());
        typeText(view.get(), kPin);
        QTRY_VERIFY(!lock.locked());
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(view.get(), "ok");
        QCOMPARE(field->property("text").toString(), "ok");
        delete field;
    }

    void minimisingTheRootWindowLocks() {
        // With autolock at 0, minimising records pausedAt, and bringing the window back is enough
        // to lock.
        run(lock.setAutolock(0));
        view->showMinimized();
        QTRY_VERIFY(lock.pausedAt().has_value());
        view->showNormal();
        QTRY_VERIFY(lock.locked());
        QTRY_VERIFY(lockScreen());
    }

    // Accessibility must be active before the QML is built for interfaces to exist, so the view is
    // torn down and rebuilt after setActive.
    void screenReadersGetRolesAndNames() {
        // As with a screen reader running from the start.
        view.reset();
        QAccessible::setActive(true);
        show();
        engage();
        const auto check = [&](const char *name, QAccessible::Role role, const QString &text) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(inLock(name));
            QVERIFY2(a, name);
            QCOMPARE(a->role(), role);
            QCOMPARE(a->text(QAccessible::Name), text);
        };
        check("key7", QAccessible::Button, "7");
        check("keyBack", QAccessible::Button, "Delete the last digit");
        check("forgot", QAccessible::Button, "Forgot PIN?");
        check("padTitle", QAccessible::Heading, "App locked");
        // After two digits the dots report only how many were entered. Four more zeros complete
        // "120000", a wrong PIN, so the error becomes an alert.
        typeText(view.get(), "12");
        check("dots", QAccessible::Indicator, "2 of 6 digits entered");  // never the digits
        typeText(view.get(), "0000");
        QTRY_COMPARE(inLock("padError")->property("text").toString(), "Wrong PIN. Tries left: 4.");
        check("padError", QAccessible::AlertMessage, "Wrong PIN. Tries left: 4.");
    }

    void keypadWorksWithThePointer() {
        engage();
        for (const QChar d : kPin) {
            // Keys are named "key" plus the digit, so '1' looks up "key1".
            auto *key = inLock(qPrintable(QStringLiteral("key") + d));
            QVERIFY(key);
            QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre(key).toPoint());
        }
        QTRY_VERIFY(!lock.locked());
    }

    void workBelowGoesOn() {
        // A page below with a running timer and a request in flight, as a recording has.
        QQmlComponent c(view->engine());
        c.setData(R"(
            import QtQuick
            Item { property int ticks: 0
                   Timer { interval: 10; repeat: true; running: true; onTriggered: parent.ticks++ } }
        )", QUrl());
        auto *page = qobject_cast<QQuickItem *>(c.create(qmlContext(view->rootObject())));
        page->setParentItem(qobject_cast<QQuickItem *>(Navigator::i().stack()));
        // The 200 ms delay keeps the upload in flight while the lock engages.
        Response slow = Response::json(200, R"({"ok":true})");
        slow.delayMs = 200;
        srv->on("POST", "/api/sessions/s1/chunks", slow);
        bool uploaded = false;
        auto body = [&]() -> QCoro::Task<> {
            co_await Api::i().post("/sessions/s1/chunks");
            uploaded = true;
        };
        // The task is held in `upload` so it lives until the test ends. The lambda captures
        // `uploaded` by reference, which stays valid for that same span.
        auto upload = body();
        engage();
        const int before = page->property("ticks").toInt();
        // The 10 ms timer must tick more than three more times while locked, showing the lock does
        // not stop timers below it.
        QTRY_VERIFY(page->property("ticks").toInt() > before + 3);
        QTRY_VERIFY(uploaded);
        QVERIFY(lock.locked());
        delete page;
    }

    void hidesEverythingBelow() {
        QQmlComponent c(view->engine());
        c.setData("import QtQuick\nRectangle { color: 'red'; anchors.fill: parent }", QUrl());
        auto *secret = qobject_cast<QQuickItem *>(c.create(qmlContext(view->rootObject())));
        secret->setParentItem(view->contentItem());
        // z 100 places the red rectangle above the shell, so only the lock itself can cover it.
        secret->setZ(100);
        engage();
        const QColor page = lockScreen()->property("background").value<QQuickItem *>()->property("color").value<QColor>();
        const QImage shot = view->grabWindow();
        // Every sampled point must show the lock background colour, so no red shows through
        // anywhere.
        for (const QPoint p : {QPoint(5, 5), QPoint(470, 880), QPoint(20, 450)})
            QCOMPARE(shot.pixelColor(p).name(), page.name());
        delete secret;
    }

    // Cleared instead of opened (given up, signed out): what the lock hid is closed unseen,
    // not shown again for the next user.
    void clearedLockShowsNothingItHid() {
        QObject *sheet = openSheet();
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *field = sheet->findChild<QQuickItem *>("sheetField");
        engage();
        QVERIFY(!field->isVisible());
        bool shown = false;
        // The connection's context object dies at the end of this scope, which removes the lambda
        // even when a check fails early.
        QObject watching;  // the watch ends with this test, however it ends
        connect(field, &QQuickItem::visibleChanged, &watching, [&] { shown = shown || field->isVisible(); });
        run(lock.clear());
        QTRY_VERIFY(!lockScreen());
        QTRY_VERIFY(!sheet->property("opened").toBool());
        // A short wait gives time for a late reshow to happen, so `shown` can catch it.
        QTest::qWait(100);
        QVERIFY(!shown);
        QVERIFY(!field->isVisible());
        delete sheet;
    }

    // A reset of the navigation closes every popup at once, wherever it was opened from;
    // whoever waits on one hears "no choice", and the lock itself stays.
    void resetClosesEveryPopup() {
        // A JS array plus a closure that pushes String(v) for every callback call, so the test can
        // count the answers and read them back in JS form.
        QJSValue heard = view->engine()->newArray();
        QJSValue callback = view->engine()->evaluate("(function(list) { return function(v) { list.push(String(v)) } })")
                                .call({heard});
        auto *from = qobject_cast<QQuickItem *>(Navigator::i().stack());
        std::unique_ptr<Dialogs> dialogs(Dialogs::create(nullptr, nullptr));
        QPointer<QObject> dialog = dialogs->confirm(from, {{"title", "Delete it?"}}, callback);
        QPointer<QObject> picker = dialogs->pickSheet(from, "Pick", QVariantList{QVariantMap{{"value", "a"}, {"label", "A"}}},
                                                      QVariant(), callback);
        QPointer<QObject> sheet = openSheet();
        QVERIFY(dialog && picker && sheet);
        QTRY_VERIFY(dialog->property("opened").toBool() && picker->property("opened").toBool() &&
                    sheet->property("opened").toBool());
        engage();
        // Called while locked, so the reset must close the popups under the lock and leave the
        // lock itself open.
        Navigator::i().resetTo("LoginScreen");
        // Gone in the same turn: no frame shows them over the new page.
        QVERIFY(!sheet->property("visible").toBool());
        QVERIFY(!dialog || !dialog->property("visible").toBool());
        QVERIFY(!picker || !picker->property("visible").toBool());
        // QPointer becomes null once an object is deleted, so this waits for both dialogs to be
        // destroyed.
        QTRY_VERIFY(!dialog && !picker);  // closed, and deleted as closed popups are
        // One answer comes from each dialog. Sorting makes the comparison independent of the order
        // they close in.
        QCOMPARE(heard.property("length").toInt(), 2);
        QStringList answers{heard.property(0).toString(), heard.property(1).toString()};
        answers.sort();
        QCOMPARE(answers, QStringList({"false", "undefined"}));
        QVERIFY(!sheet->property("opened").toBool());
        QVERIFY(lock.locked());
        QVERIFY(lockScreen() && lockScreen()->property("opened").toBool());
        delete sheet;
    }

    void givingUpSignsOutToTheSignInScreen() {
        engage();
        auto *forgot = inLock("forgot");
        QVERIFY(forgot);
        QCOMPARE(forgot->property("text").toString(), "Forgot PIN?");
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre(forgot).toPoint());
        QObject *dlg = nullptr;
        QTRY_VERIFY((dlg = view->contentItem()->findChild<QObject *>("confirmDialog")) &&
                    dlg->property("opened").toBool());
        // The confirm dialog must sit above the lock in z, or the lock would cover it and take its
        // clicks.
        QVERIFY(dlg->property("z").toReal() > lockScreen()->property("z").toReal());
        QCOMPARE(dlg->property("title").toString(), "Sign out and remove the PIN?");
        auto *dlgContent = dlg->property("contentItem").value<QQuickItem *>();
        // Keep: still locked, still signed in.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre(dlgContent->findChild<QQuickItem *>("keepButton")).toPoint());
        QTRY_VERIFY(!view->contentItem()->findChild<QObject *>("confirmDialog"));
        QVERIFY(lock.locked());
        QVERIFY(Api::i().token());
        // Confirm: signed out, the lock gone, the sign-in screen alone.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre(forgot).toPoint());
        QTRY_VERIFY((dlg = view->contentItem()->findChild<QObject *>("confirmDialog")) &&
                    dlg->property("opened").toBool());
        auto *confirm = dlg->property("contentItem").value<QQuickItem *>()->findChild<QQuickItem *>("confirmButton");
        QCOMPARE(confirm->property("text").toString(), "Sign out");
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre(confirm).toPoint());
        QTRY_VERIFY(!lock.locked());
        QTRY_COMPARE(currentScreen(), "LoginScreen");
        // Depth 1 means the sign-in screen replaced the stack rather than being pushed over the
        // shell.
        QCOMPARE(Navigator::i().stack()->property("depth").toInt(), 1);
        QVERIFY(!Api::i().token());
        QVERIFY(!lock.hasPin());
        QVERIFY(!lockScreen());
    }
};

// ---- pictures -----------------------------------------------------------------------------

static int pictures(const QString &dir) {
    // Renders screenshots only; no test server runs, and nothing in the loop compares results.
    QDir().mkpath(dir);
    // Fake credentials, so the pictures need no session bus.
    plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
    testenv::resetApp("http://127.0.0.1:9");
    Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
    // Animations off and a fixed clock make each capture show a settled, repeatable state.
    Theme::i().setAnimated(false);
    Startup::onboarded() = true;
    testenv::run(AppLock::i().setPin(kPin));
    static qint64 clock = QDateTime::currentMSecsSinceEpoch();
    AppLock::i().setClock([] { return clock; });
    // 5 languages × 2 themes give 10 runs, each saving pinflow, lock, lockwait and lockfocus
    // images, 40 files in all.
    for (const QString lang : {"th", "en", "zh", "ja", "de"}) {
        testenv::run(I18n::instance().setLang(lang));
        for (const bool dark : {false, true}) {
            Theme::i().setDark(dark);
            const QString suffix = QStringLiteral("-%1-%2.png").arg(dark ? "dark" : "light", lang);
            // A new root for each language and theme. It is destroyed when the loop body ends,
            // before the next run.
            const auto root = testenv::showRoot();
            QQuickView &view = *root;
            QTest::qWaitForWindowExposed(&view);
            // The set-up flow after a mismatch, then the lock over it after a wrong PIN.
            Navigator::i().push("PinFlowScreen", {});
            QTest::qWait(400);
            // Two different six-digit entries, so the set-up flow shows its mismatch state.
            typeText(&view, "123456");
            QTest::qWait(100);
            typeText(&view, "654321");
            QTest::qWait(400);
            view.grabWindow().save(dir + "/pinflow" + suffix);
            // Locks the way engage() does, then one wrong PIN so the "lock" image shows the error.
            QMetaObject::invokeMethod(&AppLock::i().idleTimer(), "timeout");
            QTest::qWait(300);
            typeText(&view, "000000");
            QTest::qWait(300);
            view.grabWindow().save(dir + "/lock" + suffix);
            // Four more wrong entries, five in all, for the "lockwait" image.
            for (int n = 0; n < 4; ++n) {
                typeText(&view, "000000");
                QTest::qWait(100);
            }
            view.grabWindow().save(dir + "/lockwait" + suffix);
            // Three Tabs move keyboard focus onto a control so "lockfocus" shows the focus mark.
            for (int n = 0; n < 3; ++n) QTest::keyClick(&view, Qt::Key_Tab);
            QTest::qWait(100);
            view.grabWindow().save(dir + "/lockfocus" + suffix);
            // Moves the clock AppLock reads 400 seconds ahead, with no real waiting, before the
            // right PIN is typed to unlock for the next run.
            clock += 400'000;
            typeText(&view, kPin);
            QTest::qWait(200);
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // The style is set before any QML loads, because it is fixed once a control is created.
    QQuickStyle::setStyle("Material");
    // Index 0 is the program name, so only a later "--pictures" counts. The directory is the next
    // argument, or "pictures" when none follows.
    const int at = app.arguments().indexOf("--pictures");
    if (at > 0) return pictures(app.arguments().value(at + 1, "pictures"));
    TstAppLockViews test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_applock_views.moc"
