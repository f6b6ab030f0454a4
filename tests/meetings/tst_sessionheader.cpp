// The session page's header part: the fields it reads from a page's reply (title, status,
// access, the recording's expiry), the opened-with title until one is loaded, and its signal.
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "app/meetings/sessiondetailstate.h"
#include "app/meetings/sessionheader.h"
#include "meetings/sessionfixture.h"
#include "support/testenv.h"

using testenv::run;
using namespace sessiontest;

namespace {
// Invalid JSON gives a null document, so the result is an empty map rather than an error.
QVariantMap pageOf(const QByteArray &json) { return QJsonDocument::fromJson(json).toVariant().toMap(); }
}  // namespace

class TstSessionHeader : public QObject, public Fixture {
    Q_OBJECT

private slots:
    void initTestCase() { Fixture::initTestCase(); }
    void init() { Fixture::init(); }
    void cleanup() { Fixture::cleanup(); }

    void fieldsOfTheReply_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<bool>("expired");
        QTest::newRow("own, audio kept") << QByteArray(R"({"session":{"title":"Sync","status":"DONE"},"access":"owner"})")
                                         << "Sync" << "DONE" << false << false;
        QTest::newRow("viewer") << QByteArray(R"({"session":{"title":"Sync","status":"DONE"},"access":"viewer"})")
                                << "Sync" << "DONE" << true << false;
        // An access value that is an array is not read as "viewer", and a missing title falls back
        // to the opened-with title.
        QTest::newRow("access not text") << QByteArray(R"({"session":{"status":"NEW"},"access":["viewer"]})")
                                         << "Opened as" << "NEW" << false << false;
        QTest::newRow("audio gone") << QByteArray(R"({"session":{"title":"Sync","status":"DONE"},"audioExpiredAt":"2025-01-01"})")
                                    << "Sync" << "DONE" << false << true;
        // A null expiry does not count as expired; the "audio gone" row shows that a string value
        // does.
        QTest::newRow("expiry null") << QByteArray(R"({"session":{"title":"Sync","status":"DONE"},"audioExpiredAt":null})")
                                     << "Sync" << "DONE" << false << false;
        QTest::newRow("empty title") << QByteArray(R"({"session":{"title":"","status":"QUEUED"}})")
                                     << "Opened as" << "QUEUED" << false << false;
        // When session is a string, title and status get nothing from it, but top-level access is
        // still read, so viewer is true.
        QTest::newRow("session not a record") << QByteArray(R"({"session":"s1","access":"viewer"})")
                                              << "Opened as" << "" << true << false;
    }
    void fieldsOfTheReply() {
        QFETCH(QByteArray, page);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QFETCH(bool, viewer);
        QFETCH(bool, expired);
        SessionHeader h;
        // Set before adopt so that the rows without a usable title show this fallback.
        h.setOpenTitle("Opened as");
        h.adopt(pageOf(page));
        QCOMPARE(h.title(), title);
        QCOMPARE(h.status(), status);
        QCOMPARE(h.viewer(), viewer);
        QCOMPARE(h.audioExpired(), expired);
    }

    // The page's reply reaches its header: a later reply replaces every field, none is kept
    // from the one before.
    void thePageHandsItsReplyOn() {
        // Marks the reply as a viewer's with an expiry, so the second reply below can show that
        // both flags are cleared.
        serve(pageJson("DONE", R"(,"access":"viewer","audioExpiredAt":"2025-01-01")"));
        auto st = state();
        // Before any load the header already shows the title the page was opened with.
        QCOMPARE(st->header()->title(), "Opened as");
        QSignalSpy changed(st->header(), &SessionHeader::changed);
        run(st->reload());
        // A whole reply sets many fields but emits changed only once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(st->header()->title(), "Weekly sync");
        QCOMPARE(st->header()->session().value("eventId").toString(), "e1");
        QVERIFY(st->header()->viewer());
        QVERIFY(st->header()->audioExpired());
        // The second reply has an empty title and no access or expiry, so the title falls back and
        // both flags go back to false.
        serve(pageJson("RECORDING", "", R"(,"title":"")"));
        run(st->reload());
        QCOMPARE(st->header()->status(), "RECORDING");
        QCOMPARE(st->header()->title(), "Opened as");
        QVERIFY(!st->header()->viewer());
        QVERIFY(!st->header()->audioExpired());
    }

    void openTitleSignalsOnlyAChange() {
        SessionHeader h;
        QSignalSpy changed(&h, &SessionHeader::changed);
        h.setOpenTitle("A");
        // Setting the same title again emits nothing.
        h.setOpenTitle("A");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(h.title(), "A");
    }
};

QTEST_MAIN(TstSessionHeader)
#include "tst_sessionheader.moc"
