// The real audio player (Qt Multimedia, FFmpeg backend) against the stand-in over loopback:
// a WAV loads and plays, an address that never answers fails after the load limit, and a
// missing file fails at once.
#include <QtTest>

#include "app/core/api.h"
#include "app/meetings/sessionplayer.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
std::string wav(int ms) {
    const uint32_t rate = 8000, n = rate * uint32_t(ms) / 1000;
    std::string w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xff); };
    auto u16 = [&](uint16_t v) { w += char(v & 0xff); w += char(v >> 8); };
    w += "RIFF"; u32(36 + n * 2); w += "WAVEfmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    w += "data"; u32(n * 2);
    w.append(n * 2, '\0');
    return w;
}
}  // namespace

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
        r.body = wav(1500);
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
