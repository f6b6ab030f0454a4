// The stand-in program's document routes as the client meets them: imports of loopback
// addresses, the drive connection (consent page, callback redirect, then the import passes),
// sample PDFs and the pages of the demo's view-only document.
#include <QtTest>
#include <QUrlQuery>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/plainget.h"
#include "backend.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/standin_process.h"
#include "support/testenv.h"

using json::Body;
using testenv::run;

// Each test gets a freshly started, signed-in server process from init and drops it in cleanup, so
// anything a test changes there, such as a used callback state, never reaches the next row.
class TstDocStandin : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::StandinProcess> standin;

    // Paths are joined to the process's origin, which makes them loopback addresses.
    QString at(const QString &path) const { return standin->origin() + path; }
    // Fetches without the client's API headers, waiting up to 30 seconds and passing 1 << 24 as
    // plainGet's third argument; run blocks until the reply.
    static PlainReply get(const QString &url) { return run(plainGet(QUrl(url), std::chrono::seconds(30), 1 << 24)); }

private slots:
    void init() {
        standin = testenv::signedInStandin();
        QVERIFY(standin);
    }
    void cleanup() { standin.reset(); }

    // An import from this machine's own origin succeeds: the two comma-separated addresses in
    // emails are counted as two people delivered to, and the stored record keeps the source kind
    // and the file's name.
    void loopbackImportAndSamples() {
        const PlainReply pdf = get(at("/files/samples/agenda.pdf"));
        QCOMPARE(pdf.status, 200);
        QVERIFY(pdf.body.startsWith("%PDF-"));
        const QVariantMap reply =
            run(Api::i().importDoc("e1", at("/files/samples/agenda.pdf"), Body{{"emails", "a@x.org, b@y.org"}})).toMap();
        QCOMPARE(reply.value("delivered").toMap().value("people").toInt(), 2);
        const QVariantMap doc = reply.value("doc").toMap();
        QCOMPARE(doc.value("source").toString(), "url");
        QCOMPARE(doc.value("name").toString(), "agenda.pdf");
        // The stored copy is served by its address, without the client's headers.
        QVERIFY(get(Api::i().absUrl(doc.value("url").toString())).body.startsWith("%PDF-"));
        // An address on another host must be refused with fetch_failed; reaching QFAIL means it
        // was fetched.
        try {
            run(Api::i().importDoc({}, "https://elsewhere.example/a.pdf"));
            QFAIL("an address beyond this machine was fetched");
        } catch (const ApiError &e) {
            QCOMPARE(e.code, "fetch_failed");
        }
    }

    void driveConnection_data() {
        QTest::addColumn<QString>("grant");
        QTest::addColumn<bool>("importPasses");
        QTest::newRow("allowed") << "files" << true;
        QTest::newRow("without file access") << "basic" << false;
        QTest::newRow("denied") << "none" << false;
    }
    // The sequence: the drive link is refused before any connection, the consent address is
    // requested and its page loaded, the callback is called with this row's grant, the same state
    // is replayed, and the import is tried again. Only the "files" grant lets it pass.
    void driveConnection() {
        QFETCH(QString, grant);
        QFETCH(bool, importPasses);
        const QString link = "https://drive.example/file/d/42";
        try {
            run(Api::i().importDoc({}, link));
            QFAIL("the drive link was imported before the connection");
        } catch (const ApiError &e) {
            QCOMPARE(e.code, "google_auth_required");
        }
        const QString consent = run(Api::i().googleConnectUrl());
        QVERIFY(consent.startsWith(at("/api/google/consent?state=")));
        const PlainReply page = get(consent);
        QCOMPARE(page.status, 200);
        // The consent page must carry the grant value this row then sends to the callback.
        QVERIFY(page.body.contains("grant=" + grant.toUtf8()));
        const QString state = QUrlQuery(QUrl(consent)).queryItemValue("state");
        // The callback redirects to the custom scheme; the client reads only its address.
        const PlainReply cb = get(at("/api/google/callback?state=" + state + "&grant=" + grant));
        QCOMPARE(cb.status, 302);
        // A state serves once.
        QCOMPARE(get(at("/api/google/callback?state=" + state + "&grant=files")).status, 302);
        // For the basic and none rows the replay above asked for files; the import still failing
        // shows the replayed state gained nothing.
        bool passed = true;
        try {
            run(Api::i().importDoc({}, link));
        } catch (const ApiError &) {
            passed = false;
        }
        QCOMPARE(passed, importPasses);
    }

    // The view-only record is found by its viewOnly flag; its listing never carries the key, only
    // the info and page addresses under view.
    void viewOnlyPages() {
        QVariantMap secure;
        for (const QVariant &d : run(Api::i().docs()).toList())
            if (json::flag(d.toMap(), "viewOnly")) secure = d.toMap();
        QVERIFY(!secure.isEmpty());
        QVERIFY(!secure.contains("viewKey"));
        const QVariantMap view = secure.value("view").toMap();
        const PlainReply info = get(Api::i().absUrl(view.value("info").toString()));
        QCOMPARE(info.status, 200);
        QCOMPARE(json::decodeStrict(info.body).toMap().value("pages").toInt(), 3);
        QString page = Api::i().absUrl(view.value("page").toString());
        // replace changes page in place, so the key-stripping line below works on the address with
        // the page number already filled in.
        const PlainReply png = get(page.replace("{n}", "2"));
        QCOMPARE(png.status, 200);
        QVERIFY(png.body.startsWith("\x89PNG"));
        // Without its key the address serves nothing.
        QCOMPARE(get(page.left(page.indexOf("key=")) + "key=wrong").status, 403);
    }
};

QTEST_MAIN(TstDocStandin)
#include "tst_docstandin.moc"
