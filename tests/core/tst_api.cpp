// The backend client core against the stand-in backend over loopback.
#include <QtTest>
#include <QTcpServer>

#include "app/core/api.h"
#include "app/core/globals.h"
#include "app/core/i18n.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

class TstApi : public QObject {
    Q_OBJECT
    testenv::Loopback net;
    devserver::TestServer *srv = nullptr;
    std::shared_ptr<fakes::Credentials> creds;

    void signIn(const QString &token) {
        run(Api::i()._session(QVariantMap{{"token", token}, {"user", QVariantMap{{"id", "u1"}, {"name", "A"}}}}));
    }

private slots:
    void init() {
        net.start();
        srv = net.srv.get();
        creds = net.creds;
    }
    void cleanup() { net.stop(); }

    void headerSetsOfTheThreeAccessKinds_data() {
        QTest::addColumn<int>("access");
        QTest::addColumn<bool>("withBody");
        QTest::addColumn<QString>("headers");
        QTest::newRow("bearer get") << int(Api::Access::Bearer) << false << "Authorization,X-Timezone,X-Lang";
        QTest::newRow("bearer post") << int(Api::Access::Bearer) << true
                                     << "Authorization,X-Timezone,X-Lang,Content-Type";
        QTest::newRow("open post") << int(Api::Access::Open) << true << "Content-Type";
        QTest::newRow("bare get") << int(Api::Access::Bare) << false << "";
    }
    void headerSetsOfTheThreeAccessKinds() {
        QFETCH(int, access);
        QFETCH(bool, withBody);
        QFETCH(QString, headers);
        signIn("tok-1");
        srv->on(withBody ? "POST" : "GET", "/api/x", Response::json(200, "{}"));
        run(Api::i().call(withBody ? "POST" : "GET", "/x", withBody ? std::optional(json::Body::object()) : std::nullopt,
                          Api::Access(access)));
        const auto r = srv->last();
        // Qt adds its own transport headers; ours must be exactly these, in this order.
        QStringList ours;
        for (const auto &[k, v] : r.headers) {
            const QString name = QString::fromStdString(k);
            if (QStringList{"Authorization", "X-Timezone", "X-Lang", "Content-Type"}.contains(name)) ours << name;
        }
        QCOMPARE(ours.join(','), headers);
        if (access == int(Api::Access::Bearer)) {
            QCOMPARE(r.header("Authorization").value(), "Bearer tok-1");
            QCOMPARE(r.header("X-Timezone").value(), "Asia/Bangkok");
            QCOMPARE(r.header("X-Lang").value(), "en");
        }
        if (withBody) QCOMPARE(r.header("Content-Type").value(), "application/json");
        QVERIFY(!r.header("Cookie"));
    }

    void bodyBytes() {
        srv->on("POST", "/api/p", Response::json(200, "{}"));
        srv->on("PUT", "/api/p", Response::json(200, "{}"));
        srv->on("PATCH", "/api/p", Response::json(200, "{}"));
        run(Api::i().post("/p"));
        QCOMPARE(srv->last().body, "{}");
        json::Body body = {{"zeta", 1}, {"alpha", "two"}, {"mid", nullptr}, {"n", 125}};
        run(Api::i().post("/p", body));
        QCOMPARE(srv->last().body, R"({"zeta":1,"alpha":"two","mid":null,"n":125})");
        run(Api::i().put("/p", json::fromVariant(QVariantMap{{"a", 125.0}, {"b", 1.5}})));
        QCOMPARE(srv->last().method, "PUT");
        QCOMPARE(srv->last().body, R"({"a":125,"b":1.5})");
        run(Api::i().patch("/p", json::Body{{"done", true}}));
        QCOMPARE(srv->last().method, "PATCH");
        QCOMPARE(srv->last().body, R"({"done":true})");
        srv->on("DELETE", "/api/p", Response::json(200, R"({"ok":true})"));
        const QVariant v = run(Api::i().del("/p"));
        QCOMPARE(srv->last().method, "DELETE");
        QCOMPARE(srv->last().bodySize, size_t(0));
        QCOMPARE(v.toMap().value("ok").toBool(), true);
    }

    void replyTable_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");  // "nothing", "value", or the ApiError text
        QTest::newRow("200 json") << 200 << QByteArray("application/json") << QByteArray(R"({"a":1})") << "value";
        QTest::newRow("200 empty") << 200 << QByteArray("application/json") << QByteArray() << "nothing";
        QTest::newRow("204") << 204 << QByteArray() << QByteArray() << "nothing";
        QTest::newRow("200 not json") << 200 << QByteArray("text/plain") << QByteArray("hello") << "nothing";
        QTest::newRow("200 bad utf8") << 200 << QByteArray("application/json; charset=latin1")
                                      << QByteArray("{\"a\":\"\xe9\"}") << "nothing";
        QTest::newRow("500 code") << 500 << QByteArray("application/json") << QByteArray(R"({"error":"boom"})")
                                  << "ApiError(500, boom)";
        QTest::newRow("500 null code") << 500 << QByteArray("application/json") << QByteArray(R"({"error":null})")
                                       << "ApiError(500, request_failed)";
        QTest::newRow("500 list") << 500 << QByteArray("application/json") << QByteArray(R"(["boom"])")
                                  << "ApiError(500, request_failed)";
        QTest::newRow("500 html") << 500 << QByteArray("text/html") << QByteArray("<h1>oops</h1>")
                                  << "ApiError(500, request_failed)";
        QTest::newRow("500 empty") << 500 << QByteArray() << QByteArray() << "ApiError(500, request_failed)";
        QTest::newRow("404 code") << 404 << QByteArray("application/json") << QByteArray(R"({"error":"not_found"})")
                                  << "ApiError(404, not_found)";
    }
    void replyTable() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        Response r;
        r.status = status;
        if (!contentType.isEmpty()) r.headers.emplace_back("Content-Type", contentType.toStdString());
        r.body = body.toStdString();
        srv->on("GET", "/api/r", r);
        QString got;
        try {
            const QVariant v = run(Api::i().get("/r"));
            got = v.isValid() ? "value" : "nothing";
        } catch (const ApiError &e) {
            got = e.toString();
        }
        QCOMPARE(got, outcome);
    }

    void refusedConnectionIsNetwork() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();  // nothing listens there now
        Api::i().setBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QElapsedTimer t;
        t.start();
        try {
            run(Api::i().get("/x"));
            QFAIL("no failure");
        } catch (const ApiError &e) {
            QCOMPARE(e.status, 0);
            QCOMPARE(e.code, "network");
            QCOMPARE(errText(e), I18n::instance().t("err_network"));
        }
        QVERIFY(t.elapsed() < 5000);  // at once, not after a time-out
    }

    void stalledReplyTimesOutAndIsAborted() {
        Response stall;
        stall.stall = true;
        srv->on("GET", "/api/slow", stall);
        Api::i().setTimeoutCap(std::chrono::milliseconds(300));
        try {
            run(Api::i().get("/slow"));
            QFAIL("no failure");
        } catch (const ApiError &e) {
            QCOMPARE(e.toString(), "ApiError(0, network)");
        }
        // The stalled exchange was aborted: the client is free for the next request.
        srv->on("GET", "/api/ok", Response::json(200, R"({"ok":1})"));
        QCOMPARE(run(Api::i().get("/ok")).toMap().value("ok").toInt(), 1);
    }

    void droppedConnectionIsNetwork() {
        Response drop;
        drop.drop = true;
        srv->on("GET", "/api/drop", drop);
        try {
            run(Api::i().get("/drop"));
            QFAIL("no failure");
        } catch (const ApiError &e) {
            QCOMPARE(e.status, 0);
            QCOMPARE(e.code, "network");
        }
    }

    void errTextTable() {
        QCOMPARE(errText(ApiError(0, "network")), I18n::instance().t("err_network"));
        QCOMPARE(errText(ApiError(500, "request_failed")), I18n::instance().t("err_request_failed"));
        QCOMPARE(errText(ApiError(500, "no_such_code_here")), I18n::instance().t("err_generic"));
        QCOMPARE(errText(std::runtime_error("x")), I18n::instance().t("err_generic"));
        QCOMPARE(errText(std::make_exception_ptr(42)), I18n::instance().t("err_generic"));
        QVERIFY(I18n::instance().t("err_generic") != "err_generic");
    }

    void unauthorizedSignsOutAndRunsHook() {
        signIn("tok-1");
        QVERIFY(creds->entries.count("token"));
        QVERIFY(plat::Platform::i().kv().contains("user"));
        int hooks = 0;
        Api::i().onUnauthorized = [&] { ++hooks; };
        srv->on("GET", "/api/me", Response::json(401, R"({"error":"unauthorized"})"));
        try {
            run(Api::i().get("/me"));
            QFAIL("no failure");
        } catch (const ApiError &e) {
            QCOMPARE(e.toString(), "ApiError(401, unauthorized)");
        }
        QCOMPARE(hooks, 1);
        QVERIFY(!Api::i().token());
        QVERIFY(!Api::i().user());
        QVERIFY(!creds->entries.count("token"));
        QVERIFY(!plat::Platform::i().kv().contains("user"));
    }

    void unauthorizedWhileSignedOutStillRunsHook() {
        int hooks = 0;
        Api::i().onUnauthorized = [&] { ++hooks; };
        srv->on("GET", "/api/me", Response::json(401, "{}"));
        QVERIFY_THROWS_EXCEPTION(ApiError, run(Api::i().get("/me")));
        QCOMPARE(hooks, 1);
    }

    void openRequest401RemovesNothing() {
        signIn("tok-1");
        int hooks = 0;
        Api::i().onUnauthorized = [&] { ++hooks; };
        srv->on("POST", "/api/auth/login", Response::json(401, R"({"error":"invalid_credentials"})"));
        try {
            run(Api::i().call("POST", "/auth/login", json::Body::object(), Api::Access::Open));
            QFAIL("no failure");
        } catch (const ApiError &e) {
            QCOMPARE(e.code, "invalid_credentials");
        }
        QCOMPARE(hooks, 0);
        QCOMPARE(Api::i().token().value(), "tok-1");
        QVERIFY(creds->entries.count("token"));
    }

    void late401ForAnOlderTokenKeepsTheNewSession() {
        signIn("old");
        int hooks = 0;
        Api::i().onUnauthorized = [&] { ++hooks; };
        Response late = Response::json(401, R"({"error":"unauthorized"})");
        late.delayMs = 300;
        srv->on("GET", "/api/slow", late);
        auto pending = Api::i().get("/slow");
        testenv::spin(50);
        signIn("new");  // a new sign-in while the old request is out
        QVERIFY_THROWS_EXCEPTION(ApiError, run(std::move(pending)));
        QCOMPARE(hooks, 0);
        QCOMPARE(Api::i().token().value(), "new");
        QCOMPARE(creds->entries["token"], "new");
    }

    void bytes401SignsOut() {
        signIn("tok-1");
        srv->on("GET", "/api/sessions/1/pdf", Response::json(401, "{}"));
        QVERIFY_THROWS_EXCEPTION(ApiError, run(Api::i().bytes("/sessions/1/pdf?lang=en")));
        QVERIFY(!Api::i().token());
        Response pdf;
        pdf.headers.emplace_back("Content-Type", "application/pdf");
        pdf.body = std::string("%PDF-1.4\0\xff", 10);
        srv->on("GET", "/api/doc", pdf);
        QCOMPARE(run(Api::i().bytes("/doc")), QByteArray("%PDF-1.4\0\xff", 10));
        srv->on("GET", "/api/gone", Response::json(404, R"({"error":"gone"})"));
        try {
            run(Api::i().bytes("/gone"));
            QFAIL("no failure");
        } catch (const ApiError &e) {
            QCOMPARE(e.toString(), "ApiError(404, request_failed)");  // body not read for a code
        }
    }

    void absUrl() {
        Api::i().setBase("https://b.example");
        QCOMPARE(Api::i().absUrl("/files/a.pdf"), "https://b.example/files/a.pdf");
        QCOMPARE(Api::i().absUrl("https://cdn.example/x"), "https://cdn.example/x");
        QCOMPARE(Api::i()._u("/events/a b?x=1").toString(QUrl::FullyEncoded), "https://b.example/api/events/a%20b?x=1");
    }

    void signInReplyWithoutTokenKeepsState() {
        signIn("tok-1");
        for (const QVariant &reply : {QVariant(QVariantMap{{"user", QVariantMap{{"id", "u2"}}}}),
                                      QVariant(QVariantMap{{"token", 5}, {"user", QVariantMap{}}}),
                                      QVariant(QVariantMap{{"token", "t2"}, {"user", "nope"}}), QVariant()}) {
            QVERIFY_THROWS_EXCEPTION(ApiError, run(Api::i()._session(reply)));
            QCOMPARE(Api::i().token().value(), "tok-1");
            QCOMPARE(Api::i().user()->value("id").toString(), "u1");
        }
    }

    void cookiesAreNeverSentBack() {
        Response setCookie = Response::json(200, "{}");
        setCookie.headers.emplace_back("Set-Cookie", "sid=abc; Path=/");
        srv->on("GET", "/api/c", setCookie);
        run(Api::i().get("/c"));
        run(Api::i().get("/c"));
        QVERIFY(!srv->last().header("Cookie"));
    }

    void redirectToAnotherHostIsNotFollowed() {
        signIn("tok-1");
        devserver::TestServer other;
        other.on("GET", "/steal", Response::json(200, "{}"));
        Response redirect;
        redirect.status = 302;
        // Another origin: same address, other port.
        redirect.headers.emplace_back("Location", other.origin() + "/steal");
        srv->on("GET", "/api/go", redirect);
        try {
            run(Api::i().get("/go"));
        } catch (const ApiError &) {
        }
        QCOMPARE(other.count(), size_t(0));
    }
};

QTEST_GUILESS_MAIN(TstApi)
#include "tst_api.moc"
