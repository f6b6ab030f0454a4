// The real client of a user who set a PIN, as a screen reader and the keyboard meet it: it
// starts under its lock with nothing of the signed-in user to read or press, the back-off it
// finds counts down, the right PIN opens, locking again hides the page below and shuts its
// controls, and giving up on the PIN signs out. The client runs as its own process on the test display, with its session
// and PIN record in the real Secret Service.
// test-lock: display keyring
// test-serial
#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/account/applock.h"
#include "app/core/i18n.h"
#include "platform/credentialstore.h"
#include "support/realclient.h"

using devserver::Response;
using testenv::run;

namespace {
const char *kUser = R"({"id":"u1","name":"Dara Veil","email":"dara@x.test","role":"OWNER","org":{"id":"o1"},"hasPassword":true})";
// A session in progress on the dashboard: what must not be read out under the lock.
const QString kSecret = QStringLiteral("Board budget review");
const QString kEvent = QStringLiteral("Quarterly planning");
const QString kSaid = QStringLiteral("Budget lines agreed");
}  // namespace

class TstLockStart : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    QTemporaryDir config;
    std::unique_ptr<testenv::RealClient> client;
    qint64 waitUntil = 0;
    plat::KeychainStore keychain;

    QString tree() { return client->tree(); }
    // Every object of the client's tree whose name holds text, showing or not.
    QList<atspi::Node> named(const QString &text) {
        QList<atspi::Node> out;
        for (const auto &n : client->a11y->walk(client->app, false))
            if (n.name.contains(text)) out << n;
        return out;
    }
    bool readable(const QString &text) {
        for (const auto &n : named(text))
            if (n.has(atspi::Showing) || n.has(atspi::Visible)) return true;
        return false;
    }
    // The seconds of the back-off the lock shows, 0 when it shows none.
    int waitShown() {
        for (int s = 1; s <= 30; ++s)
            if (client->a11y->find(client->app, "alert message", tx("pin_wait", {{"s", s}}))) return s;
        return 0;
    }
    int pageTabs(const QString &name) {
        int n = 0;
        for (const auto &node : client->a11y->walk(client->app))
            if (node.role == QLatin1String("page tab") && node.name == name) ++n;
        return n;
    }
    bool asked(const std::string &path) {
        for (const auto &r : srv->requests())
            if (r.path == path) return true;
        return false;
    }
    int countOf(const std::string &method, const std::string &path) {
        int n = 0;
        for (const auto &r : srv->requests()) n += r.method == method && r.path == path;
        return n;
    }
    // No object of the tree, showing or not, carries any of these texts.
    void noneNamed(const QStringList &texts) {
        for (const QString &text : texts)
            QVERIFY2(named(text).isEmpty(), qPrintable(text + "\n" + atspi::Client::dump(named(text))));
    }
    // An object of that role whose name holds text, showing or not.
    std::optional<atspi::Node> anyNode(const QString &role, const QString &text) {
        for (const auto &n : client->a11y->walk(client->app, false))
            if (n.role == role && n.name.contains(text)) return n;
        return std::nullopt;
    }
    // Every object of that role and name, showing or not.
    QList<atspi::Node> allNamed(const QString &role, const QString &name) {
        QList<atspi::Node> out;
        for (const auto &n : client->a11y->walk(client->app, false))
            if (n.role == role && n.name == name) out << n;
        return out;
    }
    // Presses the first of them that has the action.
    bool pressAny(const QString &role, const QString &name) {
        for (const auto &n : allNamed(role, name))
            if (client->a11y->doAction(n.ref, "Press")) return true;
        return false;
    }
    // The session page shows its transcript, or its summary.
    bool transcriptShown() { return client->a11y->find(client->app, "list", tx("tab_transcript")).has_value(); }
    bool summaryShown() { return client->a11y->find(client->app, "push button", tx("listen_summary")).has_value(); }
    bool tabOn(const QString &name, int state) {
        for (const auto &n : client->a11y->walk(client->app))
            if (n.role == QLatin1String("page tab") && n.name == name && n.has(state)) return true;
        return false;
    }
    // What the shell's tabs load: the tasks tab's pages (the dashboard asks for open tasks too,
    // without paging), the files tab's list.
    int tasksTabAsked() {
        int n = 0;
        for (const auto &r : srv->requests()) n += r.method == "GET" && r.path == "/api/m/tasks" && ("&" + r.query).find("&page=") != std::string::npos;
        return n;
    }
    int filesTabAsked() { return countOf("GET", "/api/docs/files"); }
    void lockByMinimising() {
        QVERIFY2(client->minimiseAndRestore([&] { return client->waitFor("push button", tx("pin_forgot"), 500).has_value(); }),
                 qPrintable(tree()));
    }
    void unlock() {
        QVERIFY2(client->waitFor("indicator", tx("pin_entered", {{"n", 0}})), qPrintable(tree()));
        QVERIFY(client->activate());
        QVERIFY(testenv::RealClient::type("135790"));
        QVERIFY2(QTest::qWaitFor([&] { return !client->a11y->find(client->app, "push button", tx("pin_forgot")); }, 10000),
                 qPrintable(tree()));
    }
    bool press(const QString &role, const QString &name) {
        auto node = client->waitFor(role, name);
        return node && client->a11y->doAction(node->ref, "Press");
    }

private slots:
    void initTestCase() {
        if (const QString why = testenv::RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        client = std::make_unique<testenv::RealClient>();
        QVERIFY2(client->a11y->isConnected(), qPrintable(client->a11y->error()));
        testenv::resetApp();
        run(I18n::instance().setLang("en"));

        srv = std::make_unique<devserver::TestServer>();
        srv->on("GET", "/api/auth/me", Response::json(200, std::string(R"({"user":)") + kUser + "}"));
        srv->on("GET", "/api/m/home",
                Response::json(200, R"({"stats":{"events":1,"done":0,"sessions":1,"audioSec":0,"openTodos":0},)"
                                    R"("active":[{"id":"s1","title":"Board budget review","event":"Quarterly planning",)"
                                    R"("status":"TRANSCRIBING","progress":40}]})"));

        // Signed in with a PIN set, locking on every return to the window, and a back-off of a
        // few seconds left from an earlier run.
        run(keychain.write("token", "tok-lock"));
        run(keychain.write("lock_pin", AppLock::makeRecord("135790")));
        QVERIFY(QDir().mkpath(config.path() + "/Tovimbra"));
        QSettings conf(config.path() + "/Tovimbra/Tovimbra.conf", QSettings::IniFormat);
        conf.setValue("lang", "en");
        conf.setValue("onboarded_v1", true);
        conf.setValue("user", QString::fromUtf8(kUser));
        conf.setValue("lock_auto", 0);
        waitUntil = QDateTime::currentMSecsSinceEpoch() + 12000;
        conf.setValue("lock_until", waitUntil);
        conf.sync();
        QCOMPARE(conf.status(), QSettings::NoError);

        QVERIFY2(client->start(config.path(), QString::fromStdString(srv->origin())),
                 "the client never appeared on the accessibility bus");
    }

    void cleanupTestCase() {
        if (client) client->stop();
        try {
            run(keychain.remove("token"));
            run(keychain.remove("lock_pin"));
        } catch (...) {
        }
    }

    void startsUnderItsLockWithNothingReadable() {
        QVERIFY2(client->waitFor("heading", tx("app_lock_title")), qPrintable(tree()));
        QVERIFY2(client->waitFor("push button", tx("pin_forgot")), qPrintable(tree()));
        // The signed-in screens are there below, loaded, and none of them can be read.
        QTRY_VERIFY_WITH_TIMEOUT(asked("/api/m/home"), 10000);
        for (const QString &text : {kSecret, tx("nav_dashboard"), tx("nav_settings")})
            QVERIFY2(!readable(text), qPrintable(text + "\n" + tree()));
        // Not showing is not unreadable: no object below the lock carries the user's or the
        // backend's text, nor the names of the shell's controls.
        noneNamed({kSecret, kEvent, "Dara Veil", "dara@x.test", tx("nav_tasks"), tx("nav_files")});
        // Nor does any of them act: every object that is not showing (but the lock's own hidden
        // biometric button) is pressed, as a client that knows no names could. (The shell's tabs would switch and load what they show;
        // after unlocking, the dashboard must still be the tab shown.)
        for (const auto &n : client->a11y->walk(client->app, false))
            if (!n.has(atspi::Showing) && n.name != tx("pin_bio")) (void)client->a11y->doAction(n.ref, "Press");
        QVERIFY2(client->waitFor("heading", tx("app_lock_title")), qPrintable(tree()));
    }

    void theBackOffCountsDownAndEnds() {
        int first = 0;
        QVERIFY2(QTest::qWaitFor([&] { return (first = waitShown()) > 0; }, 5000), qPrintable(tree()));
        QVERIFY2(QTest::qWaitFor([&] {
            const int now = waitShown();
            return now > 0 && now < first;
        }, 5000), qPrintable(tree()));
        // A read of the tree while the text turns from one second to the next finds neither:
        // the wait has ended only once its deadline has passed as well.
        QVERIFY2(QTest::qWaitFor([&] { return QDateTime::currentMSecsSinceEpoch() > waitUntil && waitShown() == 0; }, 15000),
                 qPrintable(tree()));
    }

    void theRightPinOpens() {
        // The keyboard goes to the lock's PIN pad.
        auto pad = client->waitFor("indicator", tx("pin_entered", {{"n", 0}}));
        QVERIFY(pad);
        QVERIFY(client->activate());
        QVERIFY(testenv::RealClient::type("0"));
        QVERIFY2(client->waitFor("indicator", tx("pin_entered", {{"n", 1}})), qPrintable(tree()));
        QVERIFY(testenv::RealClient::type("00000"));
        QVERIFY2(client->waitFor("alert message", tx("pin_wrong", {{"n", 4}})), qPrintable(tree()));
        QVERIFY(testenv::RealClient::type("135790"));
        QVERIFY2(QTest::qWaitFor([&] { return readable(kSecret); }, 10000), qPrintable(tree()));
        QVERIFY(!readable(tx("pin_forgot")));
        // The shown tab's content is a pane named by it, beside the one tab of that name.
        QVERIFY2(client->waitFor("panel", tx("nav_dashboard"), 5000), qPrintable(tree()));
        QCOMPARE(pageTabs(tx("nav_dashboard")), 1);
        QVERIFY(tabOn(tx("nav_dashboard"), atspi::Checked));
        QCOMPARE(tasksTabAsked(), 0);
    }

    // A session page left open when the lock engages: under the lock its text cannot be read,
    // and the controls met before (the shell's tabs, the page's tabs, a transcript timestamp,
    // which would seek and play) do nothing when pressed; unlocked, the tabs' presses work.
    void controlsMetBeforeTheLockAreShutUnderIt() {
        srv->on("GET", "/api/sessions/s1",
                Response::json(200, R"({"session":{"id":"s1","title":"Board budget review","eventId":"e1","source":"LIVE",)"
                                    R"("status":"DONE","durationSec":60},"summary":{"tldr":"Short."},)"
                                    R"("audioUrl":"/files/s1.m4a","segments":[{"idx":0,"startSec":5,"endSec":9,"text":"Budget lines agreed"}]})"));
        // The recording's address: with the page's player bar the timestamps are jumps.
        srv->on("GET", "/files/s1.m4a", Response::json(404, R"({"error":"gone"})"));
        // The timestamp's name, whatever way the time is written.
        const QString playFrom = tx("play_from", {{"t", ""}}).trimmed();
        std::optional<atspi::Node> row;
        QVERIFY2(QTest::qWaitFor([&] { return (row = anyNode("list item", kSecret)).has_value(); }, 10000), qPrintable(tree()));
        QVERIFY(client->a11y->doAction(row->ref, "SetFocus"));
        QVERIFY(client->activate());
        QVERIFY(testenv::RealClient::key("Return"));
        QVERIFY2(client->waitFor("page tab", tx("tab_transcript")), qPrintable(tree()));
        QVERIFY(press("page tab", tx("tab_transcript")));
        QVERIFY2(QTest::qWaitFor([&] { return tabOn(tx("tab_transcript"), atspi::Selected); }, 5000), qPrintable(tree()));
        std::optional<atspi::Node> stamp;
        QVERIFY2(QTest::qWaitFor([&] { return (stamp = anyNode("push button", playFrom)).has_value(); }, 10000),
                 qPrintable(tree()));
        QVERIFY(press("page tab", tx("tab_summary")));
        QVERIFY2(QTest::qWaitFor([&] { return tabOn(tx("tab_summary"), atspi::Selected); }, 5000), qPrintable(tree()));
        QList<atspi::Node> met{*stamp};
        for (const QString &name : {tx("tab_transcript"), tx("nav_tasks"), tx("nav_files")}) {
            const auto found = allNamed("page tab", name);
            QVERIFY2(!found.isEmpty(), qPrintable(name + "\n" + tree()));
            met += found;
        }
        // The files tab loaded its list at start-up; pressing its tab loads it again.
        const int filesBefore = filesTabAsked();

        lockByMinimising();
        noneNamed({kSecret, kEvent, kSaid, "Short.", "Dara Veil", playFrom});
        for (const auto &node : met)
            QVERIFY2(!client->a11y->doAction(node.ref, "Press"), qPrintable(node.name));

        unlock();
        QVERIFY2(QTest::qWaitFor([&] { return summaryShown(); }, 5000), qPrintable(tree()));
        QVERIFY(!transcriptShown());
        QVERIFY(tabOn(tx("tab_summary"), atspi::Selected));
        QCOMPARE(tasksTabAsked(), 0);
        QCOMPARE(filesTabAsked(), filesBefore);

        // The same presses, unlocked: the strip's tabs turn the page, the shell's tabs load
        // their lists.
        QVERIFY(press("page tab", tx("tab_transcript")));
        QVERIFY2(QTest::qWaitFor([&] { return tabOn(tx("tab_transcript"), atspi::Selected) && transcriptShown(); }, 5000),
                 qPrintable(tree()));
        QVERIFY(pressAny("page tab", tx("nav_tasks")));
        QTRY_COMPARE_WITH_TIMEOUT(tasksTabAsked(), 1, 10000);
        QVERIFY(pressAny("page tab", tx("nav_files")));
        QTRY_COMPARE_WITH_TIMEOUT(filesTabAsked(), filesBefore + 1, 10000);
        // Back to the shell.
        QVERIFY(client->activate());
        QVERIFY(testenv::RealClient::key("Escape"));
        QVERIFY2(client->waitFor("page tab", tx("nav_settings")), qPrintable(tree()));
    }

    // Locked again on the settings tab: nothing of it can be read; giving up on the PIN
    // signs out and removes the session and the PIN record from the keychain.
    void lockedAgainHidesThePageAndForgotSignsOut() {
        QVERIFY(press("page tab", tx("nav_settings")));
        QVERIFY2(client->waitFor("panel", tx("nav_settings"), 5000), qPrintable(tree()));
        QCOMPARE(pageTabs(tx("nav_settings")), 1);
        QVERIFY2(client->waitFor("label", "Dara Veil · dara@x.test"), qPrintable(tree()));

        lockByMinimising();
        QVERIFY2(QTest::qWaitFor([&] { return !readable("Dara Veil") && !readable(tx("profile")); }, 5000),
                 qPrintable(tree()));
        noneNamed({"Dara Veil", "dara@x.test", tx("profile"), tx("nav_settings")});

        // By the keyboard: Space on "forgot"; the question starts on its safe answer, so Tab to
        // the sign-out button and Enter there.
        QVERIFY2(client->pressByKeyboard("push button", tx("pin_forgot")), qPrintable(tree()));
        QVERIFY(testenv::RealClient::key("Tab"));
        QVERIFY(testenv::RealClient::key("Return"));
        QVERIFY2(client->waitFor("text", tx("email")), qPrintable(tree()));
        QTRY_VERIFY_WITH_TIMEOUT(!run(keychain.read("token")).has_value(), 5000);
        QVERIFY(!run(keychain.read("lock_pin")).has_value());
        QVERIFY(!readable(tx("pin_forgot")));
    }
};

QTEST_MAIN(TstLockStart)
#include "tst_lockstart.moc"
