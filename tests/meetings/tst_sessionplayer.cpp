// The real audio player (Qt Multimedia, FFmpeg backend) against the stand-in over loopback:
// a WAV loads and plays, an address that never answers fails after the load limit, and a
// missing file fails at once.
#include <QtTest>

#include "app/core/api.h"
#include "app/meetings/sessionplayer.h"
#include "routes_store.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;


class TstSessionPlayer : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

private slots:
    void initTestCase() { qputenv("QT_MEDIA_BACKEND", "ffmpeg"); }
    void init() { lb.start(); }
    void cleanup() { lb.stop(); }

    void loadsAServedFile() {
        Response r;
        r.headers.emplace_back("Content-Type", "audio/wav");
        r.body = devserver::toneWav(1);
        lb.srv->on("GET", "/files/a.wav", r);
        MediaSessionPlayer p;
        run(p.load(QUrl(QString::fromStdString(lb.srv->origin()) + "/files/a.wav")));
        // The player fetched the address itself, without the backend client's headers.
        const auto req = lb.srv->last();
        QCOMPARE(req.path, "/files/a.wav");
        QVERIFY(!req.header("Authorization"));
        QVERIFY(!req.header("X-Timezone"));
    }

    void failures_data() {
        QTest::addColumn<bool>("stall");
        QTest::newRow("never answers: the load limit") << true;
        QTest::newRow("not found") << false;
    }
    void failures() {
        QFETCH(bool, stall);
        Response r = Response::json(404, R"({"error":"not_found"})");
        r.stall = stall;
        lb.srv->on("GET", "/files/x.wav", r);
        MediaSessionPlayer p(std::chrono::milliseconds(300));
        QString code;
        try {
            run(p.load(QUrl(QString::fromStdString(lb.srv->origin()) + "/files/x.wav")));
        } catch (const ApiError &e) {
            code = e.code;
        }
        QCOMPARE(code, "player_failed");
    }
};

QTEST_MAIN(TstSessionPlayer)
#include "tst_sessionplayer.moc"
