// The sign-in screen's state against the stand-in over loopback: what crosses the wire, the
// error texts, and the browser sign-in on the real loopback listener.
// test-lock: keyring signin-port
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <future>
#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTcpServer>
#include <QTcpSocket>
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

// Binding succeeds only if no socket holds the port, and the probe closes when it goes out of
// scope, so the check leaves the port free. Tests use it to assert that the callback listener is
// open (false) or released (true).
bool portFree(int port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

// Status stays 0 when the reply has no HTTP status, as on a refused connection, because an empty
// attribute converts to 0.
struct Reply {
    int status = 0;
    QByteArray type, body;
};

// A request to the loopback listener, as a browser (or any local program) would send it.
Reply fetch(QByteArray verb, const QString &target) {
    // sendCustomRequest takes any verb, so the probes can send OPTIONS and POST as well as GET to
    // the listener.
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoginState::kCallbackPort) + target));
    QNetworkReply *r = nam.sendCustomRequest(req, verb);
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The check avoids waiting forever on a reply that already finished before the finished signal
    // was connected.
    if (!r->isFinished()) loop.exec();
    // Status, content type and body are read before the reply is deleted; the manager is local, so
    // the reply cannot outlive this call.
    Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
              r->header(QNetworkRequest::ContentTypeHeader).toByteArray(), r->readAll()};
    // Deleted by hand while the local manager still exists, so no reply is left behind after the
    // call.
    delete r;
    return out;
}

// A connection to the loopback listener that sends what the test gives it, byte by byte.
std::unique_ptr<QTcpSocket> connectRaw() {
    // Returns nullptr if the listener does not accept within 5 s; every caller checks the result
    // with QVERIFY before writing.
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress::LocalHost, quint16(LoginState::kCallbackPort));
    if (!s->waitForConnected(5000)) return nullptr;
    return s;
}

// Wrapped in a "user" object, the shape /auth/me replies take in these tests, so the screen shows
// this account as the candidate.
const QString kForeignUser = R"({"user":{"id":"m1","name":"Mallory","email":"mallory@example.net"}})";

// The login collection of the Secret Service, locked and unlocked as a user would.
struct Keyring {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asks the Secret Service which collection the "default" alias points to; an empty string
    // comes back when the reply carries no arguments, as an error reply does.
    QString collection() {
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                        "org.freedesktop.Secret.Service", "ReadAlias");
        m << QString("default");
        const QDBusMessage r = bus.call(m);
        return r.arguments().isEmpty() ? QString() : qvariant_cast<QDBusObjectPath>(r.arguments().at(0)).path();
    }
    // Success is judged only by the reply's type; the reply's own contents, the locked paths and
    // any prompt, are not looked at.
    bool lock() {
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                        "org.freedesktop.Secret.Service", "Lock");
        m << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection())});
        return bus.call(m).type() == QDBusMessage::ReplyMessage;
    }
    // The test environment's keyring password, as the login screen of the desktop would give it.
    bool unlock() {
        // A "plain" session with an empty input is opened first, because the unlock call needs a
        // session path inside its secret structure.
        QDBusMessage open = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                           "org.freedesktop.Secret.Service", "OpenSession");
        open << QString("plain") << QVariant::fromValue(QDBusVariant(QString()));
        const QDBusMessage opened = bus.call(open);
        if (opened.type() != QDBusMessage::ReplyMessage) return false;
        // The session path is the second argument of the OpenSession reply.
        const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
        // Built as the Secret Service secret structure: session, empty parameters, the password
        // bytes and their content type.
        QDBusArgument secret;
        secret.beginStructure();
        secret << session << QByteArray() << QByteArray("test-keyring-pw") << QString("text/plain");
        secret.endStructure();
        // This interface unlocks the collection with the password directly, so no unlock prompt is
        // shown.
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                                        "UnlockWithMasterPassword");
        m << QVariant::fromValue(QDBusObjectPath(collection())) << QVariant::fromValue(secret);
        return bus.call(m).type() == QDBusMessage::ReplyMessage;
    }
};

// Keeps only the headers the client sets itself, in the order the recorded request lists them;
// Host and the other transport headers are dropped, so a QStringList comparison checks both which
// headers were sent and their order.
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
    // Installed as the platform's WebSignIn in init so tests can shorten its timeouts and count
    // its open connections.
    std::shared_ptr<plat::LoopbackWebSignIn> web;
    std::shared_ptr<fakes::UrlOpener> opener;
    std::shared_ptr<fakes::BringToFront> front;
    QObject stack;  // stands in for the root's navigation
    // Recreated in each init, so counts start at zero for every test and data row.
    std::unique_ptr<QSignalSpy> resets, pushes;

    // Nothing of a session anywhere: memory, credential store, key-value store.
    void verifyNothingStored() {
        // Covers every place a session can live: the token in memory, the credential store, and
        // both the "user" and "token" keys of the key-value store.
        QVERIFY(!Api::i().token());
        QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>());
        QVERIFY(!plat::Platform::i().kv().contains("user"));
        QVERIFY(!plat::Platform::i().kv().contains("token"));
    }

    // The account a session was signed in to before: kept unless the user continues.
    void signInBefore() {
        // Creates a session with token "tok-prev" and user "Prev", which the browser tests must
        // leave untouched unless the user confirms a new account.
        run(Api::i()._session(QVariantMap{{"token", "tok-prev"}, {"user", QVariantMap{{"id", "u0"}, {"name", "Prev"}}}}));
    }
    void verifyPreviousKept() {
        // All three places must still hold the earlier session: memory, the credential store and
        // the stored user record.
        QCOMPARE(Api::i().token(), std::optional<QString>("tok-prev"));
        QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>("tok-prev"));
        QVERIFY(plat::Platform::i().kv().string("user").value_or("").contains("Prev"));
    }


private slots:
    // The server starts first because resetApp needs its origin; the language is set to English
    // because the tests compare the shown error texts word for word.
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        plat::Platform::i().setCredentials(nullptr);  // the real keyring
        testenv::resetApp(srv->origin());
        run(I18n::instance().setLang("en"));
        web = std::make_shared<plat::LoopbackWebSignIn>();
        opener = std::make_shared<fakes::UrlOpener>();
        front = std::make_shared<fakes::BringToFront>();
        plat::Platform::i().install<plat::WebSignIn>(web);
        plat::Platform::i().install<plat::UrlOpener>(opener);
        plat::Platform::i().install<plat::BringToFront>(front);
        // The spies are created after the stack is attached, so every reset or push a test causes
        // is recorded.
        Navigator::i().attach(&stack);
        resets = std::make_unique<QSignalSpy>(&Navigator::i(), &Navigator::resetRequested);
        pushes = std::make_unique<QSignalSpy>(&Navigator::i(), &Navigator::pushRequested);
    }
    // The sign-in object is released and uninstalled before the server stops, and the port check
    // then fails any test that leaves the callback listener open.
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
        // The login call carries Content-Type only: no Authorization, X-Timezone or X-Lang header.
        QCOMPARE(ourHeaders(sent), QStringList{"Content-Type"});
        QCOMPARE(sent.header("Content-Type").value(), "application/json");

        QCOMPARE(resets->count(), 1);
        QCOMPARE(resets->at(0).at(0).toString(), "MainShell");
        QVERIFY(st.error().isEmpty());
        QVERIFY(!st.busy());
        // The token goes to the credential store, and only the user record goes to the key-value
        // store; the token must never appear there.
        QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>("tok-9"));
        QVERIFY(plat::Platform::i().kv().string("user").value_or("").contains("Alice"));
        QVERIFY(!plat::Platform::i().kv().contains("token"));

        // A later call must use the new token as a Bearer header, which shows the session is live
        // in memory as well as stored.
        run(Api::i().home());
        QCOMPARE(srv->last().header("Authorization").value(), "Bearer tok-9");
    }

    void failuresShowTheirTextAndStoreNothing_data() {
        QTest::addColumn<int>("status");
        // An empty code, together with status 0, selects the row in which no server answers at
        // all.
        QTest::addColumn<QString>("code");  // empty: nothing listens
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("pending");
        QTest::newRow("wrong password") << 401 << "invalid_credentials" << "Wrong e-mail or password." << false;
        QTest::newRow("too many") << 429 << "too_many_attempts"
                                  << "Too many attempts. Please wait a moment and try again." << false;
        // Pending approval shows no text; instead it pushes PendingScreen, as the pending column
        // demands.
        QTest::newRow("pending approval") << 403 << "pending_approval" << "" << true;
        QTest::newRow("unknown code") << 400 << "no_such_code" << "Something went wrong. Please try again." << false;
        QTest::newRow("refused connection") << 0 << "" << "Cannot reach the server. Check your connection." << false;
    }
    void failuresShowTheirTextAndStoreNothing() {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, shown);
        QFETCH(bool, pending);
        // An ephemeral port is bound, read and closed, so a connection to it is refused and the
        // screen must show the connection text.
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
        // Only the pending row navigates; every other failure stays on the sign-in screen without
        // a reset.
        QCOMPARE(pushes->count(), pending ? 1 : 0);
        if (pending) QCOMPARE(pushes->at(0).at(0).toString(), "PendingScreen");
        verifyNothingStored();
    }

    void secondAttemptWhileBusyIsIgnored() {
        srv->on("POST", "/api/auth/login", [](const devserver::Request &) {
            Response r = Response::json(401, R"({"error":"invalid_credentials"})");
            // 200 ms is long enough for both later attempts to arrive while the first one is still
            // waiting.
            r.delayMs = 200;  // keeps the first attempt running while the second one arrives
            return r;
        });
        LoginState st;
        auto first = st.signIn();
        QVERIFY(st.busy());
        // Both the second password sign-in and the browser sign-in must return at once while busy:
        // the server sees one request and no browser is opened.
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
        // A failed options request hides both links, so neither is shown without a positive
        // answer.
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

    void browserSignInAsksBeforeKeepingTheAccount() {
        srv->on("GET", "/api/auth/me", Response::json(200, std::string(R"({"user":)") + kUser + "}"));
        LoginState st;
        auto attempt = st.signInWithBrowser();
        QVERIFY(st.busy());
        QVERIFY(st.browserWaiting());
        QVERIFY(!st.browserOpenFailed());
        QCOMPARE(opener->opened.size(), 1);
        // The callback address is passed as the percent-encoded cb parameter of the backend's
        // desktop sign-in page.
        QCOMPARE(opener->opened.at(0).toString(QUrl::FullyEncoded),
                 QString::fromStdString(srv->origin()) + "/api/auth/desktop?cb=http%3A%2F%2Flocalhost%3A43823%2Fauth");

        // The page comes once /auth/me has vouched for the token, not before.
        const Reply page = fetch("GET", "/auth?token=tok-b%2B1");
        // The token "tok-b%2B1" decodes to "tok-b+1": the plus sign must stay a plus and not
        // become a space, as the Authorization check below shows.
        QCOMPARE(page.status, 200);
        QVERIFY(page.type.startsWith("text/html"));
        QVERIFY(page.body.contains("<title>Access Granted</title>"));
        QVERIFY(page.body.contains("This page should automatically close."));
        QVERIFY(page.body.contains("window.close()"));
        // The listener closes after one accepted callback, and the app window is raised once.
        QVERIFY(portFree(LoginState::kCallbackPort));
        QCOMPARE(front->calls, 1);

        QCOMPARE(srv->count(), size_t(1));
        const auto me = srv->last();
        QCOMPARE(me.method, "GET");
        QCOMPARE(me.path, "/api/auth/me");
        // The /auth/me check carries the client's Authorization, X-Timezone and X-Lang headers but
        // no Content-Type, unlike the login POST.
        QCOMPARE(ourHeaders(me), (QStringList{"Authorization", "X-Timezone", "X-Lang"}));
        QCOMPARE(me.header("Authorization").value(), "Bearer tok-b+1");

        // Asked, and nothing kept while the user decides.
        QVERIFY(st.confirming());
        QVERIFY(!st.browserWaiting());
        QCOMPARE(st.candidateName(), "Alice");
        QCOMPARE(st.candidateEmail(), "alice@example.com");
        verifyNothingStored();
        QCOMPARE(resets->count(), 0);

        // Confirming is what lets the pending attempt finish; only then is the token kept and
        // MainShell shown.
        st.confirmAccount(true);
        run(std::move(attempt));
        QCOMPARE(resets->count(), 1);
        QCOMPARE(resets->at(0).at(0).toString(), "MainShell");
        QCOMPARE(Api::i().token(), std::optional<QString>("tok-b+1"));
        QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>("tok-b+1"));
        QVERIFY(plat::Platform::i().kv().string("user").value_or("").contains("alice@example.com"));
        QVERIFY(st.error().isEmpty());
        QVERIFY(!st.busy());
        QVERIFY(!st.confirming());
    }

    // A web page or a local program calls the callback first with a token of its own: the
    // user sees the stranger's account and declines, or leaves; nothing of it is kept.
    void aForeignAccountIsNeverKeptWithoutConsent_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("cancel button") << "button";
        QTest::newRow("screen gone") << "gone";
    }
    // Each row ends the confirmation differently: declining, pressing cancel, or destroying the
    // screen while the attempt is still pending.
    void aForeignAccountIsNeverKeptWithoutConsent() {
        QFETCH(QString, how);
        signInBefore();
        srv->on("GET", "/api/auth/me", Response::json(200, kForeignUser.toStdString()));
        auto st = std::make_unique<LoginState>();
        auto attempt = st->signInWithBrowser();
        // The browser still gets the success page, because /auth/me accepted the token; the
        // decision to keep it comes later, from the user.
        QCOMPARE(fetch("GET", "/auth?token=evil-tok").status, 200);
        QVERIFY(st->confirming());
        QCOMPARE(st->candidateName(), "Mallory");
        QCOMPARE(st->candidateEmail(), "mallory@example.net");
        if (how == "cancel") st->confirmAccount(false);
        if (how == "button") st->cancelBrowser();
        // Destroying the screen while its attempt is pending must not crash or store anything; the
        // attempt is still run to its end below.
        if (how == "gone") st.reset();
        run(std::move(attempt));
        verifyPreviousKept();
        QCOMPARE(resets->count(), 0);
        // Only checked when the screen still exists, that is, for the "cancel" and "button" rows.
        if (st) {
            QVERIFY(st->error().isEmpty());
            QVERIFY(!st->busy());
            QVERIFY(!st->confirming());
        }
    }

    // Leaving the screen while /auth/me is asked keeps nothing, and the browser hears so.
    void screenGoneDuringTheCheckKeepsNothing() {
        // A shared future can be copied into the handler, which blocks on it until the test
        // releases it.
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        srv->on("GET", "/api/auth/me", [released](const devserver::Request &) {
            released.wait();  // holds the reply until the screen has gone
            return Response::json(200, std::string(R"({"user":)") + kUser + "}");
        });
        auto st = std::make_unique<LoginState>();
        auto attempt = st->signInWithBrowser();
        // A raw socket is used because fetch would block in its own event loop until the reply
        // came, and the screen must be destroyed while the check is still held.
        auto browser = connectRaw();
        QVERIFY(browser);
        browser->write("GET /auth?token=tok-late HTTP/1.1\r\nHost: localhost:43823\r\n\r\n");
        // Waits until the /auth/me request has reached the server, so the screen is destroyed in
        // the middle of the check.
        QTRY_COMPARE(srv->count(), size_t(1));
        st.reset();
        release->set_value();
        run(std::move(attempt));
        // The listener answers the held browser with a 403 and closes the connection instead of
        // sending a success page.
        QTRY_COMPARE(browser->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(browser->readAll().startsWith("HTTP/1.1 403 "));
        QCOMPARE(resets->count(), 0);
        verifyNothingStored();
    }

    void probesAreRefusedAndTheWaitGoesOn() {
        srv->on("GET", "/api/auth/me", Response::json(200, std::string(R"({"user":)") + kUser + "}"));
        LoginState st;
        auto attempt = st.signInWithBrowser();
        // A bare /auth and an /auth with state and code but no token get 400; other paths, other
        // verbs and a longer path such as /authx get 404.
        QCOMPARE(fetch("GET", "/auth").status, 400);
        QCOMPARE(fetch("GET", "/auth?state=x&code=1").status, 400);
        QCOMPARE(fetch("GET", "/favicon.ico").status, 404);
        QCOMPARE(fetch("OPTIONS", "/auth?token=evil").status, 404);
        QCOMPARE(fetch("POST", "/auth?token=evil").status, 404);
        QCOMPARE(fetch("GET", "/authx?token=evil").status, 404);
        // None of the probes ends the wait or reaches the backend; the attempt stays open for the
        // real callback.
        QVERIFY(st.busy());
        QVERIFY(st.browserWaiting());
        QCOMPARE(srv->count(), size_t(0));
        QCOMPARE(fetch("GET", "/auth?token=good").status, 200);
        QVERIFY(st.confirming());
        st.confirmAccount(true);
        run(std::move(attempt));
        QCOMPARE(srv->count(), size_t(1));
        // The good token, and not any of the probes, is the one checked with /auth/me.
        QCOMPARE(srv->last().header("Authorization").value(), "Bearer good");
        QCOMPARE(resets->count(), 1);
    }

    // The browser comes back with something that is not a session: it gets the failure
    // page, the screen says so, nothing is asked of the backend and nothing is kept.
    void unusableCallbacksFail_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("empty token") << "/auth?token=";
        QTest::newRow("space in token") << "/auth?token=a%20b";
        // An encoded CR LF in the token must not be accepted or passed on into a header.
        QTest::newRow("line break in token") << "/auth?token=a%0D%0AX-Evil:%201";
        QTest::newRow("not ascii") << "/auth?token=t%C3%B6k";
        // 8193 characters is one more than 8 KiB (8192).
        QTest::newRow("longer than 8 KiB") << "/auth?token=" + QString(8193, 'a');
        // An error parameter from the sign-in page counts as a failure, even though no token is
        // present.
        QTest::newRow("error from the sign-in page") << "/auth?error=access_denied";
    }
    void unusableCallbacksFail() {
        QFETCH(QString, target);
        LoginState st;
        auto attempt = st.signInWithBrowser();
        const Reply page = fetch("GET", target);
        QCOMPARE(page.status, 403);
        QVERIFY(page.body.contains("<title>Sign-in Failed</title>"));
        run(std::move(attempt));
        QCOMPARE(st.error(), "Browser sign-in did not work. Please try again.");
        QVERIFY(!st.busy());
        QVERIFY(!st.confirming());
        // Unusable tokens fail before any /auth/me request is made, and the listener is closed
        // afterwards.
        QCOMPARE(srv->count(), size_t(0));
        QVERIFY(portFree(LoginState::kCallbackPort));
        verifyNothingStored();
    }

    // A token the backend rejects gets the failure page; the session held before survives
    // (the check signs nobody out).
    void rejectedTokenGetsTheFailurePage() {
        signInBefore();
        srv->on("GET", "/api/auth/me", Response::json(401, R"({"error":"unauthorized"})"));
        LoginState st;
        auto attempt = st.signInWithBrowser();
        const Reply page = fetch("GET", "/auth?token=tok-x");
        QCOMPARE(page.status, 403);
        QVERIFY(page.body.contains("<title>Sign-in Failed</title>"));
        run(std::move(attempt));
        // The rejected token was really tried with /auth/me before the failure page was sent.
        QCOMPARE(srv->last().header("Authorization").value(), "Bearer tok-x");
        QCOMPARE(st.error(), "Browser sign-in did not work. Please try again.");
        QVERIFY(!st.confirming());
        verifyPreviousKept();
    }

    void connectionsAreCapped() {
        LoginState st;
        auto attempt = st.signInWithBrowser();
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // Fills every allowed slot with a connection that sends nothing.
        for (int i = 0; i < plat::LoopbackWebSignIn::kMaxConnections; ++i) {
            idle.push_back(connectRaw());
            QVERIFY(idle.back());
        }
        // Waits until the listener has accepted all of them, so that the extra connection is
        // surely over the limit.
        QTRY_COMPARE(web->openConnections(), plat::LoopbackWebSignIn::kMaxConnections);
        auto extra = connectRaw();
        QVERIFY(extra);
        // The connection over the cap is closed by the listener, the count stays at the cap, and
        // the idle ones are left open.
        QTRY_COMPARE(extra->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(web->openConnections(), plat::LoopbackWebSignIn::kMaxConnections);
        for (const auto &s : idle) QCOMPARE(s->state(), QAbstractSocket::ConnectedState);
        QVERIFY(st.browserWaiting());
        // Giving up closes them all.
        st.cancelBrowser();
        run(std::move(attempt));
        for (const auto &s : idle) QTRY_COMPARE(s->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(st.error().isEmpty());
        QVERIFY(!st.busy());
    }

    void slowRequestsAreDropped() {
        srv->on("GET", "/api/auth/me", Response::json(200, std::string(R"({"user":)") + kUser + "}"));
        // With a 1 ms request time-out, a request whose headers never end (the blank line is
        // missing) is dropped unanswered.
        web->setRequestTimeout(std::chrono::milliseconds(1));
        LoginState st;
        auto attempt = st.signInWithBrowser();
        auto slow = connectRaw();
        QVERIFY(slow);
        slow->write("GET /auth?token=slow HTTP/1.1\r\nHost: localhost\r\n");  // never finished
        QTRY_COMPARE(slow->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(slow->readAll(), QByteArray());
        QVERIFY(st.browserWaiting());
        QCOMPARE(srv->count(), size_t(0));
        // The browser's own request is still heard.
        web->setRequestTimeout(plat::LoopbackWebSignIn::kDefaultRequestTimeout);
        QCOMPARE(fetch("GET", "/auth?token=fast").status, 200);
        QVERIFY(st.confirming());
        st.confirmAccount(true);
        run(std::move(attempt));
        QCOMPARE(srv->last().header("Authorization").value(), "Bearer fast");
    }

    // Time-out, the cancel button and leaving the screen end the attempt without a word.
    void cancelledAttemptsSayNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("time-out") << "timeout";
        QTest::newRow("cancel button") << "button";
        QTest::newRow("screen gone") << "gone";
    }
    void cancelledAttemptsSayNothing() {
        QFETCH(QString, how);
        // A 1 ms limit on the whole attempt makes it end on its own before any callback comes.
        if (how == "timeout") web->setTimeout(std::chrono::milliseconds(1));
        auto st = std::make_unique<LoginState>();
        auto attempt = st->signInWithBrowser();
        if (how == "button") {
            // While waiting, the listener holds the callback port; the check proves the attempt
            // really started before it is cancelled.
            QVERIFY(!portFree(LoginState::kCallbackPort));
            st->cancelBrowser();
        }
        if (how == "gone") {
            QVERIFY(!portFree(LoginState::kCallbackPort));
            st.reset();
        }
        run(std::move(attempt));
        // Each way of ending releases the port and sets no error text.
        QVERIFY(portFree(LoginState::kCallbackPort));
        if (st) {
            QVERIFY(st->error().isEmpty());
            QVERIFY(!st->busy());
            QVERIFY(!st->browserWaiting());
        }
        QCOMPARE(resets->count(), 0);
        QCOMPARE(srv->count(), size_t(0));
        // The listener is gone: a late callback reaches nobody.
        QNetworkAccessManager nam;
        // Sent after the attempt has ended; the refused connection shows that no listener is left
        // on this port.
        QNetworkReply *late = nam.get(QNetworkRequest(QUrl("http://127.0.0.1:43823/auth?token=late")));
        QTRY_VERIFY(late->isFinished());
        QCOMPARE(late->error(), QNetworkReply::ConnectionRefusedError);
        delete late;
    }

    // The window regains the focus every time the browser hands back: that is not giving up.
    void windowFocusDoesNotCancel() {
        srv->on("GET", "/api/auth/me", Response::json(200, std::string(R"({"user":)") + kUser + "}"));
        LoginState st;
        auto attempt = st.signInWithBrowser();
        // Inactive then active is what happens when the browser takes the focus and the window
        // gets it back; the wait must go on.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(st.browserWaiting());
        QCOMPARE(fetch("GET", "/auth?token=tok-c").status, 200);
        st.confirmAccount(true);
        run(std::move(attempt));
        QCOMPARE(resets->count(), 1);
    }

    // No browser: the screen says so, offers the address, and the callback is still heard.
    void aBrowserThatCannotBeOpenedLeavesTheAddress() {
        srv->on("GET", "/api/auth/me", Response::json(200, std::string(R"({"user":)") + kUser + "}"));
        // The opener reports failure, as when no browser can be started.
        opener->result = false;
        LoginState st;
        auto attempt = st.signInWithBrowser();
        QVERIFY(st.browserWaiting());
        QVERIFY(st.browserOpenFailed());
        QVERIFY(!portFree(LoginState::kCallbackPort));
        st.copyBrowserLink();
        // The copied text is the address the opener was asked to open; value(0) gives an empty URL
        // if nothing was opened, so the comparison still runs.
        QCOMPARE(QGuiApplication::clipboard()->text(), opener->opened.value(0).toString(QUrl::FullyEncoded));
        QCOMPARE(st.browserLink(), opener->opened.value(0).toString(QUrl::FullyEncoded));
        // The listener is still open, so a user who opens the address by hand can finish the
        // sign-in.
        QCOMPARE(fetch("GET", "/auth?token=by-hand").status, 200);
        st.confirmAccount(true);
        run(std::move(attempt));
        QCOMPARE(Api::i().token(), std::optional<QString>("by-hand"));
    }

    // A keyring that cannot be read is named as such, and nothing stored is removed.
    void unreadableKeyringIsNamed_data() {
        QTest::addColumn<bool>("realLocked");
        QTest::newRow("locked keyring") << true;
        QTest::newRow("no keyring") << false;
    }
    void unreadableKeyringIsNamed() {
        QFETCH(bool, realLocked);
        const QString named = "The system keyring is locked or unavailable. Unlock it, then sign in again.";
        Keyring keyring;
        std::shared_ptr<fakes::Credentials> fake;
        if (realLocked) {
            if (qEnvironmentVariableIsSet("DISPLAY")) QSKIP("a display would show the keyring's unlock prompt");
            // A token is written to the real keyring before it is locked, so the test can later
            // prove it was not removed.
            run(plat::Platform::i().credentials().write("token", "kept-tok"));
            QVERIFY(keyring.lock());
        } else {
            fake = std::make_shared<fakes::Credentials>();
            fake->entries["token"] = "kept-tok";
            // The fake keeps its entry but refuses access, as a missing keyring would.
            fake->unreachable = true;
            plat::Platform::i().setCredentials(fake);
        }
        plat::Platform::i().kv().setString("user", R"({"id":"u1","name":"Kept"})");
        // Unlocks the real keyring even if a check fails early, so the following tests do not find
        // it locked; it is dismissed below once the unlock itself is checked.
        auto unlock = qScopeGuard([&] { if (realLocked) keyring.unlock(); });
        run(Api::i().restore());
        // Restoring from an unreadable store must flag it and leave no token in memory, instead of
        // treating the session as signed out.
        QVERIFY(Api::i().credentialsUnavailable());
        QVERIFY(!Api::i().token());

        LoginState st;
        // A new screen shows the keyring text straight away, before any sign-in.
        QCOMPARE(st.error(), named);
        // A sign-in that cannot be kept says the same, and keeps nothing.
        srv->on("POST", "/api/auth/login", Response::json(200, std::string(R"({"token":"tok-new","user":)") + kUser + "}"));
        st.setEmail("alice@example.com");
        st.setPassword("pw");
        run(st.signIn());
        QCOMPARE(st.error(), named);
        QCOMPARE(resets->count(), 0);
        QVERIFY(!Api::i().token());
        // The stored user record of the earlier session is not removed.
        QVERIFY(plat::Platform::i().kv().string("user").value_or("").contains("Kept"));

        unlock.dismiss();
        if (realLocked) {
            QVERIFY(keyring.unlock());
            QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>("kept-tok"));
        } else {
            QCOMPARE(fake->entries["token"], "kept-tok");
            QVERIFY(!fake->log.contains("remove token"));
        }
        // Once the keyring takes a token again, the next sign-in screen says nothing of it.
        if (fake) fake->unreachable = false;
        // The same screen keeps its e-mail and password, so this sign-in succeeds and reaches
        // MainShell.
        run(st.signIn());
        QCOMPARE(resets->count(), 1);
        QVERIFY(!Api::i().credentialsUnavailable());
        LoginState next;
        QVERIFY(next.error().isEmpty());
    }
};

// QTEST_MAIN creates the application object, which the clipboard and qGuiApp used above need.
QTEST_MAIN(TstLogin)
#include "tst_login.moc"
