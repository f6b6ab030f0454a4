// The document panel against the recording stand-in: the list and its failures, uploads one
// after another with the audience, deletion, and link imports with the cloud-drive
// connection and its single retry.
#include <QtTest>
#include <QTemporaryDir>
#include <QThread>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/documents/eventdocs.h"
#include "platform/browsersignin.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/gate.h"
#include "support/testenv.h"

using devserver::Request;
using devserver::Response;
using testenv::run;

namespace {
// Wraps Response::json so canned routes and handler lambdas build replies the same way; the status
// and body are passed through unchanged.
Response jsonReply(int status, const std::string &body) { return Response::json(status, body); }

// Converts to a UTF-8 std::string so expectations compare byte for byte with recorded multipart
// fields, which are std::string, as with the non-ASCII file name in threeUploadsOneFailing.
std::string str(const QString &s) { return s.toStdString(); }

// Runs the event loop, waking at least every 50 ms, until the predicate holds; it has no timeout,
// so a count that is never reached hangs the test instead of failing it. It is used where the
// action returns no task for run() to wait on, such as load(), upload() and importLink().
void spinUntil(const std::function<bool()> &done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}
}  // namespace

// Each test starts from init: a fresh loopback server with a signed-in session, a fresh fake
// embedded sign-in, the toast recorder connected, and a default list route answering two
// documents; cleanup undoes these in reverse.
class TstEventDocs : public QObject {
    Q_OBJECT
    testenv::Loopback net;
    // Borrowed from net.srv and reassigned in every init, so it is only meaningful between init
    // and cleanup.
    devserver::TestServer *srv = nullptr;
    // Shared with the platform registry; tests set its callback or failure before acting and read
    // back what it was asked to open.
    std::shared_ptr<fakes::EmbeddedWebSignIn> web;
    // One directory for the whole case: files written by file() outlive a single test, and writing
    // the same name again overwrites it.
    QTemporaryDir dir;
    QStringList toasts;  // "text" or "!text" for an error
    // Kept so cleanup can disconnect; otherwise every init would add another recorder and each
    // toast would be logged once per earlier test.
    QMetaObject::Connection toastLog;

    // Writes the bytes under the given name in the temporary directory and returns the full path,
    // or an empty string if opening or the complete write fails.
    QString file(const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return f.fileName();
    }
    // Matches on the path alone, not the query, in arrival order, so "/api/docs" collects every
    // list load whatever its eventId or standalone parameter.
    std::vector<devserver::Recorded> requestsTo(const std::string &path) {
        std::vector<devserver::Recorded> out;
        for (const auto &r : srv->requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // Renders each recorded request as "METHOD target" with the query included, so both the order
    // and the parameters of every exchange are checked by one comparison.
    QStringList lines() {
        QStringList out;
        for (const auto &r : srv->requests()) out << QString::fromStdString(r.method + " " + r.target);
        return out;
    }

private slots:
    // Every test writes its input files here, so a missing directory must stop the case before any
    // test runs.
    void initTestCase() { QVERIFY(dir.isValid()); }
    // Later registrations for the same method and path take precedence, and a trailing count
    // limits them to that many replies before the earlier route answers again, as failedLoads and
    // deletion rely on.
    void init() {
        net.start();
        srv = net.srv.get();
        net.signIn();
        // A new fake each test, so callback, failure and opened never carry over between tests.
        web = std::make_shared<fakes::EmbeddedWebSignIn>();
        plat::Platform::i().install<plat::EmbeddedWebSignIn>(web);
        toasts.clear();
        // Changed can fire more than once for one message; a toast is recorded only while showing
        // and when its serial differs from the last recorded one. The isEmpty test records the
        // first toast of a test even if its serial equals the value left by the previous test,
        // since lastSerial is not reset in init.
        toastLog = connect(&Toast::i(), &Toast::changed, this, [this] {
            if (Toast::i().showing() && (toasts.isEmpty() || Toast::i().serial() != lastSerial)) {
                lastSerial = Toast::i().serial();
                toasts << (Toast::i().error() ? "!" : "") + Toast::i().text();
            }
        });
        // Two items, so every successful load through this route counts 2.
        srv->on("GET", "/api/docs", jsonReply(200, R"({"items":[{"id":"d1","name":"a.pdf"},{"id":"d2","name":"b.png"}]})"));
    }
    void cleanup() {
        // Disconnecting first stops teardown from recording stray toasts into the next test's
        // list.
        disconnect(toastLog);
        plat::Platform::i().uninstall<plat::EmbeddedWebSignIn>();
        net.stop();
    }

    // ---- the list ------------------------------------------------------------------------

    void listOfEventAndStandalone() {
        EventDocsState st;
        QList<int> counts;
        // Counted carries the number of documents after a successful load.
        connect(&st, &EventDocsState::counted, this, [&](int n) { counts << n; });
        st.setEventId("e1");
        // Run waits for the reload task, so the first request has completed before the event is
        // changed.
        run(st.reload());
        // Another event after a load: the panel loads it at once.
        st.setEventId(QVariant());
        QTRY_VERIFY(st.loaded());
        // The event id goes in as given; without one, the stand-alone documents.
        QCOMPARE(lines(), (QStringList{"GET /api/docs?eventId=e1", "GET /api/docs?standalone=1"}));
        // One count per load, each 2 from the default route.
        QCOMPARE(counts, (QList<int>{2, 2}));
        QCOMPARE(st.docs().size(), 2);
    }

    // The panel is given another event after its first load (the add-files page names the
    // event once the panel is there): it lists that event's documents, whichever reply comes
    // last, and its delete acts only on a document it lists.
    void anotherEventListsItsOwn() {
        // Holds the e1 reply on the server side so that the e2 reply arrives first and the e1
        // reply arrives late.
        testenv::Gate earlier;
        // Atomic because the handler sets it on the server's thread while the test thread polls
        // it.
        std::atomic<bool> earlierAnswered = false;
        srv->on("GET", "/api/docs", devserver::Handler([&](const Request &r) {
                    if (r.param("eventId") == std::optional<std::string>("e1")) {
                        earlier.wait();
                        earlierAnswered = true;
                        return jsonReply(200, R"({"items":[{"id":"d1","name":"Welcome.pdf"}]})");
                    }
                    return jsonReply(200, R"({"items":[{"id":"d9","name":"Agenda.pdf"}]})");
                }));
        srv->on("DELETE", "/api/docs/d9", jsonReply(200, R"({"ok":true})"));
        EventDocsState st;
        st.setEventId("e1");
        st.load();
        // Waits until the e1 request has reached the server, so both loads are in flight when the
        // event changes.
        spinUntil([&] { return srv->count() == 1; });
        st.setEventId("e2");
        QTRY_VERIFY(st.loaded());
        earlier.open();
        // Waits until the held handler has returned its e1 list.
        QTRY_VERIFY(earlierAnswered);
        // Two further exchanges on the same loop: the late reply has long been handled.
        run(Api::i().docs("probe1"));
        run(Api::i().docs("probe2"));
        auto names = [&] {
            QStringList out;
            for (const QVariant &d : st.docs()) out << d.toMap().value("name").toString();
            return out;
        };
        // The late e1 reply did not replace the e2 list.
        QCOMPARE(names(), QStringList{"Agenda.pdf"});
        // The first remove names d1, which is not listed, and sends no request; the second removes
        // d9 and reloads e2, giving 6 exchanges: two loads, two probes, the delete and the reload.
        st.remove({{"id", "d1"}, {"name", "Welcome.pdf"}});
        st.remove({{"id", "d9"}, {"name", "Agenda.pdf"}});
        spinUntil([&] { return srv->count() == 6; });
        QCOMPARE(lines(), (QStringList{"GET /api/docs?eventId=e1", "GET /api/docs?eventId=e2", "GET /api/docs?eventId=probe1",
                                       "GET /api/docs?eventId=probe2", "DELETE /api/docs/d9", "GET /api/docs?eventId=e2"}));
    }

    void failedLoads() {
        EventDocsState st;
        st.setEventId("e1");
        QList<int> counts;
        connect(&st, &EventDocsState::counted, this, [&](int n) { counts << n; });
        // A one-shot failure; the next load falls back to the default two-item list.
        srv->on("GET", "/api/docs", jsonReply(500, R"({"error":"server_error"})"), 1);
        run(st.reload());
        // A failed first load is an error with a retry, not an empty list.
        QVERIFY(!st.loaded());
        // The shown error is the translation of "err_" followed by the server's error code.
        QCOMPARE(st.loadError(), I18n::instance().t("err_server_error"));
        run(st.reload());
        QVERIFY(st.loaded());
        QVERIFY(st.loadError().isEmpty());
        // A failed reload keeps the documents shown and reports no count.
        srv->on("GET", "/api/docs", jsonReply(503, R"({"error":"down"})"), 1);
        run(st.reload());
        QCOMPARE(st.docs().size(), 2);
        QVERIFY(st.loadError().isEmpty());
        // Only the one successful load emitted a count; neither failure did.
        QCOMPARE(counts, (QList<int>{2}));
    }

    // ---- uploads ---------------------------------------------------------------------------

    void threeUploadsOneFailing() {
        // The second file has a non-ASCII name and non-text bytes, to check that both the name and
        // the content arrive unchanged.
        const QString a = file("Agenda.pdf", "%PDF-1.4 a");
        const QString b = file("Über ไทย.png", QByteArray("\x89PNG b", 6));
        const QString c = file("notes.txt", "c");
        // Counts requests: the first reply delivers people 2 and everyone 0, the second fails with
        // 413, and the third delivers shared 1.0.
        int upload = 0;
        srv->on("POST", "/api/docs/upload", devserver::Handler([&upload](const Request &) {
                    ++upload;
                    if (upload == 2) return jsonReply(413, R"({"error":"request_failed"})");
                    return jsonReply(200, upload == 1 ? R"({"delivered":{"people":2,"everyone":0}})"
                                                      : R"({"delivered":{"shared":1.0}})");
                }));
        EventDocsState st;
        st.setEventId("e1");
        st.setAudience("people");
        // Surrounding spaces and the newline are trimmed before sending.
        st.setEmails("  ann@x.org, bo@y.org \n");
        // Four paths give three uploads: missing.bin cannot be read, sends no request, and is only
        // named at the end.
        run(st.uploadFiles({a, dir.filePath("missing.bin"), b, c}));

        // Uploads go one after another, and one reload follows even though one upload failed.
        QCOMPARE(lines(), (QStringList{"POST /api/docs/upload", "POST /api/docs/upload", "POST /api/docs/upload",
                                       "GET /api/docs?eventId=e1"}));
        const auto reqs = requestsTo("/api/docs/upload");
        const std::vector<std::tuple<std::string, std::string, std::string>> files{
            {"Agenda.pdf", "application/pdf", "%PDF-1.4 a"},
            {str("Über ไทย.png"), "image/png", std::string("\x89PNG b", 6)},
            {"notes.txt", "text/plain", "c"}};
        for (size_t i = 0; i < reqs.size(); ++i) {
            // The token comes from the session set up by net.signIn in init.
            QVERIFY(reqs[i].header("Authorization") == std::optional<std::string>("Bearer tok-1"));
            const auto parts = reqs[i].parts();
            // Fields are sent in the order eventId, everyone, emails, file; for the people
            // audience, everyone is empty.
            QCOMPARE(parts.size(), size_t(4));
            QCOMPARE(parts[0].name, "eventId");
            QCOMPARE(parts[0].data, "e1");
            QCOMPARE(parts[1].name, "everyone");
            QCOMPARE(parts[1].data, "");
            QCOMPARE(parts[2].name, "emails");
            QCOMPARE(parts[2].data, "ann@x.org, bo@y.org");
            QCOMPARE(parts[3].name, "file");
            // The name is sent as given, and the content type follows the extension.
            QCOMPARE(parts[3].filename.value_or(""), std::get<0>(files[i]));
            QCOMPARE(parts[3].contentType, std::get<1>(files[i]));
            QCOMPARE(parts[3].data, std::get<2>(files[i]));
        }
        // The told count is the sum of the delivered values (2 + 0 = 2, and 1.0 = 1), shown as
        // each file finishes; a failed file shows its name with the translated error, and
        // unreadable files are named together last.
        QCOMPARE(toasts, (QStringList{"People told: 2", "!" + QString("Über ไทย.png: ") + I18n::instance().t("err_request_failed"),
                                      "People told: 1", "!" + I18n::instance().t("docs_not_sent").replace("{names}", "missing.bin")}));
        // After the batch, the busy text is cleared and the reload has listed the default two
        // documents.
        QVERIFY(st.busyText().isEmpty());
        QCOMPARE(st.docs().size(), 2);
    }

    // In both rows the typed addresses are kept but not sent; everyone is "1" only for the
    // everyone audience.
    void audienceRecords_data() {
        QTest::addColumn<QString>("audience");
        QTest::addColumn<QString>("emails");
        QTest::addColumn<QString>("everyone");
        QTest::addColumn<QString>("sentEmails");
        QTest::newRow("none") << "none" << "kept@x.org" << "" << "";
        QTest::newRow("everyone") << "everyone" << "kept@x.org" << "1" << "";
    }
    void audienceRecords() {
        QFETCH(QString, audience);
        QFETCH(QString, emails);
        QFETCH(QString, everyone);
        QFETCH(QString, sentEmails);
        // Delivered sums to 0, so no count toast is expected.
        srv->on("POST", "/api/docs/upload", jsonReply(200, R"({"delivered":{"everyone":0}})"));
        EventDocsState st;
        st.setAudience(audience);
        st.setEmails(emails);
        // No event id is set, so the upload is stand-alone.
        run(st.uploadFiles({file("x.bin", "x")}));
        const auto parts = requestsTo("/api/docs/upload").at(0).parts();
        // Stand-alone: no eventId field.
        QCOMPARE(parts.size(), size_t(3));
        QCOMPARE(parts[0].name, "everyone");
        QCOMPARE(parts[0].data, str(everyone));
        // The second part is the emails field; only its data is checked.
        QCOMPARE(parts[1].data, str(sentEmails));
        // An unknown extension such as .bin is sent as application/octet-stream.
        QCOMPARE(parts[2].contentType, "application/octet-stream");
        // A count of 0 tells nobody anything.
        QVERIFY(toasts.isEmpty());
        QCOMPARE(st.emails(), emails);  // survives the audience
    }

    // Addresses that are blank after trimming refuse the people audience before any request, for
    // uploads and link imports alike.
    void peopleWithoutAddresses() {
        EventDocsState st;
        st.setAudience("people");
        st.setEmails("   ");
        run(st.uploadFiles({file("x.bin", "x")}));
        st.importLink("https://example.org/a.pdf");
        QCOMPARE(srv->count(), size_t(0));
        // Each refused attempt shows its own toast, so the same text is recorded twice.
        QCOMPARE(toasts, (QStringList{"!" + I18n::instance().t("aud_need_emails"), "!" + I18n::instance().t("aud_need_emails")}));
    }

    // The fake dialog returns pairs of shown name and local path; an empty path stands for a file
    // with no local copy.
    void dialogChoosesFiles() {
        auto dialogs = std::make_shared<fakes::FileDialogs>();
        plat::Platform::i().install<plat::FileDialogs>(dialogs);
        dialogs->files = {{"one.pdf", file("one.pdf", "1")}, {"remote.pdf", ""}};  // a file not on this machine is left out
        srv->on("POST", "/api/docs/upload", jsonReply(200, "{}"));
        EventDocsState st;
        st.upload();
        // Two exchanges: the single local file's upload and the stand-alone reload.
        spinUntil([&] { return srv->count() == 2; });
        QCOMPARE(lines(), (QStringList{"POST /api/docs/upload", "GET /api/docs?standalone=1"}));
        // A read-only panel opens no dialog.
        st.setReadOnly(true);
        st.upload();
        // Only the first upload reached the dialog; the read-only call recorded nothing.
        QCOMPARE(dialogs->calls, QStringList{"openFiles 1"});
        plat::Platform::i().uninstall<plat::FileDialogs>();
    }

    // A picked file whose name is not valid UTF-8 (the chooser hands it over as an address)
    // cannot be opened by that name: the others are sent and the message names it.
    void unreadableNameIsNamed() {
        // The name is built from raw bytes and written through C stdio, so the file really exists
        // under a name that is not valid UTF-8.
        const QByteArray raw = QFile::encodeName(dir.path()) + "/bad\xff.txt";
        FILE *f = std::fopen(raw.constData(), "wb");
        QVERIFY(f);
        std::fputs("x", f);
        std::fclose(f);
        // Percent-encoding every byte except '/' keeps the raw bytes in the URL, so toLocalFile
        // yields a QString that cannot be mapped back to the file on disk.
        const QUrl picked = QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"));
        auto dialogs = std::make_shared<fakes::FileDialogs>();
        plat::Platform::i().install<plat::FileDialogs>(dialogs);
        // The unreadable file comes second, to check that files after it are still sent.
        dialogs->files = {{"a.txt", file("a.txt", "a")}, {picked.fileName(), picked.toLocalFile()},
                          {"b.txt", file("b.txt", "b")}, {"c.txt", file("c.txt", "c")}};
        srv->on("POST", "/api/docs/upload", jsonReply(200, "{}"));
        EventDocsState st;
        st.upload();
        spinUntil([&] { return srv->count() == 4; });
        // Removed by its raw bytes, since no QString path reaches it.
        std::remove(raw.constData());
        plat::Platform::i().uninstall<plat::FileDialogs>();
        QStringList sent;
        for (const auto &r : requestsTo("/api/docs/upload")) sent << QString::fromStdString(r.parts().back().filename.value_or(""));
        QCOMPARE(sent, (QStringList{"a.txt", "b.txt", "c.txt"}));
        // The message arrives after the last reply, so it is polled; the bad byte shows as U+FFFD
        // in the name.
        QTRY_COMPARE(toasts.value(toasts.size() - 1), "!" + I18n::instance().t("docs_not_sent").replace("{names}", QString("bad") + QChar(0xFFFD) + ".txt"));
    }

    void panelGoneMidUpload() {
        testenv::Gate gate;
        // The gate holds the first upload's reply until the panel has been destroyed.
        srv->on("POST", "/api/docs/upload", devserver::Handler([&gate](const Request &) {
                    gate.wait();
                    return jsonReply(200, R"({"delivered":{"everyone":3}})");
                }));
        auto st = std::make_unique<EventDocsState>();
        st->setEventId("e1");
        st->uploadFiles({file("a.txt", "a"), file("b.txt", "b")});
        // Waits until the first upload has reached the server, so it is in flight when the panel
        // goes.
        spinUntil([&] { return srv->count() == 1; });
        st.reset();
        gate.open();
        // Two further exchanges on the same loop: the first reply has long been handled.
        run(Api::i().docs("probe1"));
        run(Api::i().docs("probe2"));
        // After the panel is gone, neither the second file's upload nor a reload is sent.
        QCOMPARE(lines(), (QStringList{"POST /api/docs/upload", "GET /api/docs?eventId=probe1", "GET /api/docs?eventId=probe2"}));
        // A reply arriving after the panel is gone shows nothing, even a count of 3.
        QVERIFY(toasts.isEmpty());
    }

    // ---- deletion --------------------------------------------------------------------------

    void deletion() {
        // The one-shot 200 registered next takes precedence, so the first delete succeeds and the
        // second gets this 404.
        srv->on("DELETE", "/api/docs/d1", jsonReply(404, R"({"error":"not_found"})"));
        srv->on("DELETE", "/api/docs/d1", jsonReply(200, R"({"ok":true})"), 1);
        EventDocsState st;
        st.setEventId("e1");
        // deleteDoc returns a task that run can wait on; each call here waits for its own request
        // and, on success, its reload.
        run(st.deleteDoc({{"id", "d1"}}));
        run(st.deleteDoc({{"id", "d1"}}));
        // The failed one reloads nothing.
        QCOMPARE(lines(), (QStringList{"DELETE /api/docs/d1", "GET /api/docs?eventId=e1", "DELETE /api/docs/d1"}));
        // Success shows the translated "deleted"; the failure shows the translated not_found
        // error.
        QCOMPARE(toasts, (QStringList{I18n::instance().t("deleted"), "!" + I18n::instance().t("err_not_found")}));
    }

    // ---- link import -----------------------------------------------------------------------

    void importBody() {
        srv->on("POST", "/api/docs/import", jsonReply(200, R"({"delivered":{"everyone":4,"people":1}})"));
        EventDocsState st;
        st.setEventId("e1");
        st.setAudience("everyone");
        // Surrounding whitespace is trimmed, while the case of the upper-case scheme and the inner
        // space are kept and accepted.
        st.importLink("  HTTPS://Example.org/a b.pdf \t");
        // Two exchanges: the import and its reload.
        spinUntil([&] { return srv->count() == 2; });
        const auto r = requestsTo("/api/docs/import").at(0);
        // Key order is eventId, url, everyone; with the everyone audience no emails key is sent.
        QCOMPARE(r.body, "{\"eventId\":\"e1\",\"url\":\"HTTPS://Example.org/a b.pdf\",\"everyone\":true}");
        QCOMPARE(r.header("Content-Type").value_or(""), "application/json");
        st.setAudience("people");
        st.setEmails(" z@x.org ");
        st.setEventId(QVariant());
        run(st.importDoc("http://h/x"));
        // Stand-alone sends no eventId; people sends trimmed emails and no everyone key.
        QCOMPARE(requestsTo("/api/docs/import").at(1).body, "{\"url\":\"http://h/x\",\"emails\":\"z@x.org\"}");
        const QString imported = I18n::instance().t("doc_imported");
        // Each import shows the imported message, then the count 4 + 1 = 5 from the same canned
        // reply.
        QCOMPARE(toasts, (QStringList{imported, "People told: 5", imported, "People told: 5"}));
    }

    void refusedLinks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("told");
        // Non-empty text without an http or https scheme is refused with a reason; blank or empty
        // text is dropped silently.
        QTest::newRow("other scheme") << "ftp://example.org/a" << true;
        QTest::newRow("no scheme") << "example.org/a.pdf" << true;
        QTest::newRow("script") << "javascript:alert(1)" << true;
        QTest::newRow("blank") << "   " << false;
        QTest::newRow("empty") << "" << false;
    }
    void refusedLinks() {
        QFETCH(QString, text);
        QFETCH(bool, told);
        EventDocsState st;
        // Records each refusal as the address and its reason for the link dialog.
        QSignalSpy refused(&st, &EventDocsState::linkRefused);
        st.importLink(text);
        QCOMPARE(srv->count(), size_t(0));
        // The dialog gets the address back with the reason; nothing else is shown.
        QCOMPARE(refused.size(), told ? 1 : 0);
        if (told) {
            // The dialog gets the trimmed address back, not the raw text.
            QCOMPARE(refused.at(0).at(0).toString(), text.trimmed());
            QCOMPARE(refused.at(0).at(1).toString(), I18n::instance().t("err_invalid_url"));
        }
        QVERIFY(toasts.isEmpty());
        QVERIFY(st.busyText().isEmpty());
    }

    void importFailure() {
        // A server refusal of the import goes to the link dialog, like a local refusal.
        srv->on("POST", "/api/docs/import", jsonReply(422, R"({"error":"request_failed"})"));
        EventDocsState st;
        QSignalSpy refused(&st, &EventDocsState::linkRefused);
        run(st.importDoc("https://h/a"));
        // A reload still follows the failed import.
        QCOMPARE(lines(), (QStringList{"POST /api/docs/import", "GET /api/docs?standalone=1"}));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), "https://h/a");
        QCOMPARE(refused.at(0).at(1).toString(), I18n::instance().t("err_request_failed"));
        QVERIFY(toasts.isEmpty());
        QVERIFY(st.busyText().isEmpty());
    }

    // The drive connection: the dialog's answer, the web sign-in's outcome, what follows.
    void driveConnection_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("callback");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("connectFails");
        QTest::addColumn<int>("imports");
        QTest::addColumn<QStringList>("shown");
        // Rows cover: connected, which shows a toast and retries; a scope outcome; an unknown
        // outcome; a failure that is dropped silently; any other sign-in failure; and a failed
        // connect request, which never opens sign-in.
        QTest::newRow("connected, retried") << true << "quennet://drive?google=connected" << "" << false << 2
                                            << QStringList{"google_connected", "doc_imported"};
        QTest::newRow("declined") << false << "" << "" << false << 1 << QStringList{};
        QTest::newRow("scope") << true << "quennet://drive?google=scope" << "" << false << 1 << QStringList{"!google_scope"};
        QTest::newRow("other outcome") << true << "quennet://drive?google=denied" << "" << false << 1
                                       << QStringList{"!google_failed"};
        QTest::newRow("window closed") << true << "" << "CANCELED: the sign-in window was closed" << false << 1
                                       << QStringList{};
        QTest::newRow("sign-in broke") << true << "" << "web view unavailable" << false << 1 << QStringList{"!google_failed"};
        QTest::newRow("connect request failed") << true << "" << "" << true << 1 << QStringList{"!google_failed"};
    }
    void driveConnection() {
        QFETCH(bool, accept);
        QFETCH(QString, callback);
        QFETCH(QString, failure);
        QFETCH(bool, connectFails);
        QFETCH(int, imports);
        QFETCH(QStringList, shown);
        // The one-shot 409 answers the first import and the 200 answers the retry, so imports is 2
        // only when the connection succeeds.
        srv->on("POST", "/api/docs/import", jsonReply(200, R"({"delivered":{}})"));
        srv->on("POST", "/api/docs/import", jsonReply(409, R"({"error":"google_auth_required"})"), 1);
        srv->on("POST", "/api/google/connect",
                connectFails ? jsonReply(500, R"({"error":"x"})") : jsonReply(200, "{\"url\":\"https://auth.example/consent?s=1\"}"));
        // The fake completes with this callback address or fails with this text; an empty failure
        // means it completes.
        web->callback = QUrl(callback);
        web->failure = failure;
        EventDocsState st;
        st.setEventId("e1");
        st.setAudience("everyone");
        int asked = 0;
        // Answered from inside the signal, so the flow continues without the loop returning to the
        // test.
        connect(&st, &EventDocsState::connectAsked, this, [&] {
            ++asked;
            QVERIFY(st.busyText().isEmpty());  // the busy text is cleared while the dialog is up
            st.answerConnect(accept);
        });
        run(st.importDoc("https://drive.example/f/1"));

        QCOMPARE(asked, 1);
        const auto sent = requestsTo("/api/docs/import");
        QCOMPARE(int(sent.size()), imports);
        // The retry sends exactly the same body as the first attempt.
        for (const auto &r : sent) QCOMPARE(r.body, "{\"eventId\":\"e1\",\"url\":\"https://drive.example/f/1\",\"everyone\":true}");
        QCOMPARE(int(requestsTo("/api/google/connect").size()), accept ? 1 : 0);
        if (accept && !connectFails) {
            // Only when the connect request succeeds does the sign-in open the returned address,
            // expecting callbacks on the "quennet" scheme.
            QCOMPARE(requestsTo("/api/google/connect").at(0).body, R"({"app":1})");
            QCOMPARE(web->opened.size(), 1);
            QCOMPARE(web->opened.at(0).first, QUrl("https://auth.example/consent?s=1"));
            QCOMPARE(web->opened.at(0).second, "quennet");
        }
        QStringList expected;
        for (const QString &s : shown)
            expected << (s.startsWith('!') ? "!" + I18n::instance().t(s.mid(1)) : I18n::instance().t(s));
        QCOMPARE(toasts, expected);
        // One reload ends the action, whatever happened.
        QCOMPARE(int(requestsTo("/api/docs").size()), 1);
        QVERIFY(st.busyText().isEmpty());
    }

    // Where the Drive page opens in the system browser, the panel says it waits there and can
    // stop waiting; the address the browser hands back goes on with the import.
    void driveConnectionInTheSystemBrowser_data() {
        QTest::addColumn<bool>("handedBack");
        QTest::newRow("handed back") << true;
        QTest::newRow("cancelled") << false;
    }
    void driveConnectionInTheSystemBrowser() {
        QFETCH(bool, handedBack);
        // The process id in the hand-over name keeps concurrent test runs from reaching each
        // other.
        const QString name = QStringLiteral("tovimbra-docs-test-%1").arg(QCoreApplication::applicationPid());
        // The real browser sign-in takes the EmbeddedWebSignIn slot from init's fake, and the
        // opener fake records addresses instead of launching a browser.
        auto browser = std::make_shared<plat::BrowserWebSignIn>(name);
        auto opener = std::make_shared<fakes::UrlOpener>();
        plat::Platform::i().install<plat::EmbeddedWebSignIn>(browser);
        plat::Platform::i().install<plat::UrlOpener>(opener);
        // Uninstalls the opener on every exit, including an early return from a failed check; the
        // sign-in slot is left to cleanup.
        const auto uninstall = qScopeGuard([] { plat::Platform::i().uninstall<plat::UrlOpener>(); });
        srv->on("POST", "/api/docs/import", jsonReply(200, R"({"delivered":{}})"));
        srv->on("POST", "/api/docs/import", jsonReply(409, R"({"error":"google_auth_required"})"), 1);
        srv->on("POST", "/api/google/connect", jsonReply(200, "{\"url\":\"https://auth.example/consent?s=1\"}"));
        EventDocsState st;
        st.setEventId("e1");
        st.setAudience("everyone");
        connect(&st, &EventDocsState::connectAsked, this, [&] { st.answerConnect(true); });
        // The task is kept rather than run, so the test can act while the panel waits on the
        // browser.
        auto task = st.importDoc("https://drive.example/f/1");
        // While waiting, the panel reports browserWaiting and shows the browser-wait title as its
        // busy text.
        QTRY_VERIFY(st.browserWaiting());
        QCOMPARE(st.busyText(), I18n::instance().t("browser_wait_title"));
        QCOMPARE(opener->opened, QList<QUrl>{QUrl("https://auth.example/consent?s=1")});
        if (handedBack) {
            plat::HandOver handed;
            // The callback is handed over from another thread by the shared name, as a second
            // process would, with a 5 s limit; exit code 0 means it was received.
            std::unique_ptr<QThread> second(QThread::create([&] {
                handed = plat::handOverCallback("quennet://drive?google=connected", name, std::chrono::milliseconds(5000));
            }));
            second->start();
            QTRY_VERIFY(second->isFinished());
            second->wait();
            QCOMPARE(handed.exitCode, 0);
        } else {
            // Cancelling ends the wait without a retry.
            st.cancelConnect();
        }
        QTRY_VERIFY(task.isReady());
        QVERIFY(!st.browserWaiting());
        QVERIFY(st.busyText().isEmpty());
        QCOMPARE(int(requestsTo("/api/docs/import").size()), handedBack ? 2 : 1);
        // Cancelling is no failure: nothing is said.
        const QStringList said = handedBack ? QStringList{I18n::instance().t("google_connected"), I18n::instance().t("doc_imported")}
                                            : QStringList{};
        QCOMPARE(toasts, said);
    }

    void secondAuthRequiredIsShown() {
        // Every import is refused, including the retry after a successful connection.
        srv->on("POST", "/api/docs/import", jsonReply(409, R"({"error":"google_auth_required"})"));
        srv->on("POST", "/api/google/connect", jsonReply(200, "{\"url\":\"https://auth.example/c\"}"));
        web->callback = QUrl("quennet://drive?google=connected");
        EventDocsState st;
        connect(&st, &EventDocsState::connectAsked, this, [&] { st.answerConnect(true); });
        QSignalSpy refused(&st, &EventDocsState::linkRefused);
        run(st.importDoc("https://drive.example/f/2"));
        // Only one retry: the second refusal does not ask to connect again.
        QCOMPARE(int(requestsTo("/api/docs/import").size()), 2);
        // The second refusal goes back to the link dialog, with the address and its reason.
        QCOMPARE(toasts, QStringList{I18n::instance().t("google_connected")});
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), "https://drive.example/f/2");
        QCOMPARE(refused.at(0).at(1).toString(), I18n::instance().t("err_google_auth_required"));
        // One reload, even though the import never succeeded.
        QCOMPARE(int(requestsTo("/api/docs").size()), 1);
    }

private:
    // Serial of the last recorded toast; it starts at -1 and is not reset between tests.
    int lastSerial = -1;
};

// Creates the application object and runs every private slot as a test; the moc include supplies
// the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TstEventDocs)
#include "tst_eventdocs.moc"
