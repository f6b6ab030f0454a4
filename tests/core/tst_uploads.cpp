// Uploads against the stand-in over loopback: resumable parts with retries and probes, and
// the multipart chunk, document and voice requests with their files streamed.
#include <QtTest>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/memory.h"
#include "support/standin_process.h"
#include "support/testenv.h"
#include "backend.h"

using devserver::Request;
using devserver::Response;
using testenv::run;

namespace {
// Expected offsets of the parts are multiples of this: 0, kPart, 2·kPart for the hundred-megabyte
// file.
constexpr qint64 kPart = Api::kPartSize;

// Every reply carries an explicit JSON content type; partScript swaps it for text/plain to test a
// probe reply that isn't JSON.
Response jsonReply(int status, const std::string &body) {
    Response r = Response::json(status, body);
    r.headers.emplace_back("Content-Type", "application/json");
    return r;
}

// A file whose every 1 MiB block differs, so a slice sent from the wrong offset is noticed.
void writePatterned(const QString &path, qint64 size) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray block(1 << 20, '\0');
    for (qint64 done = 0, n = 0; done < size; ++n) {
        // Each 8-byte word of block n holds n, and byte n mod 1 MiB is then set to a marker. A 100
        // MiB file gives blocks 0 to 99, so no two blocks are equal.
        for (int i = 0; i < block.size(); i += 8) memcpy(block.data() + i, &n, 8);
        block[int(n % block.size())] = char(0xA5);
        // The last block is cut to what is left of size.
        const qint64 len = std::min<qint64>(block.size(), size - done);
        QCOMPARE(f.write(block.constData(), len), len);
        done += len;
    }
}

// Open descriptors of this process that point at path (the upload must close its file).
int openCount(const QString &path) {
    int n = 0;
    // Descriptor links resolve to canonical paths, so the file's path is made canonical before the
    // compare.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System))
        if (QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd) == target) ++n;
    return n;
}

// Missing offset gives -2, which is distinct from the probe's -1; a value that isn't numeric makes
// std::stoll throw.
qint64 offsetOf(const Request &r) { return std::stoll(r.param("offset").value_or("-2")); }

// The part endpoint of a backend that stores everything it gets.
Response acceptAll(const Request &r) {
    // Answers with the next byte it expects: a part at offset 0 with 10 bytes gets {"offset":10}.
    return jsonReply(200, "{\"offset\":" + std::to_string(offsetOf(r) + qint64(r.body.size())) + "}");
}

// Waits that only note how long they would have been.
std::function<QCoro::Task<>(Api::ms)> recordingSleep(QList<qint64> &log) {
    // Records the delay in milliseconds and finishes at once, so backoffs take no real time; log
    // must outlive the upload (it is the waits member, cleared in init).
    return [&log](Api::ms d) -> QCoro::Task<> {
        log << d.count();
        co_return;
    };
}

}  // namespace

class TstUploads : public QObject {
    Q_OBJECT
    testenv::Loopback net;
    // Borrowed from net and valid only between init and cleanup.
    devserver::TestServer *srv = nullptr;
    std::shared_ptr<fakes::Credentials> creds;
    QTemporaryDir dir;
    QList<qint64> waits;
    QList<double> progress;

    // Returns an empty path when the file cannot be written fully.
    QString file(const QString &name, const QByteArray &bytes) {
        const QString p = dir.filePath(name);
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return p;
    }
    Api::Progress recorder() {
        return [this](double p) { progress << p; };
    }
    // The parts and probes that reached the server, as "part@<offset>:<size>" / "probe".
    QStringList partLog() {
        QStringList out;
        for (const auto &r : srv->requests()) {
            if (r.path.find("/upload/part") == std::string::npos) continue;
            if (r.query == "offset=-1") {
                // A probe is offset -1 with a single zero byte as its body; any other body is
                // logged as "bad probe" so the log comparison fails.
                out << (r.body == std::string(1, '\0') ? QStringLiteral("probe") : QStringLiteral("bad probe"));
                continue;
            }
            // substr(7) drops "offset=", so offset=40 with a 60-byte body logs part@40:60.
            // bodySize is used because keepBodies(false) may leave body empty.
            out << QStringLiteral("part@%1:%2").arg(QString::fromStdString(r.query.substr(7))).arg(r.bodySize);
        }
        return out;
    }
    // Parts and probes share a path; the probe is the one at offset -1.
    void routeParts(devserver::Handler parts, devserver::Handler probes) {
        srv->on("POST", "/api/sessions/s1/upload/part", devserver::Handler([parts, probes](const Request &r) {
                    // Both handlers are copied into the lambda, so per-test state must live behind
                    // shared pointers.
                    return r.param("offset") == "-1" ? probes(r) : parts(r);
                }));
    }
    void setUpSession(const std::string &id = "\"s1\"") {
        // The id is spliced into the JSON as it stands, so a caller can pass a string or a number;
        // t=1 is what hundredMegabytesInThreeParts reads back.
        srv->on("POST", "/api/sessions/s1/upload/init", jsonReply(200, "{\"session\":{\"id\":" + id + ",\"t\":1}}"));
        srv->on("POST", "/api/sessions/s1/upload/complete", jsonReply(200, "{}"));
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void init() {
        // Each case gets a fresh server, a fresh sign-in and empty logs.
        net.start();
        srv = net.srv.get();
        creds = net.creds;
        net.signIn();
        waits.clear();
        progress.clear();
        // Retry waits are recorded instead of slept.
        Api::i().sleeper = recordingSleep(waits);
    }
    void cleanup() {
        Api::i().sleeper = nullptr;
        net.stop();
    }

    void hundredMegabytesInThreeParts() {
        const QString path = dir.filePath("talk.m4a");
        const qint64 size = 100 * 1024 * 1024;
        writePatterned(path, size);
        // Only the size and hash of each body are kept, not 100 MiB of copies.
        srv->keepBodies(false);
        setUpSession();
        srv->on("POST", "/api/sessions/s1/upload/part", devserver::Handler(acceptAll));
        const QVariantMap s = run(Api::i().uploadIntoSession("s1", path, "talk.m4a", recorder()));
        QCOMPARE(s.value("t").toInt(), 1);
        // Progress is the acknowledged offset over the size, reported once per part.
        QCOMPARE(progress, (QList<double>{0.4, 0.8, 1.0}));
        QCOMPARE(openCount(path), 0);

        const auto reqs = srv->requests();
        // init, three parts, complete; any retry or probe would change this count.
        QCOMPARE(reqs.size(), size_t(5));
        QCOMPARE(reqs[0].target, "/api/sessions/s1/upload/init");
        QCOMPARE(reqs[0].headerNames().find("Content-Type") != std::string::npos, true);
        const qint64 offsets[] = {0, kPart, 2 * kPart};
        for (int i = 0; i < 3; ++i) {
            const auto &r = reqs[size_t(i + 1)];
            QCOMPARE(r.target, "/api/sessions/s1/upload/part?offset=" + std::to_string(offsets[i]));
            const qint64 len = std::min(kPart, size - offsets[i]);
            QCOMPARE(qint64(r.bodySize), len);
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly) && f.seek(offsets[i]));
            // Each part's hash must match the file slice at its offset, and writePatterned makes a
            // slice from the wrong offset differ.
            QCOMPARE(r.bodySha256, devserver::sha256Hex(f.read(len).toStdString()));
            // The exact order and set of headers the client adds.
            QCOMPARE(r.ownHeaderNames(), "Authorization,X-Timezone,X-Lang,Content-Type");
            QCOMPARE(r.header("Content-Type").value(), "application/octet-stream");
            QCOMPARE(r.header("Authorization").value(), "Bearer tok-1");
        }
        QCOMPARE(reqs[4].target, "/api/sessions/s1/upload/complete");
    }

    void setUpBodies() {
        // Into an existing session: filename, size. Into a new one: the caller's members
        // first; the part path takes the session id as the backend sent it (an integer).
        const QString path = file("a.m4a", QByteArray(10, 'x'));
        setUpSession();
        srv->on("POST", "/api/sessions/s1/upload/part", devserver::Handler(acceptAll));
        run(Api::i().uploadIntoSession("s1", path, "ก \"a\".m4a", {}));
        // The Thai character and the quotes survive in JSON, and size comes from the file.
        QCOMPARE(srv->requests()[0].body, "{\"filename\":\"ก \\\"a\\\".m4a\",\"size\":10}");

        srv->clear();
        srv->on("POST", "/api/events/e%201/upload/init", jsonReply(200, R"({"session":{"id":77}})"));
        srv->on("POST", "/api/sessions/77/upload/part", devserver::Handler(acceptAll));
        srv->on("POST", "/api/sessions/77/upload/complete", jsonReply(200, "{}"));
        // The caller's "size" of 1 is replaced by the real 10, and filename goes after the
        // caller's keys, as the expected body shows.
        json::Body extra{{"title", "Talk"}, {"language", "th"}, {"size", 1}};
        const QVariantMap s = run(Api::i().uploadChunked("e 1", path, "a.m4a", extra, {}));
        QCOMPARE(s.value("id").toInt(), 77);
        const auto reqs = srv->requests();
        QCOMPARE(reqs.size(), size_t(3));
        // The event id "e 1" is percent-encoded in the path.
        QCOMPARE(reqs[0].target, "/api/events/e%201/upload/init");
        QCOMPARE(reqs[0].body, R"({"title":"Talk","language":"th","size":10,"filename":"a.m4a"})");
        // Parts go to the session id as the init reply gave it, the integer 77.
        QCOMPARE(reqs[1].target, "/api/sessions/77/upload/part?offset=0");
        QCOMPARE(reqs[2].target, "/api/sessions/77/upload/complete");
        QCOMPARE(reqs[2].body, "{}");
    }

    void emptyFileGoesStraightToCompletion() {
        const QString path = file("empty.m4a", {});
        setUpSession();
        run(Api::i().uploadIntoSession("s1", path, "empty.m4a", recorder()));
        const auto reqs = srv->requests();
        // Zero bytes means no part at all: init, then complete, and no progress.
        QCOMPARE(reqs.size(), size_t(2));
        QCOMPARE(reqs[0].body, R"({"filename":"empty.m4a","size":0})");
        QCOMPARE(reqs[1].target, "/api/sessions/s1/upload/complete");
        QVERIFY(progress.isEmpty());
    }

    // Replies to parts in turn: "ok" accepts the part, a number answers that offset, "{..}"
    // is answered as it is, "fail" is a 500, "401" a 401.
    // Probes answer probeReply ("<status> <body>").
    void partScript_data() {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QString>("probeReply");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("waitsMs");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("progressSeen");
        // Each failure is followed by a probe and then a wait that grows by 2000 ms. The sixth try
        // succeeds, so progress is only the final 1.
        QTest::newRow("five failures then success")
            << 10 << QStringList{"fail", "fail", "fail", "fail", "fail", "ok"} << R"(200 {"offset":0})"
            << "part@0:10 probe part@0:10 probe part@0:10 probe part@0:10 probe part@0:10 probe part@0:10"
            << "2000 4000 6000 8000 10000" << "done" << "1";
        // A sixth failure in a row ends the upload with the part's own error, and the last failure
        // gets neither probe nor wait.
        QTest::newRow("sixth failure ends it")
            << 10 << QStringList{"fail", "fail", "fail", "fail", "fail", "fail", "ok"} << R"(200 {"offset":0})"
            << "part@0:10 probe part@0:10 probe part@0:10 probe part@0:10 probe part@0:10 probe part@0:10"
            << "2000 4000 6000 8000 10000" << "ApiError(500, boom)" << "";
        // The reply "4" moves to offset 4 of 10 (progress 0.4) and resets the count, so the next
        // failure waits 2000 ms again.
        QTest::newRow("success resets the counter")
            << 10 << QStringList{"fail", "fail", "fail", "fail", "fail", "4", "fail", "ok"} << "200 {}"
            << "part@0:10 probe part@0:10 probe part@0:10 probe part@0:10 probe part@0:10 probe part@0:10 "
               "part@4:6 probe part@4:6"
            << "2000 4000 6000 8000 10000 2000" << "done" << "0.4 1";
        // The server reports 40 of 100, so the next part resends bytes 40 to 99 without a probe or
        // a wait.
        QTest::newRow("smaller offset resends from there")
            << 100 << QStringList{"40", "ok"} << "" << "part@0:100 part@40:60" << "" << "done" << "0.4 1";
        // An offset of 500 on a 100-byte file ends the parts, and progress shows 1, not 5.
        QTest::newRow("offset past the size ends the parts")
            << 100 << QStringList{"500"} << "" << "part@0:100" << "" << "done" << "1";
        // The probe's offset is taken even from a 500 reply, so the retry starts at 60 with 40
        // bytes.
        QTest::newRow("probe with status 500 moves the offset")
            << 100 << QStringList{"fail", "ok"} << R"(500 {"offset":60,"error":"x"})" << "part@0:100 probe part@60:40"
            << "2000" << "done" << "1";
        // A probe body that isn't JSON, or an offset that isn't a whole number, leaves the retry
        // at offset 0.
        QTest::newRow("probe without json keeps the offset")
            << 100 << QStringList{"fail", "ok"} << "200 offset=60" << "part@0:100 probe part@0:100" << "2000"
            << "done" << "1";
        QTest::newRow("probe with fractional offset keeps it")
            << 100 << QStringList{"fail", "ok"} << R"(200 {"offset":60.5})" << "part@0:100 probe part@0:100" << "2000"
            << "done" << "1";
        // A 401 on a part ends at once, with no probe or wait, and signs out.
        QTest::newRow("401 ends at once without a probe")
            << 100 << QStringList{"401", "ok"} << R"(200 {"offset":0})" << "part@0:100" << ""
            << "ApiError(401, unauthorized)" << "";
        // A 200 reply without an offset fails at once with an exception that isn't an ApiError.
        QTest::newRow("reply without offset ends at once")
            << 100 << QStringList{"{}", "ok"} << R"(200 {"offset":0})" << "part@0:100" << "" << "not an ApiError"
            << "";
        // Offset 0 after a part at 0 is no progress, so it counts as a failure; after six the
        // upload ends with upload_stalled.
        QTest::newRow("offset not past the start counts as a failure")
            << 100 << QStringList{"0", "0", "0", "0", "0", "0", "ok"} << "200 {}"
            << "part@0:100 probe part@0:100 probe part@0:100 probe part@0:100 probe part@0:100 probe part@0:100"
            << "2000 4000 6000 8000 10000" << "ApiError(200, upload_stalled)" << "";
    }
    void partScript() {
        QFETCH(int, fileSize);
        QFETCH(QStringList, replies);
        QFETCH(QString, probeReply);
        QFETCH(QString, log);
        QFETCH(QString, waitsMs);
        QFETCH(QString, outcome);
        QFETCH(QString, progressSeen);
        QByteArray bytes(fileSize, '\0');
        // Byte i is 'a' + i mod 26, so the handler can check any part against its offset.
        for (int i = 0; i < fileSize; ++i) bytes[i] = char('a' + i % 26);
        const QString path = file("p.m4a", bytes);
        setUpSession();
        // Shared, because the handler is copied into routeParts; once it runs out, every part is
        // accepted.
        auto script = std::make_shared<QStringList>(replies);
        Response pr = jsonReply(200, "{}");
        if (!probeReply.isEmpty()) {
            // probeReply is "<status> <body>": the text before the first space is the status and
            // the rest is the body; a body starting with '{' is sent as JSON.
            pr.status = probeReply.section(' ', 0, 0).toInt();
            pr.body = probeReply.section(' ', 1).toStdString();
            pr.headers = {{"Content-Type", pr.body.front() == '{' ? "application/json" : "text/plain"}};
        }
        routeParts(devserver::Handler([script](const Request &r) {
                    // Probes and empty bodies have no bytes to check.
                    if (!r.body.empty() && r.param("offset") != "-1") {
                        // The bytes of a part are those of the file at its offset.
                        const qint64 at = offsetOf(r);
                        for (size_t i = 0; i < r.body.size(); ++i)
                            if (r.body[i] != char('a' + (at + qint64(i)) % 26)) return jsonReply(400, "{}");
                    }
                    const QString next = script->isEmpty() ? QStringLiteral("ok") : script->takeFirst();
                    if (next == "ok") return acceptAll(r);
                    if (next == "fail") return jsonReply(500, R"({"error":"boom"})");
                    if (next == "401") return jsonReply(401, R"({"error":"unauthorized"})");
                    if (next.startsWith('{')) return jsonReply(200, next.toStdString());
                    return jsonReply(200, "{\"offset\":" + next.toStdString() + "}");
                }),
                   devserver::Handler([pr](const Request &) { return pr; }));
        QString got = "done";
        try {
            run(Api::i().uploadIntoSession("s1", path, "p.m4a", recorder()));
        } catch (const ApiError &e) {
            got = e.toString();
        } catch (const std::exception &) {
            got = "not an ApiError";
        }
        QCOMPARE(got, outcome);
        QCOMPARE(partLog().join(' '), log);
        QStringList w;
        for (qint64 x : waits) w << QString::number(x);
        QCOMPARE(w.join(' '), waitsMs);
        QStringList p;
        for (double x : progress) p << QString::number(x);
        QCOMPARE(p.join(' '), progressSeen);
        const bool completed = srv->last().target == "/api/sessions/s1/upload/complete";
        // complete is called only when the parts finished, and never after an error.
        QCOMPARE(completed, outcome == "done");
        QCOMPARE(openCount(path), 0);
        // Only the part's own 401 signs out; the probe never does.
        QCOMPARE(Api::i().signedIn(), outcome != "ApiError(401, unauthorized)");
    }

    void probeNeverSignsOut() {
        const QString path = file("q.m4a", QByteArray(10, 'a'));
        setUpSession();
        auto failed = std::make_shared<bool>(false);
        routeParts(devserver::Handler([failed](const Request &r) {
                       // exchange returns the old value, so only the first part fails with a 500;
                       // the part after the probe is accepted.
                       if (std::exchange(*failed, true)) return acceptAll(r);
                       return jsonReply(500, R"({"error":"boom"})");
                   }),
                   devserver::Handler([](const Request &) { return jsonReply(401, R"({"error":"unauthorized"})"); }));
        run(Api::i().uploadIntoSession("s1", path, "q.m4a", {}));
        // The probe's 401 is ignored and the retried part goes through.
        QVERIFY(Api::i().signedIn());
        QCOMPARE(partLog().join(' '), "part@0:10 probe part@0:10");
        // The probe carries the common headers and the part's content type.
        const auto probe = srv->requests()[2];
        QCOMPARE(probe.target, "/api/sessions/s1/upload/part?offset=-1");
        QCOMPARE(probe.ownHeaderNames(), "Authorization,X-Timezone,X-Lang,Content-Type");
        QCOMPARE(probe.header("Content-Type").value(), "application/octet-stream");
    }

    void stalledPartAndProbeAreAbortedAtTheirLimit() {
        // A part that never gets its reply, then a probe that never gets one: each is
        // abandoned at its limit (capped here) and the upload goes on.
        const QString path = file("s.m4a", QByteArray(10, 'a'));
        setUpSession();
        auto stalled = std::make_shared<std::atomic<int>>(0);
        auto stallOnce = [](std::shared_ptr<std::atomic<int>> flag, int bit, devserver::Handler then) {
            return devserver::Handler([flag, bit, then](const Request &r) {
                // fetch_or returns the bits set before this call, so the first request with a
                // given bit stalls and each later one goes to then. Bits 1 and 2 keep the part and
                // the probe apart.
                if (flag->fetch_or(bit) & bit) return then(r);
                Response stall;
                stall.stall = true;
                return stall;
            });
        };
        routeParts(stallOnce(stalled, 1, devserver::Handler(acceptAll)),
                   stallOnce(stalled, 2, devserver::Handler([](const Request &) { return jsonReply(200, "{}"); })));
        // Caps request timeouts at 300 ms, so each stall ends quickly.
        Api::i().setTimeoutCap(Api::ms(300));
        run(Api::i().uploadIntoSession("s1", path, "s.m4a", recorder()));
        QCOMPARE(partLog().join(' '), "part@0:10 probe part@0:10");
        // One retry wait after the stalled part; the stalled probe adds none.
        QCOMPARE(waits, (QList<qint64>{2000}));
        QCOMPARE(progress, (QList<double>{1.0}));
    }

    void shrunkFileCountsAsFailures() {
        // The file is cut short after its size was taken: no empty part is sent for ever.
        const QString path = file("shrink.m4a", QByteArray(100, 'a'));
        // Cuts the file to 40 bytes while init is answered, after the client has taken its size of
        // 100.
        srv->on("POST", "/api/sessions/s1/upload/init", devserver::Handler([path](const Request &) {
                    QFile::resize(path, 40);
                    return jsonReply(200, R"({"session":{"id":"s1"}})");
                }));
        routeParts(devserver::Handler(acceptAll),
                   devserver::Handler([](const Request &) { return jsonReply(200, R"({"offset":40})"); }));
        try {
            run(Api::i().uploadIntoSession("s1", path, "shrink.m4a", recorder()));
            QFAIL("the upload of a shrunk file succeeded");
        } catch (const ApiError &) {
            QFAIL("a shrunk file is not a backend failure");
        } catch (const std::exception &) {
        }
        // The first part sends the 40 bytes left. After that, no part is sent: each read finding
        // nothing counts as a failure with a probe and a wait, five in all.
        QCOMPARE(partLog().join(' '), "part@0:40 probe probe probe probe probe");
        QCOMPARE(waits.size(), 5);
        // 40 of 100 acknowledged, and never more.
        QCOMPARE(progress, (QList<double>{0.4}));
        QCOMPARE(openCount(path), 0);
    }

    // ---- multipart ---------------------------------------------------------------------

    void multipart_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("fields");  // name=value of the text fields, in order
        // "field|raw file name|content type", split on '|' below.
        QTest::addColumn<QString>("fileHead");    // field, raw file name, content type
        QTest::newRow("chunk") << "chunk" << "/api/sessions/s%201/chunks" << QStringList{"idx=3", "start=90"}
                               << "chunk|c3.m4a|audio/mp4";
        QTest::newRow("document with event and quote")
            << "docEvent" << "/api/docs/upload" << QStringList{"eventId=e1", "everyone=1", "emails=a@x.th,b@y.th"}
            << "file|a%22b%0D%0Ac.PDF|application/pdf";
        QTest::newRow("document without event, Thai name")
            << "doc" << "/api/docs/upload" << QStringList{"everyone=", "emails="}
            << "file|รายงาน ประจำปี.docx|application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        QTest::newRow("voice command") << "voice" << "/api/events/parse" << QStringList{} << "audio|cmd.m4a|audio/mp4";
    }
    void multipart() {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(QStringList, fields);
        QFETCH(QString, fileHead);
        QByteArray content(70000, '\0');
        // 7 and 256 share no factor, so the bytes cycle through all 256 values, CR, LF and '-'
        // among them.
        for (int i = 0; i < content.size(); ++i) content[i] = char(i * 7 + 3);
        const QString path = file("payload.bin", content);
        // One wildcard reply serves every endpoint.
        srv->on("POST", "/api/*", jsonReply(200, R"({"doc":{"id":"d1"},"event":{"name":"x"}})"));
        QVariant reply;
        if (kind == "chunk")
            run(Api::i().chunk("s 1", 3, 90, path));
        else if (kind == "docEvent")
            reply = run(Api::i().uploadDoc("e1", path, "a\"b\r\nc.PDF",
                                           QVariantMap{{"everyone", true}, {"emails", "a@x.th,b@y.th"}}));
        else if (kind == "doc")
            reply = run(Api::i().uploadDoc({}, path, "รายงาน ประจำปี.docx", {}));
        else
            reply = run(Api::i().parseEventVoice(path));
        if (kind != "chunk") QCOMPARE(reply.toMap().value("doc").toMap().value("id").toString(), "d1");
        QCOMPARE(openCount(path), 0);  // released before the call returned
        // Removal also shows the file can be deleted once the call is done.
        QVERIFY(QFile::remove(path));

        const auto r = srv->last();
        QCOMPARE(QString::fromStdString(r.target), target);
        QCOMPARE(r.ownHeaderNames(), "Authorization,X-Timezone,X-Lang,Content-Type");
        QVERIFY(r.header("Content-Type").value().rfind("multipart/form-data; boundary=", 0) == 0);
        const auto parts = r.parts();
        // Text fields come first in the given order, then the file part last.
        QCOMPARE(int(parts.size()), fields.size() + 1);
        for (int i = 0; i < fields.size(); ++i) {
            const auto &p = parts[size_t(i)];
            QCOMPARE(QString::fromStdString(p.name + "=" + p.data), fields[i]);
            QVERIFY(!p.filename);
        }
        const auto &fp = parts.back();
        const QStringList head = fileHead.split('|');
        QCOMPARE(QString::fromStdString(fp.name), head[0]);
        std::string disposition;
        for (const auto &[k, v] : fp.headers)
            if (k == "Content-Disposition") disposition = v;
        // The header must match exactly, with the name as the row gives it.
        QCOMPARE(QString::fromUtf8(disposition.c_str()),
                 "form-data; name=\"" + head[0] + "\"; filename=\"" + head[1] + "\"");
        QCOMPARE(QString::fromStdString(fp.contentType), head[2]);
        QCOMPARE(QByteArray::fromStdString(fp.data), content);
    }

    void largeDocumentIsStreamed() {
        // Against the stand-in program in its own process, so that only the client's memory
        // is in this one: a file of 384 MiB must not raise our peak by anything like its size.
        testenv::StandinProcess standin;
        const QString origin = standin.origin();
        QVERIFY(!origin.isEmpty());
        Api::i().setBase(origin);
        run(Api::i().login(devserver::kDemoEmail, devserver::kDemoPassword));

        const qint64 size = 384LL * 1024 * 1024;
        const QString path = dir.filePath("big.pdf");
        {
            QFile f(path);
            // resize makes a sparse file, so 384 MiB costs little disk and no memory.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(size));  // sparse
            QVERIFY(f.seek(size - 5) && f.write("tail!") == 5);
        }
        // Restart the peak, so that earlier cases of this process do not hide the growth.
        if (!testenv::resetPeak()) QSKIP("this system cannot reset the peak resident size (/proc/self/clear_refs)");
        // VmHWM is the peak resident size in KiB.
        const long before = testenv::statusKb("VmHWM:");
        const QVariant reply = run(Api::i().uploadDoc({}, path, "big.pdf", {}));
        const long peakGrowthKb = testenv::statusKb("VmHWM:") - before;
        const QVariantMap doc = reply.toMap().value("doc").toMap();
        QCOMPARE(doc.value("size").toLongLong(), size);
        QCOMPARE(doc.value("name").toString(), "big.pdf");
        qInfo("peak resident growth while sending %lld MiB: %ld KiB", size >> 20, peakGrowthKb);
        // The bound is one eighth of the file: 384 MiB is 393216 KiB, so the peak may grow by less
        // than 49152 KiB (48 MiB).
        QVERIFY2(peakGrowthKb < size / 1024 / 8, qPrintable(QString::number(peakGrowthKb)));
    }
};

// A core application with no GUI; these cases need only the event loop and networking.
QTEST_GUILESS_MAIN(TstUploads)
#include "tst_uploads.moc"
