// The session page's upload part against the stand-in over loopback: the progress it shows
// from the start to the end of a file's upload, either way, and a part that went away while
// its upload ran.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/meetings/eventrecordings.h"
#include "app/meetings/sessionupload.h"
#include "meetings/sessionfixture.h"
#include "support/testenv.h"

using devserver::Request;
using devserver::Response;
using testenv::run;
using namespace sessiontest;

class TstSessionUpload : public QObject, public Fixture {
    Q_OBJECT

    QTemporaryDir dir;

    QString audioFile() {
        const QString p = dir.filePath("talk.m4a");
        QFile f(p);
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(1000, 'a'));
        return p;
    }
    void serveParts(int completeStatus, bool withInit = true) {
        if (withInit) lb.srv->on("POST", "/api/sessions/s1/upload/init", Response::json(200, R"({"session":{"id":"s1"}})"));
        lb.srv->on("POST", "/api/sessions/s1/upload/part", Response::json(200, R"({"offset":1000})"));
        lb.srv->on("POST", "/api/sessions/s1/upload/complete",
                   Response::json(completeStatus, completeStatus == 200 ? "{}" : R"({"error":"boom"})"));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        Fixture::initTestCase();
    }
    void init() { Fixture::init(); }
    void cleanup() { Fixture::cleanup(); }

    // The label shows from the first byte to the end, the fraction follows the parts, and
    // both go when the upload ends, whether it worked or not.
    void progressFromStartToEnd_data() {
        QTest::addColumn<int>("completeStatus");
        QTest::newRow("delivered") << 200;
        QTest::newRow("refused at the end") << 500;
    }
    void progressFromStartToEnd() {
        QFETCH(int, completeStatus);
        serveParts(completeStatus);
        SessionUpload up;
        QStringList labels;
        QList<double> fractions;
        connect(&up, &SessionUpload::changed, this, [&] {
            labels << up.label();
            fractions << up.fraction();
        });
        QString failure;
        auto sendIt = [&]() -> QCoro::Task<> {
            try {
                co_await up.send("s1", audioFile(), "talk.m4a");
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
        };
        run(sendIt());
        QCOMPARE(labels, (QStringList{EventRecordings::uploadLabel(0, 1, 0), EventRecordings::uploadLabel(0, 1, 1), ""}));
        QCOMPARE(fractions.mid(0, 2), (QList<double>{0, 1}));
        QCOMPARE(failure.isEmpty(), completeStatus == 200);
        QVERIFY(!up.sending());
        QCOMPARE(lb.srv->requests("POST", "/api/sessions/s1/upload/init").front().body, R"({"filename":"talk.m4a","size":1000})");
    }

    // The page closed while the upload ran: its part is gone, and the upload's end touches
    // nothing of it.
    void partGoneMidUpload() {
        serveParts(200, false);
        Gate gate;
        auto opened = gate.opened;
        lb.srv->on("POST", "/api/sessions/s1/upload/init", [opened](const Request &) {
            opened.wait();
            return Response::json(200, R"({"session":{"id":"s1"}})");
        });
        auto up = std::make_unique<SessionUpload>();
        bool ended = false;
        auto sendIt = [&](SessionUpload *u) -> QCoro::Task<> {
            try {
                co_await u->send("s1", audioFile(), "talk.m4a");
            } catch (...) {
            }
            ended = true;
        };
        auto task = sendIt(up.get());
        waitFor([&] { return lb.srv->count("POST", "/api/sessions/s1/upload/init") == 1; });
        QVERIFY(up->sending());
        up.reset();
        gate.release();
        waitFor([&] { return ended; });
        QCOMPARE(countOf(*lb.srv, "POST", "/api/sessions/s1/upload/complete"), 1);
    }
};

QTEST_MAIN(TstSessionUpload)
#include "tst_sessionupload.moc"
