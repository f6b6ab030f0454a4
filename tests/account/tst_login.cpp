// The sign-in screen's state against the stand-in over loopback: what crosses the wire, the
// error texts, and the browser sign-in on the real loopback listener.
// test-lock: keyring signin-port
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/account/loginstate.h"
#include "app/core/navigator.h"
#include "platform/platform.h"
#include "platform/websignin.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
const char *kUser = R"({"id":"u1","name":"Alice","email":"alice@example.com"})";

bool portFree(int port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

struct Reply {
    int status = 0;
    QByteArray type, body;
};

// A request to the loopback listener, as a browser (or any local program) would send it.
Reply fetch(QByteArray verb, const QString &target) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoginState::kCallbackPort) + target));
    QNetworkReply *r = nam.sendCustomRequest(req, verb);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!r->isFinished()) loop.exec();
    Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
              r->header(QNetworkRequest::ContentTypeHeader).toByteArray(), r->readAll()};
    delete r;
    return out;
}

QStringList ourHeaders(const devserver::Recorded &r) {
    QStringList out;
    for (const auto &[k, v] : r.headers) {
        const QString name = QString::fromStdString(k);
        if (QStringList{"Authorization", "X-Timezone", "X-Lang", "Content-Type"}.contains(name)) out << name;
    }
    return out;
}
}  // namespace

class TstLogin : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::shared_ptr<plat::LoopbackWebSignIn> web;
    std::shared_ptr<fakes::UrlOpener> opener;
    std::shared_ptr<fakes::BringToFront> front;
    QObject stack;  // stands in for the root's navigation
    std::unique_ptr<QSignalSpy> resets, pushes;

    // Nothing of a session anywhere: memory, credential store, key-value store.
    void verifyNothingStored() {
        QVERIFY(!Api::i().token());
        QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>());
        QVERIFY(!plat::Platform::i().kv().contains("user"));
        QVERIFY(!plat::Platform::i().kv().contains("token"));
    }

private slots:
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        testenv::resetApp(srv->origin());
        run(I18n::instance().setLang("en"));
        web = std::make_shared<plat::LoopbackWebSignIn>();
        opener = std::make_shared<fakes::UrlOpener>();
        front = std::make_shared<fakes::BringToFront>();
        plat::Platform::i().install<plat::WebSignIn>(web);
        plat::Platform::i().install<plat::UrlOpener>(opener);
        plat::Platform::i().install<plat::BringToFront>(front);
        Navigator::i().attach(&stack);
        resets = std::make_unique<QSignalSpy>(&Navigator::i(), &Navigator::resetRequested);
        pushes = std::make_unique<QSignalSpy>(&Navigator::i(), &Navigator::pushRequested);
    }
    void cleanup() {
        Navigator::i().detach(&stack);
        web.reset();
        plat::Platform::i().uninstall<plat::WebSignIn>();
        srv.reset();
        QVERIFY(portFree(LoginState::kCallbackPort));
    }

    void signInSendsTrimmedLowerCasedMailAndTheUntouchedPassword() {
        srv->on("POST", "/api/auth/login", Response::json(200, std::string(R"({"token":"tok-9","user":)") + kUser + "}"));
        srv->on("GET", "/api/m/home", Response::json(200, R"({"stats":{},"active":[]})"));
        LoginState st;
        st.setEmail("  Alice@Example.COM ");
        st.setPassword(" p w ");
        run(st.signIn());

        const auto sent = srv->last();
        QCOMPARE(sent.method, "POST");
        QCOMPARE(sent.path, "/api/auth/login");
        QCOMPARE(sent.body, R"({"email":"alice@example.com","password":" p w "})");
        QCOMPARE(ourHeaders(sent), QStringList{"Content-Type"});
        QCOMPARE(sent.header("Content-Type").value(), "application/json");

        QCOMPARE(resets->count(), 1);
        QCOMPARE(resets->at(0).at(0).toString(), "MainShell");
        QVERIFY(st.error().isEmpty());
        QVERIFY(!st.busy());
        QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>("tok-9"));
        QVERIFY(plat::Platform::i().kv().string("user").value_or("").contains("Alice"));
        QVERIFY(!plat::Platform::i().kv().contains("token"));

        run(Api::i().home());
        QCOMPARE(srv->last().header("Authorization").value(), "Bearer tok-9");
    }

    void failuresShowTheirTextAndStoreNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");  // empty: nothing listens
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("pending");
        QTest::newRow("wrong password") << 401 << "invalid_credentials" << "Wrong e-mail or password." << false;
        QTest::newRow("too many") << 429 << "too_many_attempts"
                                  << "Too many attempts. Please wait a moment and try again." << false;
        QTest::newRow("pending approval") << 403 << "pending_approval" << "" << true;
        QTest::newRow("unknown code") << 400 << "no_such_code" << "Something went wrong. Please try again." << false;
        QTest::newRow("refused connection") << 0 << "" << "Cannot reach the server. Check your connection." << false;
    }
    void failuresShowTheirTextAndStoreNothing() {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QFETCH(bool, pending);
        if (status == 0) {
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            const int port = gone.serverPort();
            gone.close();
            Api::i().setBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
        } else {
            srv->on("POST", "/api/auth/login",
                    Response::json(status, QStringLiteral(R"({"error":"%1"})").arg(code).toStdString()));
        }
        LoginState st;
        st.setEmail("alice@example.com");
        st.setPassword("secret-1");
        run(st.signIn());
        QCOMPARE(st.error(), shown);
        QVERIFY(!st.busy());
        QCOMPARE(resets->count(), 0);
        QCOMPARE(pushes->count(), pending ? 1 : 0);
        if (pending) QCOMPARE(pushes->at(0).at(0).toString(), "PendingScreen");
        verifyNothingStored();
    }

    void emptyFieldsAreRefusedWithoutARequest_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::newRow("both empty") << "" << "";
        QTest::newRow("blank e-mail") << "   " << "secret-pw";
        QTest::newRow("no password") << "a@b.c" << "";
    }
    void emptyFieldsAreRefusedWithoutARequest() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        srv->on("POST", "/api/auth/login", Response::json(401, R"({"error":"invalid_credentials"})"));
        LoginState st;
        st.setEmail(email);
        st.setPassword(password);
        run(st.signIn());
        QCOMPARE(srv->count(), size_t(0));
        QCOMPARE(st.error(), "Please enter your e-mail and password.");
        QVERIFY(!st.busy());
    }

    void secondAttemptWhileBusyIsIgnored() {
        srv->on("POST", "/api/auth/login", [](const devserver::Request &) {
            Response r = Response::json(401, R"({"error":"invalid_credentials"})");
            r.delayMs = 200;  // keeps the first attempt running while the second one arrives
            return r;
        });
        LoginState st;
        st.setEmail("a@b.c");
        st.setPassword("pw");
        auto first = st.signIn();
        QVERIFY(st.busy());
        run(st.signIn());
        run(st.signInWithBrowser());
        run(std::move(first));
        QCOMPARE(srv->count(), size_t(1));
        QVERIFY(opener->opened.isEmpty());
    }

    void optionsDecideTheLinks_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("forgot");
        QTest::addColumn<bool>("signUp");
        QTest::newRow("reset only") << 200 << R"({"forgot":true,"register":false})" << true << false;
        QTest::newRow("both") << 200 << R"({"forgot":true,"register":true})" << true << true;
        QTest::newRow("failed") << 500 << R"({"error":"boom"})" << false << false;
    }
    void optionsDecideTheLinks() {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(bool, forgot);
        QFETCH(bool, signUp);
        srv->on("GET", "/api/auth/config", Response::json(status, reply.toStdString()));
        LoginState st;
        run(st.loadOptions());
        QCOMPARE(st.showForgot(), forgot);
        QCOMPARE(st.showRegister(), signUp);
        // The options request carries none of the client's headers.
        QCOMPARE(ourHeaders(srv->last()), QStringList{});
    }

    void browserSignInCompletesOnTheCallback() {
        srv->on("GET", "/api/auth/me", Response::json(200, std::string(R"({"user":)") + kUser + "}"));
        LoginState st;
        auto attempt = st.signInWithBrowser();
        QCOMPARE(opener->opened.size(), 1);
        QCOMPARE(opener->opened.at(0).toString(QUrl::FullyEncoded),
                 QString::fromStdString(srv->origin()) + "/api/auth/desktop?cb=http%3A%2F%2Flocalhost%3A43823%2Fauth");
        QVERIFY(!portFree(LoginState::kCallbackPort));

        const Reply page = fetch("GET", "/auth?token=tok-b%2B1");
        QCOMPARE(page.status, 200);
        QVERIFY(page.type.startsWith("text/html"));
        QVERIFY(page.body.contains("<title>Access Granted</title>"));
        QVERIFY(page.body.contains("This page should automatically close."));
        QVERIFY(page.body.contains("window.close()"));
        run(std::move(attempt));

        QVERIFY(portFree(LoginState::kCallbackPort));
        QCOMPARE(front->calls, 1);
        const auto me = srv->last();
        QCOMPARE(me.path, "/api/auth/me");
        QCOMPARE(me.header("Authorization").value(), "Bearer tok-b+1");
        QCOMPARE(resets->count(), 1);
        QCOMPARE(resets->at(0).at(0).toString(), "MainShell");
        QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>("tok-b+1"));
        QVERIFY(st.error().isEmpty());
        QVERIFY(!st.busy());
    }

    void strayRequestsDoNotEndTheAttempt() {
        srv->on("GET", "/api/auth/me", Response::json(200, std::string(R"({"user":)") + kUser + "}"));
        LoginState st;
        auto attempt = st.signInWithBrowser();
        QCOMPARE(fetch("GET", "/favicon.ico").status, 404);
        QCOMPARE(fetch("OPTIONS", "/auth?token=evil").status, 404);
        QCOMPARE(fetch("POST", "/auth?token=evil").status, 404);
        QCOMPARE(fetch("GET", "/authx?token=evil").status, 404);
        QVERIFY(st.busy());
        QCOMPARE(srv->count(), size_t(0));
        QCOMPARE(fetch("GET", "/auth?token=good").status, 200);
        run(std::move(attempt));
        QCOMPARE(srv->count(), size_t(1));
        QCOMPARE(srv->last().header("Authorization").value(), "Bearer good");
        QCOMPARE(resets->count(), 1);
    }

    void callbacksWithoutAUsableTokenFail_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("no token") << "/auth";
        QTest::newRow("empty token") << "/auth?token=";
        QTest::newRow("space in token") << "/auth?token=a%20b";
        QTest::newRow("line break in token") << "/auth?token=a%0D%0AX-Evil:%201";
        QTest::newRow("not ascii") << "/auth?token=t%C3%B6k";
    }
    void callbacksWithoutAUsableTokenFail() {
        QFETCH(QString, target);
        LoginState st;
        auto attempt = st.signInWithBrowser();
        QCOMPARE(fetch("GET", target).status, 200);
        run(std::move(attempt));
        QCOMPARE(st.error(), "Browser sign-in did not work. Please try again.");
        QVERIFY(!st.busy());
        QCOMPARE(srv->count(), size_t(0));  // no /auth/me with such a token
        QVERIFY(portFree(LoginState::kCallbackPort));
        verifyNothingStored();
    }

    void rejectedTokenLeavesNothingBehind() {
        srv->on("GET", "/api/auth/me", Response::json(401, R"({"error":"unauthorized"})"));
        LoginState st;
        auto attempt = st.signInWithBrowser();
        QCOMPARE(fetch("GET", "/auth?token=tok-x").status, 200);
        run(std::move(attempt));
        QCOMPARE(st.error(), "Browser sign-in did not work. Please try again.");
        verifyNothingStored();
    }

    // Time-out, resume and leaving the screen end the attempt without a word.
    void cancelledAttemptsSaySomethingNot_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("application resumed") << "resume";
        QTest::newRow("screen gone") << "gone";
    }
    void cancelledAttemptsSaySomethingNot() {
        QFETCH(QString, how);
        if (how == "timeout") web->setTimeout(std::chrono::milliseconds(1));
        auto st = std::make_unique<LoginState>();
        auto attempt = st->signInWithBrowser();
        if (how == "resume") {
            QVERIFY(!portFree(LoginState::kCallbackPort));
            emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        }
        if (how == "gone") {
            QVERIFY(!portFree(LoginState::kCallbackPort));
            st.reset();
        }
        run(std::move(attempt));
        QVERIFY(portFree(LoginState::kCallbackPort));
        if (st) {
            QVERIFY(st->error().isEmpty());
            QVERIFY(!st->busy());
        }
        QCOMPARE(resets->count(), 0);
        QCOMPARE(srv->count(), size_t(0));
        // The listener is gone: a late callback reaches nobody.
        QNetworkAccessManager nam;
        QNetworkReply *late = nam.get(QNetworkRequest(QUrl("http://127.0.0.1:43823/auth?token=late")));
        QTRY_VERIFY(late->isFinished());
        QCOMPARE(late->error(), QNetworkReply::ConnectionRefusedError);
        delete late;
    }

    void goingInactiveDoesNotCancel() {
        srv->on("GET", "/api/auth/me", Response::json(200, std::string(R"({"user":)") + kUser + "}"));
        LoginState st;
        auto attempt = st.signInWithBrowser();
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(fetch("GET", "/auth?token=tok-c").status, 200);
        run(std::move(attempt));
        QCOMPARE(resets->count(), 1);
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
