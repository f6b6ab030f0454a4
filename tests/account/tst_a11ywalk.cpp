// The real client seen through AT-SPI, as a screen reader sees it: every control of the
// introduction and of the sign-in screen is found by its role and its translated name, with
// its state, and the error banner is announced as an alert. The client runs as its own
// process on the test display; this program walks its tree over the accessibility bus.
// test-lock: display keyring
// test-serial
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/account/registration.h"
#include "app/core/i18n.h"
#include "support/realclient.h"

using devserver::Response;

class TstA11yWalk : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    QTemporaryDir config;
    std::unique_ptr<testenv::RealClient> client;

    std::optional<atspi::Node> waitFor(const QString &role, const QString &name, int ms = 10000) {
        return client->waitFor(role, name, ms);
    }
    QString tree() { return client->tree(); }
    static void type(const QString &text) { QVERIFY(testenv::RealClient::type(text)); }

private slots:
    void initTestCase() {
        if (const QString why = testenv::RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        client = std::make_unique<testenv::RealClient>();
        QVERIFY2(client->a11y->isConnected(), qPrintable(client->a11y->error()));

        testenv::resetApp();
        testenv::run(I18n::instance().setLang("en"));
        srv = std::make_unique<devserver::TestServer>();
        srv->on("GET", "/api/auth/config", Response::json(200, R"({"forgot":true,"register":true})"));
        srv->on("POST", "/api/auth/login", Response::json(401, R"({"error":"invalid_credentials"})"));

        // A first run in English: no introduction flag, the language stored.
        QVERIFY(QDir().mkpath(config.path() + "/Tovimbra"));
        QFile conf(config.path() + "/Tovimbra/Tovimbra.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nlang=en\n");
        conf.close();

        QVERIFY2(client->start(config.path(), QString::fromStdString(srv->origin())),
                 "the client never appeared on the accessibility bus");
    }

    void cleanupTestCase() {
        if (client) client->stop();
    }

    void introductionControlsHaveRolesAndNames() {
        QVERIFY2(waitFor("push button", tx("onb_skip")), qPrintable(tree()));
        auto next = waitFor("push button", tx("onb_next"));
        QVERIFY2(next, qPrintable(tree()));
        QVERIFY(next->has(atspi::Focused));  // Enter goes on from the start
        QVERIFY2(waitFor("label", tx("onb1_title")), qPrintable(tree()));
        QVERIFY2(waitFor("label", tx("onb1_text")), qPrintable(tree()));
        QVERIFY2(waitFor("page tab list", tx("onb_slide", {{"n", 1}, {"total", 3}})), qPrintable(tree()));
        QVERIFY2(waitFor("page tab", tx("app_name")), qPrintable(tree()));  // the page, by its title

        // Pressed as a screen reader presses it, the next slide is announced.
        QVERIFY(client->a11y->doAction(next->ref, "Press"));
        QVERIFY2(waitFor("page tab list", tx("onb_slide", {{"n", 2}, {"total", 3}})), qPrintable(tree()));
        QVERIFY(client->a11y->doAction(waitFor("push button", tx("onb_skip"))->ref, "Press"));
    }

    void signInControlsHaveRolesNamesAndStates() {
        auto email = waitFor("text", tx("email"));
        QVERIFY2(email, qPrintable(tree()));
        QVERIFY(email->has(atspi::Focused));  // the first field of the form
        // The password field by its label, though its text stays hidden; the page by its title.
        auto password = waitFor("text", tx("password"));
        QVERIFY2(password, qPrintable(tree()));
        QVERIFY2(waitFor("page tab", tx("login")), qPrintable(tree()));
        // Typed into, it tells a reader how long its text is, and nothing more.
        QVERIFY(testenv::RealClient::key("Tab"));
        QVERIFY(QTest::qWaitFor([&] {
            auto p = client->a11y->find(client->app, "text", tx("password"));
            return p && p->has(atspi::Focused);
        }, 5000));
        type("s3cret!");
        QTRY_COMPARE_WITH_TIMEOUT(client->a11y->text(password->ref), QString(7, QChar(0x2022)), 5000);
        QVERIFY(testenv::RealClient::key("ctrl+a BackSpace shift+Tab"));
        QTRY_COMPARE_WITH_TIMEOUT(client->a11y->text(password->ref), QString(), 5000);
        auto reveal = waitFor("check box", tx("show_password"));
        QVERIFY2(reveal, qPrintable(tree()));
        QVERIFY(!reveal->has(atspi::Checked));
        QVERIFY2(waitFor("label", tx("login_tagline")), qPrintable(tree()));
        QVERIFY2(waitFor("push button", tx("forgot_password")), qPrintable(tree()));
        QVERIFY2(waitFor("push button", tx("register")), qPrintable(tree()));
        QVERIFY2(waitFor("push button", tx("login_") + tx("browser")), qPrintable(tree()));
        QVERIFY2(waitFor("push button", tx("app_language") + ": " + tx("ui_en")), qPrintable(tree()));
        auto signIn = waitFor("push button", tx("login"));
        QVERIFY2(signIn, qPrintable(tree()));
        QVERIFY(signIn->has(atspi::Enabled));

        // The show toggle reports its state.
        QVERIFY(client->a11y->doAction(reveal->ref, "Toggle") || client->a11y->doAction(reveal->ref, "Press"));
        QVERIFY(QTest::qWaitFor([&] {
            auto box = client->a11y->find(client->app, "check box", tx("show_password"));
            return box && box->has(atspi::Checked);
        }, 5000));

        // Signing in with empty fields: an alert says why, and nothing is sent.
        QVERIFY(client->a11y->doAction(signIn->ref, "Press"));
        QVERIFY2(waitFor("alert message", tx("err_login_empty")), qPrintable(tree()));
        QCOMPARE(srv->count(), size_t(1));  // the sign-in options only
        QCOMPARE(QString::fromStdString(srv->last().path), "/api/auth/config");
    }

    // The password reset, its code step and the approval notice it can end on: each field and
    // button named. Typing goes to the client's window as keystrokes, as a user types.
    void resetAndPendingControlsHaveNames() {
        srv->on("POST", "/api/auth/forgot/start", Response::json(200, R"({"sent":true})"));
        srv->on("POST", "/api/auth/forgot/verify", Response::json(200, R"({"pending":true})"));
        auto forgot = waitFor("push button", tx("forgot_password"));
        QVERIFY2(forgot, qPrintable(tree()));
        QVERIFY(client->a11y->doAction(forgot->ref, "Press"));
        auto email = waitFor("text", tx("email"));
        QVERIFY2(email, qPrintable(tree()));
        QVERIFY(QTest::qWaitFor([&] {
            auto e = client->a11y->find(client->app, "text", tx("email"));
            return e && e->has(atspi::Focused);
        }, 5000));
        type("kai@demo.test");
        auto send = waitFor("push button", tx("send_code"));
        QVERIFY2(send, qPrintable(tree()));
        QVERIFY(client->a11y->doAction(send->ref, "Press"));

        auto code = waitFor("text", tx("otp_code"));
        QVERIFY2(code, qPrintable(tree()));
        QVERIFY2(waitFor("push button", tx("resend_code")), qPrintable(tree()));
        QVERIFY2(waitFor("push button", tx("back")), qPrintable(tree()));
        QVERIFY(QTest::qWaitFor([&] {
            auto c = client->a11y->find(client->app, "text", tx("otp_code"));
            return c && c->has(atspi::Focused);
        }, 5000));
        // The code field's hint reads as a hint, not as a code typed already.
        QCOMPARE(client->a11y->text(code->ref), QString());
        type("123456");
        // The sixth digit leaves the keyboard in the code field: the user's Tab goes on to the
        // new password, not past it.
        QTest::qWait(300);
        QVERIFY2(client->a11y->states(code->ref) >> atspi::Focused & 1u, qPrintable(tree()));
        QVERIFY(testenv::RealClient::key("Tab"));
        QVERIFY(QTest::qWaitFor([&] {
            auto p = client->a11y->find(client->app, "text", tx("new_password"));
            return p && p->has(atspi::Focused);
        }, 5000));
        type("a-new-pass-2026");
        auto set = waitFor("push button", tx("set_new_password"));
        QVERIFY2(set, qPrintable(tree()));
        QVERIFY(client->a11y->doAction(set->ref, "Press"));

        QVERIFY2(waitFor("label", pendingNotice(QString(), false)), qPrintable(tree()));
        auto back = waitFor("push button", tx("back_to_login"));
        QVERIFY2(back, qPrintable(tree()));
        QCOMPARE(srv->last().body, R"({"email":"kai@demo.test","code":"123456","newPassword":"a-new-pass-2026"})");

        // Back on the sign-in screen, its e-mail field holds the address just used.
        QVERIFY(client->a11y->doAction(back->ref, "Press"));
        QVERIFY2(waitFor("push button", tx("login")), qPrintable(tree()));
        auto email2 = waitFor("text", tx("email"));
        QVERIFY2(email2, qPrintable(tree()));
        QTRY_COMPARE_WITH_TIMEOUT(client->a11y->text(email2->ref), QStringLiteral("kai@demo.test"), 5000);
    }
};

QTEST_MAIN(TstA11yWalk)
#include "tst_a11ywalk.moc"
