// The backend client core against the stand-in backend over loopback.
#include <QtTest>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>

#include "app/core/api.h"
#include "app/core/globals.h"
#include "app/core/httpclient.h"
#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/account/loginstate.h"
#include "app/home/homestate.h"
#include "support/fakes.h"
#include "support/memory.h"
#include "support/testenv.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

using devserver::Response;
using testenv::run;

namespace {
// A blocking listener on a free loopback port, for servers that write raw bytes from a thread
// of their own; -1 when none could be made.
int rawListener(int backlog, quint16 *port) {
    // Opens a TCP socket; if even that fails, there is nothing to close, and the caller gets -1
    // straight away.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The same length serves bind() as an input and getsockname() as an in/out value, which is why
    // it is a variable and not a constant.
    socklen_t len = sizeof addr;
    // If any of bind, listen or getsockname fails, the socket is closed here, so the caller never
    // has a descriptor to clean up when it sees -1.
    if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(listener);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    // The caller owns this descriptor and must close it, as each raw-server test does after
    // joining its thread.
    return listener;
}

// Reads a request's head off the connection: up to its blank line, or until the connection ends.
void readHead(int c) {
    // The bytes are thrown away on return. Reading them only makes the server thread reply after
    // the client has sent its head. A request body is not read, so these servers suit requests
    // whose body does not matter.
    QByteArray got;
    char buf[4096];
    // The whole buffer is searched after every read, so a blank line split across two recv() calls
    // is still found.
    while (!got.contains("\r\n\r\n")) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        // Zero (orderly close) or a negative result (error, including a listener shut down by a
        // test's guard) ends the wait instead of blocking the thread for good.
        if (n <= 0) break;
        got.append(buf, n);
    }
}
}  // namespace

class TstApi : public QObject {
    Q_OBJECT
    testenv::Loopback net;
    // Borrowed from net, which owns it; it is only valid between init() and cleanup().
    devserver::TestServer *srv = nullptr;
    // Shared with net. Tests read creds->entries to see whether a token is still stored after a
    // sign-out or a failure.
    std::shared_ptr<fakes::Credentials> creds;
    // 320 << 20 = 320 × 1,048,576 bytes = 320 MiB, the body size the raw server streams when it
    // has no smaller length to stop at.
    static constexpr qint64 kSent = qint64(320) << 20;  // what an oversized reply sends

    // Builds a reply shaped like a sign-in answer, a token plus a user with id "u1", and runs
    // _session on it to completion. signInReplyWithoutTokenKeepsState later relies on that "u1".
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

    // The access kind travels as an int because the column type must be registered with QTest. The
    // expected headers are comma-joined in the order they must be sent, and an empty string means
    // no headers of the client's own at all.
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
    // Compares the request's own header names, in order, for each combination of access kind and
    // body.
    void headerSetsOfTheThreeAccessKinds() {
        QFETCH(int, access);
        QFETCH(bool, withBody);
        QFETCH(QString, headers);
        // Signed in for every row, so the Open and Bare rows show the token is left out on purpose
        // and not merely because there was none.
        signIn("tok-1");
        srv->on(withBody ? "POST" : "GET", "/api/x", Response::json(200, "{}"));
        // POST rows carry an empty JSON object and GET rows no body. That choice decides whether
        // Content-Type is expected.
        run(Api::i().call(withBody ? "POST" : "GET", "/x", withBody ? std::optional(json::Body::object()) : std::nullopt,
                          Api::Access(access)));
        const auto r = srv->last();
        // Besides what HTTP itself needs, exactly these, in this order: no User-Agent, no
        // Accept-Language of the system's locale contradicting X-Lang.
        QCOMPARE(QString::fromStdString(r.ownHeaderNames()), headers);
        // Only Bearer requests carry these three. The Authorization value must be the token passed
        // to signIn, with the Bearer scheme.
        if (access == int(Api::Access::Bearer)) {
            QCOMPARE(r.header("Authorization").value(), "Bearer tok-1");
            QCOMPARE(r.header("X-Timezone").value(), "Asia/Bangkok");
            QCOMPARE(r.header("X-Lang").value(), "en");
        }
        if (withBody) QCOMPARE(r.header("Content-Type").value(), "application/json");
        // No Cookie header under any access kind.
        QVERIFY(!r.header("Cookie"));
    }

    void bodyBytes() {
        srv->on("POST", "/api/p", Response::json(200, "{}"));
        srv->on("PUT", "/api/p", Response::json(200, "{}"));
        srv->on("PATCH", "/api/p", Response::json(200, "{}"));
        // post() without a body still sends the two bytes "{}".
        run(Api::i().post("/p"));
        QCOMPARE(srv->last().body, "{}");
        // Keys are written in insertion order (zeta before alpha), so the serialiser does not sort
        // them, and a null member is kept as null.
        json::Body body = {{"zeta", 1}, {"alpha", "two"}, {"mid", nullptr}, {"n", 125}};
        run(Api::i().post("/p", body));
        QCOMPARE(srv->last().body, R"({"zeta":1,"alpha":"two","mid":null,"n":125})");
        // A whole double such as 125.0 is written as "125", while 1.5 keeps its fraction.
        run(Api::i().put("/p", json::fromVariant(QVariantMap{{"a", 125.0}, {"b", 1.5}})));
        QCOMPARE(srv->last().method, "PUT");
        QCOMPARE(srv->last().body, R"({"a":125,"b":1.5})");
        run(Api::i().patch("/p", json::Body{{"done", true}}));
        QCOMPARE(srv->last().method, "PATCH");
        QCOMPARE(srv->last().body, R"({"done":true})");
        srv->on("DELETE", "/api/p", Response::json(200, R"({"ok":true})"));
        const QVariant v = run(Api::i().del("/p"));
        QCOMPARE(srv->last().method, "DELETE");
        // A DELETE carries no body at all, not even the "{}" that post() sends.
        QCOMPARE(srv->last().bodySize, size_t(0));
        // del() still decodes its JSON reply and returns it.
        QCOMPARE(v.toMap().value("ok").toBool(), true);
    }

    // The outcome column reduces every result to text: "value" for a decoded reply, "nothing" for
    // an invalid QVariant, otherwise ApiError::toString().
    void replyTable_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");  // "nothing", "value", or the ApiError text
        QTest::newRow("200 json") << 200 << QByteArray("application/json") << QByteArray(R"({"a":1})") << "value";
        // An empty 200 body gives no value rather than an error.
        QTest::newRow("200 empty") << 200 << QByteArray("application/json") << QByteArray() << "nothing";
        QTest::newRow("204") << 204 << QByteArray() << QByteArray() << "nothing";
        // With a content type other than JSON, a 200 body is not decoded, even though it has
        // bytes.
        QTest::newRow("200 not json") << 200 << QByteArray("text/plain") << QByteArray("hello") << "nothing";
        // The charset parameter is not taken at its word: the body is read as UTF-8, and the lone
        // 0xE9 byte becomes one replacement character.
        QTest::newRow("200 bad utf8") << 200 << QByteArray("application/json; charset=latin1")
                                      << QByteArray("{\"a\":\"\xe9\"}") << "value";  // one bad byte costs one character
        // For an error status, a string "error" member of the JSON becomes the ApiError code.
        QTest::newRow("500 code") << 500 << QByteArray("application/json") << QByteArray(R"({"error":"boom"})")
                                  << "ApiError(500, boom)";
        // A null "error" member is not a code, so the code falls back to request_failed.
        QTest::newRow("500 null code") << 500 << QByteArray("application/json") << QByteArray(R"({"error":null})")
                                       << "ApiError(500, request_failed)";
        // A list body has no "error" member, so the fallback applies here too.
        QTest::newRow("500 list") << 500 << QByteArray("application/json") << QByteArray(R"(["boom"])")
                                  << "ApiError(500, request_failed)";
        QTest::newRow("500 html") << 500 << QByteArray("text/html") << QByteArray("<h1>oops</h1>")
                                  << "ApiError(500, request_failed)";
        QTest::newRow("500 empty") << 500 << QByteArray() << QByteArray() << "ApiError(500, request_failed)";
        QTest::newRow("404 code") << 404 << QByteArray("application/json") << QByteArray(R"({"error":"not_found"})")
                                  << "ApiError(404, not_found)";
        // Large replies are decoded away from the interface thread, to the same result.
        QTest::newRow("200 large json") << 200 << QByteArray("application/json")
                                        << "[" + QByteArray(R"({"id":"s1","title":"Session"},)").repeated(40000) + "0]" << "value";
        // A 1 MiB (1 << 20) text body takes the path away from the interface thread, and still
        // gives no value.
        QTest::newRow("200 large not json") << 200 << QByteArray("text/plain") << QByteArray(1 << 20, 'x') << "nothing";
        // The outer array holds kMaxValues empty arrays plus the final 0, so with itself the reply
        // has kMaxValues + 2 values. A 200 reply over the limit fails with status 0 and
        // reply_too_large.
        QTest::newRow("200 too many values") << 200 << QByteArray("application/json")
                                             << "[" + QByteArray("[],").repeated(json::kMaxValues) + "0]"
                                             << "ApiError(0, reply_too_large)";
    }
    // Serves one fixed reply per row and compares how the client classified it.
    void replyTable() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        // Built by hand instead of with Response::json, so the content type can be left out or set
        // to something other than JSON.
        Response r;
        r.status = status;
        // Rows with an empty content type, such as 204 and "500 empty", send no Content-Type
        // header at all.
        if (!contentType.isEmpty()) r.headers.emplace_back("Content-Type", contentType.toStdString());
        r.body = body.toStdString();
        srv->on("GET", "/api/r", r);
        QString got;
        try {
            const QVariant v = run(Api::i().get("/r"));
            // Any valid QVariant counts as a value, including one decoded from a JSON null.
            got = v.isValid() ? "value" : "nothing";
        } catch (const ApiError &e) {
            // Produces text of the form "ApiError(status, code)", which is what the outcome column
            // holds.
            got = e.toString();
        }
        QCOMPARE(got, outcome);
    }

    // A top-level scalar is a whole reply, but only a single value followed by nothing more than
    // whitespace.
    void bareValuesDecode_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("decoded");  // as JSON text again, or "nothing"
        // Decoded replies are written out again with json::dump, so the expected text is the
        // normalised form and not the bytes sent.
        QTest::newRow("number") << QByteArray("42") << "42";
        QTest::newRow("text") << QByteArray(R"("ok")") << R"("ok")";
        QTest::newRow("true") << QByteArray("true") << "true";
        QTest::newRow("false with spaces") << QByteArray(" false\r\n") << "false";
        // -1.5e1 is -15, and it is written back without a fraction or exponent.
        QTest::newRow("fraction") << QByteArray("-1.5e1") << "-15";
        QTest::newRow("null") << QByteArray("null") << "null";
        QTest::newRow("object still") << QByteArray(R"({"a":[1,"x"]})") << R"({"a":[1,"x"]})";
        // Two values separated by a comma are refused.
        QTest::newRow("two values") << QByteArray("1,2") << "nothing";
        QTest::newRow("trailing comma") << QByteArray("1,") << "nothing";
        QTest::newRow("value then garbage") << QByteArray("1]") << "nothing";
        // Refused as well: together with surrounding brackets this text would read as two arrays,
        // so the value must stand alone.
        QTest::newRow("closes the wrapping") << QByteArray("1],[2") << "nothing";
        QTest::newRow("bare word") << QByteArray("ok") << "nothing";
        // A body of only spaces holds no value.
        QTest::newRow("blank") << QByteArray("  ") << "nothing";
        // One bad byte costs one character (U+FFFD per ill-formed part, as browsers decode).
        QTest::newRow("bad utf8 text") << QByteArray("\"\xff\"") << "\"\uFFFD\"";
        // 0xC3 is a lead byte with no continuation byte after it, so it becomes one replacement
        // character.
        QTest::newRow("bad utf8 in an object") << QByteArray("{\"a\":\"\xc3\"}") << "{\"a\":\"\uFFFD\"}";
        // C0 AF is an overlong form. Each of its two bytes is ill-formed on its own, so each
        // becomes a replacement character.
        QTest::newRow("overlong slash") << QByteArray("[\"\xc0\xaf\"]") << "[\"\uFFFD\uFFFD\"]";
        // ED A0 80 would encode a UTF-16 surrogate, so all three bytes are replaced one by one.
        QTest::newRow("surrogate half") << QByteArray("[\"\xed\xa0\x80\"]") << "[\"\uFFFD\uFFFD\uFFFD\"]";
        // F4 90 80 80 would decode above U+10FFFF, so all four bytes are replaced.
        QTest::newRow("past U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]") << "[\"\uFFFD\uFFFD\uFFFD\uFFFD\"]";
        // Well-formed multi-byte text, three bytes for the Thai letter and four for the emoji,
        // passes unchanged.
        QTest::newRow("Thai and an emoji") << QByteArray("[\"\xe0\xb8\x81\xf0\x9f\x98\x80\"]")
                                           << QString::fromUtf8("[\"\xe0\xb8\x81\xf0\x9f\x98\x80\"]");
        // A leading UTF-8 byte-order mark is skipped before decoding.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"a\":1}") << R"({"a":1})";
        // Trailing bytes after a complete object make the whole reply unreadable.
        QTest::newRow("object then garbage") << QByteArray(R"({"a":1}x)") << "nothing";
    }
    void bareValuesDecode() {
        QFETCH(QByteArray, body);
        QFETCH(QString, decoded);
        // Response::json marks the reply as JSON, so every row reaches the decoder.
        Response r = Response::json(200, body.toStdString());
        srv->on("GET", "/api/v", r);
        const QVariant v = run(Api::i().get("/v"));
        // An invalid QVariant is compared as "nothing". Anything else is written back as JSON
        // text.
        QCOMPARE(v.isValid() ? QString::fromUtf8(json::dump(json::fromVariant(v))) : QStringLiteral("nothing"), decoded);
    }

    // A reply whose connection ends before its body does is a failed exchange, not a short
    // good one: for JSON requests and for raw bytes (a PDF cut in half is no PDF).
    void cutOffReplyIsNetwork_data() {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("transferEncoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("cutAfter");
        // A 30-byte JSON body, so cutting it after 10 bytes leaves it clearly unfinished.
        const QByteArray json = R"({"items":[1,2,3],"more":"yes"})";
        // A complete chunked body: a 5-byte chunk {"a":, a 2-byte chunk 1}, then the terminating
        // zero chunk.
        const QByteArray chunkedOk = "5\r\n{\"a\":\r\n2\r\n1}\r\n0\r\n\r\n";
        // Every case runs twice, once through get() with JSON decoding and once through bytes()
        // with raw bytes.
        for (const bool raw : {false, true}) {
            const char *kind = raw ? "bytes: " : "send: ";
            // The connection ends after 10 of the 30 body bytes.
            QTest::addRow("%sshort of its Content-Length", kind) << raw << 200 << QByteArray() << json << 10;
            // Cut short with status 500, the reply is still a network failure, not a server error
            // with a status.
            QTest::addRow("%serror status cut off", kind) << raw << 500 << QByteArray() << json << 10;
            // Cut at 12 bytes: the first chunk is whole (3 + 5 + 2 = 10 bytes), followed only by
            // "2\r" of the next size line.
            QTest::addRow("%schunked without its last chunk", kind) << raw << 200 << QByteArray("chunked") << chunkedOk << 12;
            // The chunk claims 9 bytes but only 7 follow. A cutAfter of -1 sends the whole body,
            // so the connection simply ends inside the chunk.
            QTest::addRow("%schunk shorter than its size", kind)
                << raw << 200 << QByteArray("chunked") << QByteArray("9\r\n{\"a\":1}") << -1;
        }
    }
    // Serves a reply cut off at the given point and checks that both kinds of call report a
    // network error.
    void cutOffReplyIsNetwork() {
        QFETCH(bool, raw);
        QFETCH(int, status);
        QFETCH(QByteArray, transferEncoding);
        QFETCH(QByteArray, body);
        QFETCH(int, cutAfter);
        // Signed in beforehand, so the final check can show that a broken exchange does not end
        // the session.
        signIn("tok-1");
        Response r = Response::json(status, body.toStdString());
        if (!transferEncoding.isEmpty()) r.headers.emplace_back("Transfer-Encoding", transferEncoding.toStdString());
        // A negative cutAfter stands for the whole body length.
        r.cutAfter = cutAfter < 0 ? body.size() : size_t(cutAfter);
        srv->on("GET", "/api/cut", r);
        try {
            if (raw)
                run(Api::i().bytes("/cut"));
            else
                run(Api::i().get("/cut"));
            // Reached only if the call returned without throwing.
            QFAIL("a cut-off reply was taken as a whole one");
        } catch (const ApiError &e) {
            // Status 0 even for the 500 row: a status on a cut-off reply is not reported.
            QCOMPARE(e.toString(), "ApiError(0, network)");
            QCOMPARE(errText(e), I18n::instance().t("err_network"));
        }
        // A network failure leaves the session in place.
        QVERIFY(Api::i().signedIn());
    }

    // Chunks of 4, 3 and 1 bytes, the second with a ";ext=1" extension, then a trailer header
    // after the zero chunk. The extension and the trailer are dropped, and the body is {"a":12}.
    void chunkedReplyIsReadWhole() {
        Response r = Response::json(200, "4\r\n{\"a\"\r\n3;ext=1\r\n:12\r\n1\r\n}\r\n0\r\nX-Trailer: t\r\n\r\n");
        r.headers.emplace_back("Transfer-Encoding", "chunked");
        srv->on("GET", "/api/chunked", r);
        QCOMPARE(run(Api::i().get("/chunked")).toMap().value("a").toInt(), 12);
        // bytes() assembles the same 8 bytes without decoding them.
        QCOMPARE(run(Api::i().bytes("/chunked")), QByteArray(R"({"a":12})"));
    }

    // The server closes a kept-alive connection while it sits idle: the next request goes out
    // once, on a fresh connection, body and all, whether the client has looked at the closed
    // connection yet or not.
    void closedKeptAliveConnectionIsReplacedNotRepeated() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // QPointer becomes null if a socket is destroyed, which is why the loop below tests each
        // pointer before using it.
        QList<QPointer<QTcpSocket>> open;
        // Each complete request, head and body, in the order it arrived across all connections.
        QByteArrayList got;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *c = server.nextPendingConnection();
            open << c;
            // One buffer per connection. It is held by shared_ptr and captured by value, so it
            // outlives this slot and follows its socket.
            auto in = std::make_shared<QByteArray>();
            connect(c, &QTcpSocket::readyRead, c, [&got, c, in] {
                *in += c->readAll();
                // A minimal parser: it waits for the end of the head and for a Content-Length
                // header. Every request in this test is a POST with a body, so that header is
                // always present.
                const qsizetype end = in->indexOf("\r\n\r\n");
                const qsizetype at = in->indexOf("Content-Length: ");
                if (end < 0 || at < 0) return;
                // at + 16 skips the 16 characters of "Content-Length: ", and the number ends at
                // that line's CRLF.
                const qsizetype length = in->mid(at + 16, in->indexOf("\r\n", at) - at - 16).toLongLong();
                // Returns until the whole body has arrived, so a request split across reads is
                // counted once.
                if (in->size() < end + 4 + length) return;
                // The request is recorded and cut from the buffer, so a following request on the
                // same connection is parsed from its own start.
                got << in->left(end + 4 + length);
                in->remove(0, end + 4 + length);
                // A fixed 2-byte JSON reply with a length, which lets the client keep the
                // connection alive.
                c->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
            });
        });
        Api::i().setBase(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        // Three rounds, each with one kept-alive connection closed by the server while idle.
        for (int round = 0; round < 3; ++round) {
            run(Api::i().post("/first", json::Body{{"k", round}}));
            // Closes from the server side every connection seen so far, including the idle one the
            // client would reuse.
            for (const QPointer<QTcpSocket> &c : open)
                if (c) c->disconnectFromHost();
            run(Api::i().post("/second", json::Body{{"k", round}}));
        }
        // 3 rounds × 2 posts = 6: no request was lost and none went twice.
        QCOMPARE(got.size(), 6);
        // The last request is round 2's second POST, with its body intact on the fresh connection.
        QVERIFY(got[5].startsWith("POST /api/second "));
        QVERIFY(got[5].endsWith(R"({"k":2})"));
    }

    // A server (or a proxy) that takes a request whole and closes without a reply on a kept-alive
    // connection: the request is not sent again by itself, since the server may have acted on
    // it; the failure goes to the caller.
    void requestTakenThenDroppedIsNotSentAgain() {
        // A successful POST first, so the dropped request goes out on a connection that is already
        // kept alive.
        srv->on("POST", "/api/warm", Response::json(200, "{}"));
        Response dropped;
        dropped.drop = true;
        srv->on("POST", "/api/chunk", dropped);
        for (int round = 0; round < 3; ++round) {
            run(Api::i().post("/warm"));
            try {
                run(Api::i().post("/chunk", json::Body{{"k", round}}));
                QFAIL("a dropped request succeeded");
            } catch (const ApiError &e) {
                QCOMPARE(e.toString(), "ApiError(0, network)");
            }
        }
        // Exactly 3, one per round: a dropped POST is never resent on the client's own account.
        int sent = 0;
        for (const auto &r : srv->requests()) sent += r.path == "/api/chunk" ? 1 : 0;
        QCOMPARE(sent, 3);

        // A GET changes nothing on the server: on a kept-alive connection it goes once more on a
        // fresh one before the failure reaches the caller.
        srv->on("GET", "/api/list", dropped);
        // Warms a kept-alive connection again, so the GET goes out on a reused one.
        run(Api::i().post("/warm"));
        try {
            run(Api::i().get("/list"));
            QFAIL("a dropped request succeeded");
        } catch (const ApiError &e) {
            QCOMPARE(e.toString(), "ApiError(0, network)");
        }
        sent = 0;
        for (const auto &r : srv->requests()) sent += r.path == "/api/list" ? 1 : 0;
        // 2 = the original GET plus one retry on a fresh connection, after which the failure
        // reaches the caller.
        QCOMPARE(sent, 2);
    }

    // The production backend is https: the same exchange over TLS, with the certificate checked.
    void httpsExchange_data() {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted certificate") << true;
        QTest::newRow("untrusted certificate") << false;
    }
    // A local TLS server with a certificate made for this run. The row decides whether that
    // certificate is trusted.
    void httpsExchange() {
        QFETCH(bool, trusted);
        QTemporaryDir dir;
        const QString key = dir.filePath("key.pem"), cert = dir.filePath("cert.pem");
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        // Makes a self-signed P-256 certificate and key for CN localhost, valid for one day. The
        // subjectAltName entry lets host-name checking pass for "localhost".
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=localhost", "-addext",
                                  "subjectAltName=DNS:localhost"});
        // Without a working openssl command there is no certificate, so the test is skipped rather
        // than failed.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl cannot make a test certificate here");
        QFile cf(cert), kf(key);
        QVERIFY(cf.open(QIODevice::ReadOnly) && kf.open(QIODevice::ReadOnly));
        const QSslCertificate certificate(&cf, QSsl::Pem);
        QSslConfiguration serverConf = QSslConfiguration::defaultConfiguration();
        serverConf.setLocalCertificate(certificate);
        // The key is read as an EC key in PEM, matching the -newkey ec above.
        serverConf.setPrivateKey(QSslKey(&kf, QSsl::Ec, QSsl::Pem));
        QSslServer server;
        server.setSslConfiguration(serverConf);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray head;
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [&] {
            QTcpSocket *c = server.nextPendingConnection();
            // head gathers everything the client sent. Once the blank line has arrived, one fixed
            // reply goes out.
            connect(c, &QTcpSocket::readyRead, c, [&head, c] {
                head += c->readAll();
                if (!head.contains("\r\n\r\n")) return;
                // Content-Length 8 matches the 8 bytes of {"a":12}.
                c->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8\r\n\r\n{\"a\":12}");
            });
        });
        // The process-wide default configuration is saved so it can be put back after the call.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        // Only the trusted row adds the self-signed certificate as a CA. The untrusted row keeps
        // the defaults, which do not include it.
        if (trusted) {
            QSslConfiguration conf = before;
            conf.addCaCertificate(certificate);
            QSslConfiguration::setDefaultConfiguration(conf);
        }
        signIn("tok-1");
        Api::i().setBase(QStringLiteral("https://localhost:%1").arg(server.serverPort()));
        QString outcome;
        try {
            outcome = QString::number(run(Api::i().get("/me")).toMap().value("a").toInt());
        } catch (const ApiError &e) {
            outcome = e.toString();
        }
        // Restored before any check that could return early, so a failure cannot leave the extra
        // CA in place for later tests.
        QSslConfiguration::setDefaultConfiguration(before);
        if (!trusted) {
            QCOMPARE(outcome, "ApiError(0, network)");
            // If the certificate was refused, no request bytes with the token reached this server.
            QVERIFY(!head.contains("Authorization"));  // the token never went to that server
            return;
        }
        QCOMPARE(outcome, "12");
        QByteArrayList names;
        // Skips the request line, then takes the name before the first colon of each header line.
        // The final empty line has no colon and is left out.
        for (const QByteArray &line : head.split('\n').mid(1))
            if (const qsizetype colon = line.indexOf(':'); colon > 0) names << line.left(colon);
        // Exactly these header names, in this order, over TLS.
        QCOMPARE(names.join(','), "Host,Authorization,X-Timezone,X-Lang");
        // The Host header carries the port, since it is not the default https port.
        QVERIFY(head.startsWith("GET /api/me HTTP/1.1\r\nHost: localhost:"));
    }

    // Replies the stand-in does not make: framed by the end of the connection, or broken. A
    // server that answered with something unreadable is not one that cannot be reached, and
    // its text says so.
    void repliesFramedByTheConnection_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("outcome");
        // A reply that arrived but cannot be read gets the code bad_reply, which is told apart
        // from network.
        const QString unreadable = "ApiError(0, bad_reply)";
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("bad status code") << QByteArray("HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\n{}") << unreadable;
        QTest::newRow("header without a colon") << ok + "Content-Length 2\r\n\r\n{}" << unreadable;
        QTest::newRow("chunk size that is no number")
            << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\nzz\r\n1}\r\n0\r\n\r\n" << unreadable;
        QTest::newRow("unknown transfer coding") << ok + "Transfer-Encoding: gzip\r\n\r\n{}" << unreadable;
        // 300 filler headers of 13 bytes each, 3,900 bytes, before the real Content-Length.
        QTest::newRow("head too long") << ok + QByteArray("X-Filler: 1\r\n").repeated(300) + "Content-Length: 2\r\n\r\n{}"
                                       << unreadable;
        // Cut off while the head came: the connection failed, as far as anyone can tell.
        QTest::newRow("status line only") << ok << "ApiError(0, network)";
        // No Content-Length and no chunking: the body runs until the server closes, and it is
        // accepted as whole.
        QTest::newRow("body until the connection ends")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"a\":1}") << R"({"a":1})";
        // An HTTP/1.0 status line is read like 1.1, and the bare value 42 decodes.
        QTest::newRow("HTTP/1.0 reply") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n42") << "42";
        // The interim 100 reply is skipped, and the 201 that follows is the answer.
        QTest::newRow("interim reply first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 4\r\n\r\ntrue") << "true";
        // Bytes that do not start with an HTTP status line.
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << unreadable;
        // A Content-Length that is no number makes the reply unreadable rather than framed by the
        // connection.
        QTest::newRow("bad Content-Length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: ten\r\n\r\n0123456789") << unreadable;
    }
    void repliesFramedByTheConnection() {
        QFETCH(QByteArray, wire);
        QFETCH(QString, outcome);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *c = server.nextPendingConnection();
            auto got = std::make_shared<QByteArray>();
            // wire is copied into each connection's slot. Once the request head is complete, it is
            // written as it stands and the connection is closed, which frames replies that carry
            // no length.
            connect(c, &QTcpSocket::readyRead, c, [c, wire, got] {
                *got += c->readAll();
                if (!got->contains("\r\n\r\n")) return;
                c->write(wire);
                c->disconnectFromHost();
            });
        });
        Api::i().setBase(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
        QString got;
        try {
            // A POST with no body. The decoded reply is written back as JSON text to compare with
            // the outcome column.
            got = QString::fromUtf8(json::dump(json::fromVariant(run(Api::i().post("/x")))));
        } catch (const ApiError &e) {
            got = e.toString();
            // The error text must match the code: bad_reply has its own text, and every other
            // failure here uses the network text.
            const QString key = e.code == "bad_reply" ? "err_bad_reply" : "err_network";
            QCOMPARE(errText(e), I18n::instance().t(key));
        }
        QCOMPARE(got, outcome);
        // The two texts differ, and bad_reply has a real translation rather than its key.
        QVERIFY(I18n::instance().t("err_bad_reply") != I18n::instance().t("err_network"));
        QVERIFY(I18n::instance().t("err_bad_reply") != "err_bad_reply");
    }

    // A head that never ends, however it is sent: the exchange fails once the status line and
    // headers pass their limits, with its own error, before the server stops. The server sends
    // 1.5 MiB of head and then a proper end and body, so a client without limits takes the
    // reply whole.
    void endlessHeadIsRefused_data() {
        // "%1" is replaced by the line's index, so the distinct-names row never repeats a header
        // name.
        QTest::addColumn<QByteArray>("line");  // one line of the head; %1 numbers it
        QTest::addColumn<bool>("refused");
        QTest::newRow("the same header over and over") << QByteArray("a:b\r\n") << true;
        QTest::newRow("distinct header names") << QByteArray("X-Name-%1: value\r\n") << true;
        // Each line is a single header with a 64 KiB value.
        QTest::newRow("few long headers") << "X-Long: " + QByteArray(64 * 1024, 'v') + "\r\n" << true;
        // No line end at all: repeated, it forms one endless line.
        QTest::newRow("one line without end") << QByteArray(64 * 1024, 'x') << true;
        // An ordinary reply with a generous head: no line past the limits.
        QTest::newRow("two hundred headers") << QByteArray("X-Name-%1: value\r\n") << false;
    }
    // Streams up to 1.5 MiB of head, then ends it properly, and checks both the backend client and
    // the bare HTTP client.
    void endlessHeadIsRefused() {
        QFETCH(QByteArray, line);
        QFETCH(bool, refused);
        const qint64 limit = qint64(3) << 19;  // 1.5 MiB
        // Refused rows are bounded only by the byte limit. The ordinary row stops after 200 lines.
        const int lines = refused ? std::numeric_limits<int>::max() : 200;
        quint16 port = 0;
        // A backlog of 2 for the two exchanges this test makes.
        const int listener = rawListener(2, &port);
        QVERIFY(listener >= 0);
        // Two exchanges: one through the backend client, one on the HTTP client itself.
        std::thread server([listener, line, limit, lines] {
            for (int round = 0; round < 2; ++round) {
                const int c = ::accept(listener, nullptr, nullptr);
                if (c < 0) return;
                readHead(c);
                // Succeeds only if every byte went in one call. MSG_NOSIGNAL turns a peer that has
                // closed into a failed send instead of a SIGPIPE that would end the test process.
                auto send = [c](const QByteArray &b) { return ::send(c, b.constData(), size_t(b.size()), MSG_NOSIGNAL) == b.size(); };
                bool open = send("HTTP/1.1 200 OK\r\n");
                QByteArray block;
                int i = 0;
                // Sends blocks until 1.5 MiB is out, the lines run out, or a send fails because
                // the client gave up and closed.
                for (qint64 sent = 0; open && sent < limit && i < lines; sent += block.size()) {
                    block.clear();
                    // Fills a block up to 64 KiB. For "a:b\r\n", 5 bytes a line, that is 13,108
                    // lines (65,540 bytes) before the size check stops it.
                    for (; block.size() < 64 * 1024 && sent + block.size() < limit && i < lines; ++i)
                        block += QByteArray(line).replace("%1", QByteArray::number(i));
                    open = send(block);
                }
                // A line without its own end, as in the endless-line row, is ended here so the
                // head can finish.
                if (open && !line.endsWith("\n")) open = send("\r\n");
                // The proper end: a length, a blank line and the 2-byte body {}. A client with no
                // limit would therefore decode {}.
                if (open) send("Content-Length: 2\r\n\r\n{}");
                ::close(c);
            }
        });
        // A failed check returns early: the server is woken out of accept() and joined all the same.
        const auto joined = qScopeGuard([&] {
            ::shutdown(listener, SHUT_RDWR);
            // Joined after the listener is shut down, so a thread still waiting in accept()
            // returns and exits.
            server.join();
            ::close(listener);
        });
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);
        Api::i().setBase(origin);
        QString got;
        try {
            got = QString::fromUtf8(json::dump(json::fromVariant(run(Api::i().get("/head")))));
        } catch (const ApiError &e) {
            got = e.toString();
            // Only a refused head throws, and its text is the unreadable-reply text.
            QCOMPARE(errText(e), I18n::instance().t("err_bad_reply"));
        }
        QCOMPARE(got, refused ? "ApiError(0, bad_reply)" : "{}");

        // The second exchange goes through Api::i().http() directly, to show the head limit also
        // holds below the backend client. The unique_ptr owns the reply.
        std::unique_ptr<QNetworkReply> reply(Api::i().http().get(QNetworkRequest(QUrl(origin + "/api/head"))));
        // Up to 60 s, since the server may have to stream 1.5 MiB of head first.
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 60000));
        if (refused) {
            QCOMPARE(reply->error(), QNetworkReply::ProtocolFailure);
            // The failure carries this exact error string.
            QCOMPARE(reply->errorString(), "reply head too long");
        } else {
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            // 201 = the 200 numbered headers plus Content-Length.
            QCOMPARE(reply->rawHeaderList().size(), 201);
        }
    }

    // A reply far larger than any real one: the call fails with its own error once the body
    // passes the cap, and the client never holds more than the cap, however the body is
    // framed and whatever its Content-Length claims. The server makes the body as it sends
    // it, so the only big buffer in this process would be the client's.
    void oversizedReplyFailsWithoutFillingMemory_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<QString>("outcome");
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        const QString tooLarge = "ApiError(0, reply_too_large)";
        // Announces the full 320 MiB.
        QTest::newRow("Content-Length") << ok + "Content-Length: " + QByteArray::number(kSent) + "\r\n\r\n" << false << tooLarge;
        // The same bytes in 1 MiB chunks.
        QTest::newRow("chunked") << ok + "Transfer-Encoding: chunked\r\n\r\n" << true << tooLarge;
        // No length: the body would run until the connection ends.
        QTest::newRow("until the connection ends") << ok + "\r\n" << false << tooLarge;
        // Announces 1099511627776 bytes (2^40, 1 TiB), far above the 320 MiB actually sent.
        QTest::newRow("Content-Length far above what comes")
            << ok + "Content-Length: 1099511627776\r\n\r\n" << false << tooLarge;
        // Taken at its word: the rest is never read, so it costs nothing either.
        QTest::newRow("Content-Length below what comes") << ok + "Content-Length: 11\r\n\r\n" << false << R"({"ok":true})";
    }
    // Streams up to 320 MiB and measures how much this process's peak resident memory grew during
    // the call.
    void oversizedReplyFailsWithoutFillingMemory() {
        QFETCH(QByteArray, head);
        QFETCH(bool, chunked);
        QFETCH(QString, outcome);
        quint16 port = 0;
        // A single connection, so a backlog of 1.
        const int listener = rawListener(1, &port);
        QVERIFY(listener >= 0);
        std::thread server([listener, head, chunked] {
            const int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) return;
            readHead(c);
            // 1 MiB of spaces with {"ok":true} in its first 11 bytes. A reader that stops after 11
            // bytes therefore has a complete JSON value.
            QByteArray block(1 << 20, ' ');
            block.replace(0, 11, R"({"ok":true})");
            // For chunked rows each block becomes one chunk, sized "100000" in hex (1 << 20).
            const QByteArray framed = chunked ? QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n" : block;
            bool open = ::send(c, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size();
            // 320 sends of 1 MiB each (kSent / 1 MiB), ending early once the client has closed and
            // a send fails.
            for (qint64 sent = 0; open && sent < kSent; sent += block.size())
                open = ::send(c, framed.constData(), size_t(framed.size()), MSG_NOSIGNAL) == framed.size();
            ::close(c);
        });
        Api::i().setBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
        // Whether the kernel's peak figure could be reset for this process. Without a reset, the
        // growth below would be measured against an earlier peak.
        const bool peakReset = testenv::resetPeak();
        // VmHWM in /proc/self/status is the process's peak resident set, in kB.
        const long before = testenv::statusKb("VmHWM:");
        QString got;
        try {
            got = QString::fromUtf8(json::dump(json::fromVariant(run(Api::i().get("/big")))));
        } catch (const ApiError &e) {
            got = e.toString();
            QCOMPARE(errText(e), I18n::instance().t("err_reply_too_large"));
        }
        const long grown = testenv::statusKb("VmHWM:") - before;
        // Joined after the call: by then the client has either taken its reply or given up, so the
        // server thread finishes.
        server.join();
        ::close(listener);
        QCOMPARE(got, outcome);
        QVERIFY(I18n::instance().t("err_reply_too_large") != "err_reply_too_large");
        // The outcome is checked first. Only the memory check depends on resetting the peak.
        if (!peakReset) QSKIP("the peak of this process's memory cannot be reset here");
        // 192 × 1024 kB = 192 MiB, well below the 320 MiB sent, so a client that buffered the
        // whole body fails here.
        QVERIFY2(grown < 192 * 1024, qPrintable(QString("the client held %1 MiB").arg(grown / 1024)));
    }

    void refusedConnectionIsNetwork() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // A port that was free a moment ago, closed again so that connecting to it is refused.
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
        // A refused connection fails at once, well within 5 s, and does not wait for a time-out.
        QVERIFY(t.elapsed() < 5000);  // at once, not after a time-out
    }

    void stalledReplyTimesOutAndIsAborted_data() {
        QTest::addColumn<bool>("raw");
        QTest::newRow("send") << false;
        QTest::newRow("bytes") << true;
    }
    void stalledReplyTimesOutAndIsAborted() {
        QFETCH(bool, raw);
        Response stall;
        stall.stall = true;
        srv->on("GET", "/api/slow", stall);
        // Lowers the time-out cap to 300 ms so the test does not wait for the usual time-out.
        Api::i().setTimeoutCap(std::chrono::milliseconds(300));
        try {
            if (raw)
                run(Api::i().bytes("/slow"));
            else
                run(Api::i().get("/slow"));
            QFAIL("no failure");
        } catch (const ApiError &e) {
            QCOMPARE(e.toString(), "ApiError(0, network)");
            // Told apart from a server that cannot be reached, in the text only.
            QCOMPARE(errText(e), I18n::instance().t("err_no_answer"));
            QVERIFY(errText(e) != I18n::instance().t("err_network"));
        }
        // The stalled exchange was aborted: the client is free for the next request.
        srv->on("GET", "/api/ok", Response::json(200, R"({"ok":1})"));
        // A fresh request succeeds right after, so the aborted exchange left nothing blocked.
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

    void apiBaseFromEnvironment_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        // https is accepted for any host and port.
        QTest::newRow("https any host") << "https://api.example.org" << true;
        QTest::newRow("https with port") << "https://10.1.2.3:8443" << true;
        // Plain http is accepted only for loopback hosts.
        QTest::newRow("http loopback") << "http://127.0.0.1:8787" << true;
        QTest::newRow("http 127/8") << "http://127.45.6.7:1" << true;
        // Host names are compared without regard to case.
        QTest::newRow("http localhost") << "http://LocalHost:8787" << true;
        QTest::newRow("http ipv6 loopback") << "http://[::1]:8787" << true;
        QTest::newRow("http other host") << "http://api.example.org" << false;
        QTest::newRow("http private address") << "http://192.168.1.2:8787" << false;
        // A name that merely starts like a loopback address is another host.
        QTest::newRow("http looks like loopback") << "http://127.0.0.1.evil.example" << false;
        // The text before "@" is user information. The real host is evil.example.
        QTest::newRow("http loopback as user name") << "http://127.0.0.1@evil.example" << false;
        QTest::newRow("http localhost subdomain") << "http://localhost.evil.example" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
        QTest::newRow("no scheme") << "127.0.0.1:8787" << false;
        QTest::newRow("no host") << "https://" << false;
        // A base with a query string is refused even over https.
        QTest::newRow("with a query") << "https://a.example?x=1" << false;
    }
    void apiBaseFromEnvironment() {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QCOMPARE(Api::acceptedBase(value).has_value(), accepted);
        // Refused values must log this warning. QTest fails the test if an expected message never
        // appears.
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("TOVIMBRA_API_BASE ignored"));
        // A refused value falls back to the built-in base rather than to nothing.
        QCOMPARE(Api::baseFromEnvironment(value.toUtf8()), accepted ? value : Api::builtInBase());
        // No value at all also gives the built-in base.
        QCOMPARE(Api::baseFromEnvironment(QByteArray()), Api::builtInBase());
    }

    // Flags of replies count only when they are a JSON true: 1, "true" or a list do not.
    void flagsCountOnlyWhenExactlyTrue_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("counts");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("text true") << QByteArray(R"("true")") << false;
        QTest::newRow("list") << QByteArray("[1]") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    // The same JSON value is used as a flag in three places, and each must treat only true as set.
    void flagsCountOnlyWhenExactlyTrue() {
        QFETCH(QByteArray, value);
        QFETCH(bool, counts);
        // The sign-in options show the reset and sign-up links.
        srv->on("GET", "/api/auth/config",
                Response::json(200, ("{\"forgot\":" + value + ",\"register\":" + value + "}").toStdString()));
        LoginState login;
        run(login.loadOptions());
        QCOMPARE(login.showForgot(), counts);
        QCOMPARE(login.showRegister(), counts);
        // A task that is done is not due.
        const QVariant task = json::decodeStrict("{\"dueAt\":\"2030-01-01T00:00:00Z\",\"done\":" + value + "}");
        QCOMPARE(HomeState::dueOf({task}).size(), counts ? 0 : 1);
        // Registration waiting for approval.
        srv->on("POST", "/api/auth/register/verify",
                Response::json(200, ("{\"pending\":" + value + ",\"orgPending\":true,\"token\":\"t9\",\"user\":{}}").toStdString()));
        QCOMPARE(run(Api::i().registerVerify("a@b.c", "1")).signedIn, !counts);
    }

    void errTextTable() {
        QCOMPARE(errText(ApiError(0, "network")), I18n::instance().t("err_network"));
        QCOMPARE(errText(ApiError(500, "request_failed")), I18n::instance().t("err_request_failed"));
        // An unknown code falls back to the generic text.
        QCOMPARE(errText(ApiError(500, "no_such_code_here")), I18n::instance().t("err_generic"));
        QCOMPARE(errText(std::runtime_error("x")), I18n::instance().t("err_generic"));
        // An exception that is no std::exception at all, here an int, also gives the generic text.
        QCOMPARE(errText(std::make_exception_ptr(42)), I18n::instance().t("err_generic"));
        // The generic text is translated and not its key.
        QVERIFY(I18n::instance().t("err_generic") != "err_generic");
    }

    void unauthorizedSignsOutAndRunsHook() {
        signIn("tok-1");
        // Before the 401, a token is stored and a user is kept in the platform store, so the
        // checks after it show both being removed.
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
        // The hook runs exactly once per 401.
        QCOMPARE(hooks, 1);
        // After the 401 the token, the user, the stored credential and the kept user record are
        // all gone.
        QVERIFY(!Api::i().token());
        QVERIFY(!Api::i().user());
        QVERIFY(!creds->entries.count("token"));
        QVERIFY(!plat::Platform::i().kv().contains("user"));
    }

    void unauthorizedWhileSignedOutStillRunsHook() {
        int hooks = 0;
        Api::i().onUnauthorized = [&] { ++hooks; };
        srv->on("GET", "/api/me", Response::json(401, "{}"));
        // With no session, the 401 still throws and still runs the hook.
        QVERIFY_THROWS_EXCEPTION(ApiError, run(Api::i().get("/me")));
        QCOMPARE(hooks, 1);
    }

    // A body that is too much, in bytes or in values, is refused on its own: the status still
    // counts. A 401 signs out, an error keeps its status, and a success says it was too much.
    void oversizedBodyKeepsItsStatus_data() {
        QTest::addColumn<bool>("raw");      // bytes() instead of get()
        QTest::addColumn<bool>("inBytes");  // over the byte cap; else over the value limit
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        for (const bool raw : {false, true})
            for (const bool inBytes : {true, false}) {
                // bytes() never decodes, so it has no value limit, and those rows are skipped.
                if (raw && !inBytes) continue;  // raw bytes are not decoded
                const char *via = raw ? "bytes" : "get";
                const char *what = inBytes ? "bytes" : "values";
                // The body is not read for a code, so even a 401 reports request_failed, but it
                // keeps its status and still signs out.
                QTest::addRow("%s: 401, too many %s", via, what) << raw << inBytes << 401 << "ApiError(401, request_failed)";
                QTest::addRow("%s: 403, too many %s", via, what) << raw << inBytes << 403 << "ApiError(403, request_failed)";
                QTest::addRow("%s: 500, too many %s", via, what) << raw << inBytes << 500 << "ApiError(500, request_failed)";
                // Only a success becomes status 0 with reply_too_large.
                QTest::addRow("%s: 200, too many %s", via, what) << raw << inBytes << 200 << "ApiError(0, reply_too_large)";
            }
    }
    // The body is too large in bytes or in values, and the status decides what the caller sees.
    void oversizedBodyKeepsItsStatus() {
        QFETCH(bool, raw);
        QFETCH(bool, inBytes);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        // Signed in so the checks can see whether the token went out and whether it survived.
        signIn("tok-1");
        int hooks = 0;
        Api::i().onUnauthorized = [&] { ++hooks; };
        std::string body;
        if (inBytes) {
            // Named like an error reply, but past the cap.
            body = "{\"error\":\"boom\",\"pad\":\"";
            // kMaxHeldBody 'x' bytes inside a string, so with the JSON around it the body is past
            // the byte cap.
            body.append(size_t(HttpClient::kMaxHeldBody), 'x');
            body += "\"}";
        } else {
            // 4 million tiny arrays: 17 MB, under the byte cap, over the value limit.
            body = R"({"error":"boom","junk":[)";
            // 4 bytes for each ",[0]" × 4,000,000 = 16,000,000 bytes, plus the head, reserved up
            // front.
            body.reserve(body.size() + 4 * 4000000 + 4);
            // The first element has no leading comma.
            for (int i = 0; i < 4000000; ++i) body += i ? ",[0]" : "[0]";
            body += "]}";
            // Confirms the body stays under the byte cap, so only the value limit is tested in
            // these rows.
            QVERIFY(qint64(body.size()) < HttpClient::kMaxHeldBody);
        }
        srv->on("GET", "/api/much", Response::json(status, std::move(body)));
        QString got;
        try {
            if (raw)
                run(Api::i().bytes("/much"));
            else
                run(Api::i().get("/much"));
            QFAIL("an oversized body was taken");
        } catch (const ApiError &e) {
            got = e.toString();
            if (status == 200) QCOMPARE(errText(e), I18n::instance().t("err_reply_too_large"));
        }
        QCOMPARE(got, outcome);
        // The token did go out on this request, so what happens to the session depends only on the
        // status.
        QCOMPARE(srv->last("GET", "/api/much").header("Authorization").value(), "Bearer tok-1");
        // Only the 401 rows run the hook and end the session; every other status keeps it.
        QCOMPARE(hooks, status == 401 ? 1 : 0);
        QCOMPARE(Api::i().signedIn(), status != 401);
        QCOMPARE(bool(creds->entries.count("token")), status != 401);
    }

    // A server that answered with something unreadable says so, also where the framing would
    // have the client wait for more: a chunk of 2^60-1 bytes, or lines ended by LF alone.
    void brokenFramingIsABadReply_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("outcome");
        const QString unreadable = "ApiError(0, bad_reply)";
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // 15 hex F digits, a chunk size of 2^60-1 bytes, which no reply could hold.
        QTest::newRow("chunk of 2^60-1 bytes") << chunked + "FFFFFFFFFFFFFFF\r\n{}\r\n0\r\n\r\n" << unreadable;
        // 0x10000000001 is 2^40 + 1 bytes, just past a terabyte.
        QTest::newRow("chunk past a terabyte") << chunked + "10000000001\r\n{}" << unreadable;
        // The chunk size line ends with LF alone.
        QTest::newRow("chunk size line ended by LF") << chunked + "2\n{}\r\n0\r\n\r\n" << unreadable;
        QTest::newRow("head with bare LF") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\n{}") << unreadable;
        QTest::newRow("one header line with bare LF")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\n\r\n{}") << unreadable;
        // Even a 401 with bare LF endings is unreadable, so it signs nobody out.
        QTest::newRow("error status, bare LF") << QByteArray("HTTP/1.1 401 Unauthorized\n\n{}") << unreadable;
        // The same replies framed properly still read.
        QTest::newRow("small chunk") << chunked + "2\r\n{}\r\n0\r\n\r\n" << "{}";
        // The same reply with CR LF endings reads as {}.
        QTest::newRow("CR LF head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") << "{}";
        // LF is allowed inside the 9-byte body, which decodes to [1,2].
        QTest::newRow("LF inside the body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n[\n1,\n2\n]\n") << "[1,2]";
    }
    // Sends each framing to get() and then to bytes(), and expects the same outcome from both.
    void brokenFramingIsABadReply() {
        QFETCH(QByteArray, wire);
        QFETCH(QString, outcome);
        quint16 port = 0;
        // A backlog of 2, one for get() and one for bytes().
        const int listener = rawListener(2, &port);
        QVERIFY(listener >= 0);
        // Two exchanges, for get() and bytes(): the wire as it stands, then the connection closes.
        std::thread server([listener, wire] {
            for (int round = 0; round < 2; ++round) {
                const int c = ::accept(listener, nullptr, nullptr);
                if (c < 0) return;
                // Waits for the request head, sends the wire bytes as they stand, then closes, so
                // nothing is left to read after them.
                readHead(c);
                ::send(c, wire.constData(), size_t(wire.size()), MSG_NOSIGNAL);
                ::close(c);
            }
        });
        // Shutting the listener down wakes a thread still in accept() before the join, also when a
        // check returns early.
        const auto joined = qScopeGuard([&] {
            ::shutdown(listener, SHUT_RDWR);
            server.join();
            ::close(listener);
        });
        // Signed in so the final check can show that an unreadable 401 kept the session.
        signIn("tok-1");
        Api::i().setBase(QStringLiteral("http://127.0.0.1:%1").arg(port));
        for (const bool raw : {false, true}) {
            QString got;
            try {
                // bytes() returns raw bytes, which are decoded strictly here so both paths are
                // compared in the same written form.
                if (raw)
                    got = QString::fromUtf8(json::dump(json::fromVariant(json::decodeStrict(run(Api::i().bytes("/wire"))))));
                else
                    got = QString::fromUtf8(json::dump(json::fromVariant(run(Api::i().get("/wire")))));
            } catch (const ApiError &e) {
                got = e.toString();
                // Only bad_reply failures are checked against their own text.
                if (e.code == "bad_reply") QCOMPARE(errText(e), I18n::instance().t("err_bad_reply"));
            }
            QCOMPARE(got, outcome);
        }
        // Unreadable is not unauthorised: nobody was signed out by a status nobody could read.
        QVERIFY(Api::i().signedIn());
    }

    // A 401 on an Open request such as a sign-in means wrong credentials, not an expired session.
    void openRequest401RemovesNothing() {
        signIn("tok-1");
        int hooks = 0;
        Api::i().onUnauthorized = [&] { ++hooks; };
        srv->on("POST", "/api/auth/login", Response::json(401, R"({"error":"invalid_credentials"})"));
        try {
            // The 401 comes from an Open call, so it must leave the current session alone.
            run(Api::i().call("POST", "/auth/login", json::Body::object(), Api::Access::Open));
            QFAIL("no failure");
        } catch (const ApiError &e) {
            // The code from the reply's error member is kept.
            QCOMPARE(e.code, "invalid_credentials");
        }
        // No hook runs, and the token and the stored credential stay.
        QCOMPARE(hooks, 0);
        QCOMPARE(Api::i().token().value(), "tok-1");
        QVERIFY(creds->entries.count("token"));
    }

    // A 401 that answers a request made with a token no longer in use must not end the session
    // that replaced it.
    void late401ForAnOlderTokenKeepsTheNewSession() {
        signIn("old");
        int hooks = 0;
        Api::i().onUnauthorized = [&] { ++hooks; };
        Response late = Response::json(401, R"({"error":"unauthorized"})");
        // The 401 arrives 300 ms late, leaving time to sign in again while the request is still
        // out.
        late.delayMs = 300;
        srv->on("GET", "/api/slow", late);
        // The request is sent now and awaited only later.
        auto pending = Api::i().get("/slow");
        // 50 ms for the request to go out with the old token before the new sign-in.
        testenv::spin(50);
        signIn("new");  // a new sign-in while the old request is out
        // The late 401 still reaches this caller as an error.
        QVERIFY_THROWS_EXCEPTION(ApiError, run(std::move(pending)));
        // No hook ran, and the token in memory and in the credential store is still the new one.
        QCOMPARE(hooks, 0);
        QCOMPARE(Api::i().token().value(), "new");
        QCOMPARE(creds->entries["token"], "new");
    }

    void bytes401SignsOut() {
        signIn("tok-1");
        srv->on("GET", "/api/sessions/1/pdf", Response::json(401, "{}"));
        // The route is matched by path, so the query string does not keep the request from the
        // 401.
        QVERIFY_THROWS_EXCEPTION(ApiError, run(Api::i().bytes("/sessions/1/pdf?lang=en")));
        // A 401 on a bytes() call signs out too.
        QVERIFY(!Api::i().token());
        Response pdf;
        pdf.headers.emplace_back("Content-Type", "application/pdf");
        // The length is given, so the NUL byte stays in the 10-byte body and 0xFF comes after it.
        pdf.body = std::string("%PDF-1.4\0\xff", 10);
        srv->on("GET", "/api/doc", pdf);
        // The bytes come back unchanged, including the embedded NUL and the non-UTF-8 byte.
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
        // A path is joined to the base.
        QCOMPARE(Api::i().absUrl("/files/a.pdf"), "https://b.example/files/a.pdf");
        // An absolute URL is returned as it stands.
        QCOMPARE(Api::i().absUrl("https://cdn.example/x"), "https://cdn.example/x");
        // _u adds the /api prefix, percent-encodes the space in the path and keeps the query.
        QCOMPARE(Api::i()._u("/events/a b?x=1").toString(QUrl::FullyEncoded), "https://b.example/api/events/a%20b?x=1");
    }

    void signInReplyWithoutTokenKeepsState() {
        signIn("tok-1");
        // Four bad replies: no token, a number as the token, a user that is not a map, and no
        // value at all.
        for (const QVariant &reply : {QVariant(QVariantMap{{"user", QVariantMap{{"id", "u2"}}}}),
                                      QVariant(QVariantMap{{"token", 5}, {"user", QVariantMap{}}}),
                                      QVariant(QVariantMap{{"token", "t2"}, {"user", "nope"}}), QVariant()}) {
            // Each one throws and leaves the earlier session as it was.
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
        // A second request after the cookie was set, which is where a cookie jar would send it
        // back.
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
        // Whether the call throws does not matter. The check is that the other server saw nothing.
        try {
            run(Api::i().get("/go"));
        } catch (const ApiError &) {
        }
        // No request reached the other origin, so the redirect was not followed and the token did
        // not go there.
        QCOMPARE(other.count(), size_t(0));
    }
};

// The tests need a Qt event loop but no GUI, so QTEST_GUILESS_MAIN starts them with a
// QCoreApplication.
QTEST_GUILESS_MAIN(TstApi)
#include "tst_api.moc"
