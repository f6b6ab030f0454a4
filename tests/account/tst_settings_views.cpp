// The settings tab, the member list and the notification list as views offscreen, against the
// stand-in's demo backend: a whole desktop session that never reaches the push service, and
// the texts and names of every entry in all five languages.
#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/account/settings.h"
#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/startup.h"
#include "app/core/toast.h"
#include "app/home/shellstate.h"
#include "app/notifications/notifications.h"
#include "backend.h"
#include "support/fakes.h"
#include "support/testenv.h"
#include "../home/quickfind.h"

using homeview::findAll;
using homeview::findItem;
using homeview::textsInside;
using testenv::run;

namespace {
QString currentScreen() {
    QObject *stack = Navigator::i().stack();
    auto *item = stack ? stack->property("currentItem").value<QObject *>() : nullptr;
    return item ? item->objectName() : QString();
}

}  // namespace

class TstSettingsViews : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<devserver::Backend> backend;
    std::unique_ptr<QQuickView> view;

    QQuickItem *root() const { return view->rootObject(); }
    QStringList paths() const {
        QStringList out;
        for (const auto &r : srv->requests()) out << QString::fromStdString(r.path);
        return out;
    }
    // The demo account signed in and the whole interface shown from its root.
    void startSignedIn(const char *lang) {
        run(I18n::instance().setLang(lang));
        run(Api::i().login(devserver::kDemoEmail, devserver::kDemoPassword));
        view = testenv::showRoot();
        QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().value(0).toString()));
        QTRY_COMPARE(currentScreen(), "MainShell");
    }
    ShellState *shell() const { return root()->findChild<ShellState *>(); }

private slots:
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        backend = std::make_unique<devserver::Backend>(srv->origin());
        for (const char *m : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            srv->on(m, "*", devserver::Handler([b = backend.get()](const devserver::Request &r) { return b->handle(r); }));
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp(srv->origin());
        Startup::onboarded() = true;
    }
    void cleanup() {
        view.reset();
        srv.reset();
        backend.reset();
    }

    // Sign-in, the dashboard and its bell, the notification list and a tap on one, the settings
    // tab, the member list, a profile change, sign-out: nothing goes to /m/push/*.
    void wholeSessionSendsNothingToPush() {
        startSignedIn("en");
        QTRY_VERIFY(paths().contains("/api/notifications/unread-count"));
        QQuickItem *bell = findItem(root(), "notificationBell");
        QVERIFY(bell);
        QTRY_VERIFY(findItem(bell, "bellBadge"));  // the demo account has unread ones
        QMetaObject::invokeMethod(bell, "clicked");
        QTRY_COMPARE(currentScreen(), "NotificationsScreen");
        QTRY_VERIFY(findItem(root(), "notif_n2"));
        QMetaObject::invokeMethod(findItem(root(), "notif_n2"), "clicked");  // a shared file: the files tab
        QTRY_COMPARE(currentScreen(), "MainShell");
        QTRY_COMPARE(shell()->current(), ShellState::kFilesTab);
        QTRY_VERIFY(paths().count("/api/notifications/unread-count") >= 2);  // read again when the list closed

        shell()->go(ShellState::kSettingsTab);
        QTRY_VERIFY(findItem(root(), "usageCard"));
        QQuickItem *team = findItem(root(), "teamTile");
        QVERIFY(team);
        QMetaObject::invokeMethod(team, "clicked");
        QTRY_COMPARE(currentScreen(), "TeamScreen");
        QTRY_VERIFY(findItem(root(), "member_u4"));
        QVERIFY(findItem(findItem(root(), "member_u4"), "approve"));  // waits for approval
        QVERIFY(!findItem(findItem(root(), "member_u1"), "remove"));   // one's own row
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_COMPARE(currentScreen(), "MainShell");

        ProfileForm form;
        form.setProperty("name", "Dara D.");
        run(form.save());
        auto *settings = root()->findChild<SettingsState *>();
        QVERIFY(settings);
        QTRY_COMPARE(findItem(root(), "profileTile")->property("subtitle").toString(),
                     "Dara D. · " + QString(devserver::kDemoEmail));
        run(settings->logout());
        QTRY_COMPARE(currentScreen(), "LoginScreen");

        const QStringList seen = paths();
        for (const char *p : {"/api/auth/login", "/api/notifications", "/api/notifications/read", "/api/m/storage",
                              "/api/users", "/api/auth/profile"})
            QVERIFY2(seen.contains(p), p);
        for (const QString &p : seen) QVERIFY2(!p.startsWith("/api/m/push"), qPrintable(p));
    }

    // The team page's page-size drop-down shows its whole label ("10 pro Seite") in every
    // language.
    void teamPageSizeFits_data() {
        QTest::addColumn<QString>("lang");
        for (const char *l : {"th", "en", "zh", "ja", "de"}) QTest::newRow(l) << QString::fromLatin1(l);
    }
    void teamPageSizeFits() {
        QFETCH(QString, lang);
        startSignedIn(qPrintable(lang));
        Navigator::i().push("TeamScreen");
        QTRY_COMPARE(currentScreen(), "TeamScreen");
        QTRY_VERIFY(findItem(root(), "member_u4"));
        QQuickItem *box = findItem(root(), "sizeBox");
        QVERIFY(box);
        auto *label = box->property("contentItem").value<QQuickItem *>();
        QVERIFY(label);
        QVERIFY(!box->property("displayText").toString().isEmpty());
        QVERIFY2(label->implicitWidth() <= label->width() + 0.5,
                 qPrintable(QStringLiteral("%1 needs %2, has %3").arg(box->property("displayText").toString())
                                .arg(label->implicitWidth()).arg(label->width())));
    }

    // Once the add-member sheet has closed, saved or not, the keyboard is back on the team
    // screen: Escape and Alt+Left leave it.
    void teamKeysAfterTheAddSheet_data() {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("closed, Escape") << false << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("closed, Alt+Left") << false << int(Qt::Key_Left) << int(Qt::AltModifier);
        QTest::newRow("saved, Escape") << true << int(Qt::Key_Escape) << int(Qt::NoModifier);
    }
    void teamKeysAfterTheAddSheet() {
        QFETCH(bool, saved);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        startSignedIn("en");
        Navigator::i().push("TeamScreen");
        QTRY_COMPARE(currentScreen(), "TeamScreen");
        QTRY_VERIFY(findItem(root(), "member_u4"));
        QMetaObject::invokeMethod(findItem(root(), "addUser"), "clicked");
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = root()->findChild<QObject *>("AddUserSheet")) && sheet->property("opened").toBool());
        if (saved)
            QMetaObject::invokeMethod(sheet, "finish");
        else
            QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!root()->findChild<QObject *>("AddUserSheet"));
        QCOMPARE(currentScreen(), "TeamScreen");
        QTest::keyClick(view.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(currentScreen(), "MainShell");
    }

    // While the deletion runs its sheet stays: Escape, a click outside and its close button end
    // nothing, so the answer still brings the notice and the sign-in screen.
    void accountDeletionKeepsItsSheetUntilItsAnswer() {
        testenv::Gate gate;
        srv->on("DELETE", "/api/auth/account", devserver::Handler([&gate, b = backend.get()](const devserver::Request &r) {
            gate.wait();
            return b->handle(r);
        }));
        startSignedIn("en");
        shell()->go(ShellState::kSettingsTab);
        QTRY_VERIFY(findItem(root(), "deleteAccountButton"));
        QMetaObject::invokeMethod(findItem(root(), "deleteAccountButton"), "clicked");
        QPointer<QObject> sheet;
        QTRY_VERIFY((sheet = root()->findChild<QObject *>("DeleteAccountSheet")) && sheet->property("opened").toBool());
        auto *close = sheet->findChild<QQuickItem *>("sheetClose");
        QVERIFY(close);
        QVERIFY(close->isEnabled());
        auto *password = root()->findChild<QQuickItem *>("deletePassword");
        QVERIFY(password);
        QTRY_VERIFY(password->property("field").value<QQuickItem *>()->hasActiveFocus());
        for (const char *c = devserver::kDemoPassword; *c; ++c) QTest::keyClick(view.get(), *c);
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE(srv->count("DELETE", "/api/auth/account"), size_t(1));
        // Whatever fails below, the deletion ends here and not in the next test.
        struct Answer {
            testenv::Gate &gate;
            ~Answer() {
                gate.open();
                QTest::qWaitFor([] { return !Api::i().token(); }, 5000);
            }
        } answer{gate};

        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(240, 30));  // on the shade above it
        QCoreApplication::processEvents();
        QVERIFY(sheet);
        QVERIFY(sheet->property("opened").toBool());
        QVERIFY(!close->isEnabled());

        gate.open();
        QTRY_COMPARE(currentScreen(), "LoginScreen");
        QCOMPARE(Toast::i().text(), tx("account_deleted"));
        QVERIFY(!Api::i().token());
        QTRY_VERIFY(!sheet);
    }

    // With the keyboard alone: Enter on the profile entry opens its sheet with the name field
    // focused, Enter there saves and closes it; Escape closes the password sheet unsent.
    void profileSheetByKeyboard() {
        startSignedIn("en");
        shell()->go(ShellState::kSettingsTab);
        QTRY_VERIFY(findItem(root(), "usageCard"));
        findItem(root(), "profileTile")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(view.get(), Qt::Key_Return);
        QObject *sheet = nullptr;
        QTRY_VERIFY((sheet = root()->findChild<QObject *>("ProfileSheet")) && sheet->property("opened").toBool());
        auto *name = root()->findChild<QQuickItem *>("profileNameInput");
        QVERIFY(name);
        QTRY_VERIFY(name->hasActiveFocus());
        QTest::keyClick(view.get(), Qt::Key_End);
        QTest::keyClick(view.get(), ' ');
        QTest::keyClick(view.get(), 'K', Qt::ShiftModifier);
        srv->clear();
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_VERIFY(!root()->findChild<QObject *>("ProfileSheet"));
        QCOMPARE(srv->count("PATCH", "/api/auth/profile"), size_t(1));
        QCOMPARE(srv->last("PATCH", "/api/auth/profile").body, R"({"name":"Dara Demo K"})");
        QCOMPARE(Toast::i().text(), tx("saved"));

        findItem(root(), "passwordTile")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(view.get(), Qt::Key_Space);
        QTRY_VERIFY((sheet = root()->findChild<QObject *>("PasswordSheet")) && sheet->property("opened").toBool());
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!root()->findChild<QObject *>("PasswordSheet"));
        // Escape sends nothing: still only the one profile change, and no password request.
        QCOMPARE(srv->count("PATCH", "/api/auth/profile"), size_t(1));
        QCOMPARE(srv->count("POST", "/api/auth/*"), size_t(0));
    }

    // The list by keyboard: Enter on the bell opens it, arrows move, Delete removes the row at
    // once, Enter opens it; "read all" shows only while something is unread.
    void notificationListByKeyboard() {
        startSignedIn("en");
        QQuickItem *bell = nullptr;
        QTRY_VERIFY((bell = findItem(root(), "notificationBell")));
        bell->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_VERIFY(findItem(root(), "notif_n1"));
        QQuickItem *list = findItem(root(), "notificationList");
        QTRY_VERIFY(list->hasActiveFocus());
        QVERIFY(findItem(root(), "readAll"));
        srv->clear();
        QTest::keyClick(view.get(), Qt::Key_Down);
        QTest::keyClick(view.get(), Qt::Key_Delete);
        QVERIFY(!findItem(root(), "notif_n2"));
        // The bell's poll may fall in here: only the requests these keys make are counted.
        QTRY_COMPARE(srv->count("DELETE", "/api/notifications/*"), size_t(1));
        QCOMPARE(srv->last("DELETE", "/api/notifications/*").target, "/api/notifications/n2");
        QMetaObject::invokeMethod(findItem(root(), "readAll"), "clicked");
        QTRY_VERIFY(!findItem(root(), "readAll"));
        QVERIFY(!findItem(root(), "unreadDot"));
        QTRY_COMPARE(srv->count("POST", "/api/notifications/read"), size_t(1));
        QCOMPARE(srv->last("POST", "/api/notifications/read").body, R"({"all":true})");
        QCOMPARE(srv->count("DELETE", "/api/notifications/*"), size_t(1));
    }

    void textsStayInTheirBoxes_data() {
        QTest::addColumn<QString>("lang");
        for (const char *l : {"th", "en", "zh", "ja", "de"}) QTest::newRow(l) << QString(l);
    }
    void textsStayInTheirBoxes() {
        QFETCH(QString, lang);
        startSignedIn(qPrintable(lang));
        shell()->go(ShellState::kSettingsTab);
        QTRY_VERIFY(findItem(root(), "usageCard"));
        QList<QQuickItem *> boxes;
        findAll(root(), [](QQuickItem *i) { return i->objectName().endsWith("Tile") || i->objectName() == "usageCard"; }, boxes);
        QVERIFY(boxes.size() >= 9);
        // A card filled by a reply is laid out on the next polish, before it is drawn.
        for (QQuickItem *box : boxes) QTRY_VERIFY2(box->height() > 0, qPrintable(box->objectName()));
        for (QQuickItem *box : boxes) textsInside(box);
        // The language block's hint and button line up under its title like a tile's subtitle.
        const auto sceneX = [](QQuickItem *i) { return i->mapToScene(QPointF(0, 0)).x(); };
        QQuickItem *title = findItem(root(), "langTitle");
        QVERIFY(title);
        QVERIFY(sceneX(title) > sceneX(findItem(root(), "langBlock")));
        QCOMPARE(sceneX(findItem(root(), "langHint")), sceneX(title));
        QCOMPARE(sceneX(findItem(root(), "langButton")), sceneX(title));
        Navigator::i().push("TeamScreen");
        QTRY_VERIFY(findItem(root(), "member_u4"));
        textsInside(findItem(root(), "member_u4"));
        Navigator::i().push("NotificationsScreen");
        QTRY_VERIFY(findItem(root(), "notif_n1"));
        for (const char *n : {"notif_n1", "notif_n3", "notif_n5"}) textsInside(findItem(root(), n));
    }

    void entriesHaveRoleAndName() {
        startSignedIn("en");
        shell()->go(ShellState::kSettingsTab);
        QTRY_VERIFY(findItem(root(), "usageCard"));
        struct Want {
            const char *object;
            QAccessible::Role role;
            QString name;
        };
        const QList<Want> wants{
            {"profileTile", QAccessible::Button, tx("profile")},
            {"passwordTile", QAccessible::Button, tx("change_password")},
            {"lockTile", QAccessible::Button, tx("app_lock")},
            {"teamTile", QAccessible::Button, tx("team")},
            {"versionTile", QAccessible::StaticText, tx("app_name")},
            {"termsTile", QAccessible::Button, tx("terms_of_service")},
            {"langButton", QAccessible::Button, tx("ui_en")},
            {"logoutButton", QAccessible::Button, tx("logout")},
            {"deleteAccountButton", QAccessible::Button, tx("delete_account")},
        };
        for (const Want &w : wants) {
            QQuickItem *item = findItem(root(), w.object);
            QVERIFY2(item, w.object);
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
            QVERIFY2(a, w.object);
            QCOMPARE(a->role(), w.role);
            QCOMPARE(a->text(QAccessible::Name), w.name);
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(findItem(root(), "lockTile"))->text(QAccessible::Description),
                 tx("app_lock_hint"));
        // Tab reaches the last control, and the page scrolls it into view.
        findItem(root(), "profileTile")->forceActiveFocus(Qt::TabFocusReason);
        QQuickItem *last = findItem(root(), "deleteAccountButton");
        for (int i = 0; i < 20 && !last->hasActiveFocus(); ++i) QTest::keyClick(view.get(), Qt::Key_Tab);
        QVERIFY(last->hasActiveFocus());
        const QRectF shown = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
        QVERIFY2(shown.bottom() <= findItem(root(), "navBar")->mapRectToScene(QRectF(0, 0, 1, 1)).top() + 0.5,
                 qPrintable(QString::number(shown.bottom())));
    }
};

QTEST_MAIN(TstSettingsViews)
#include "tst_settings_views.moc"
