// The real audio player (Qt Multimedia, FFmpeg backend), from its module as the page gets it,
// against the stand-in over loopback: a WAV loads, an address that never answers fails after
// the load limit, a missing file fails at once, and without its module every load fails.
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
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
        auto p = makeMediaPlayer();
        run(p->load(QUrl(QString::fromStdString(lb.srv->origin()) + "/files/a.wav")));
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
        auto p = makeMediaPlayer(std::chrono::milliseconds(300));
        QCOMPARE(loadError(*p, QString::fromStdString(lb.srv->origin()) + "/files/x.wav"), "player_failed");
    }

    // A server that ignores Range answers the two-byte probe with the whole recording: the
    // probe reads its status and leaves, so only a little of the body is ever sent.
    void probeOfAServerIgnoringRangeTakesOnlyTheHead() {
        constexpr size_t kSize = 64u << 20;
        auto sent = std::make_shared<std::atomic<size_t>>(0);
        auto body = std::make_shared<std::string>(kSize, 'x');
        lb.srv->on("GET", "/files/big.m4a", devserver::Handler([sent, body](const devserver::Request &r) {
                       if (r.header("Range") != "bytes=0-1") return Response::json(404, R"({"error":"not_found"})");
                       Response whole;
                       whole.headers.emplace_back("Content-Type", "audio/mp4");
                       whole.body = *body;
                       whole.bodySent = sent;
                       return whole;
                   }));
        auto p = makeMediaPlayer(std::chrono::milliseconds(20000));
        // The player itself gets a 404 after the probe and fails; the probe is what is measured.
        QCOMPARE(loadError(*p, QString::fromStdString(lb.srv->origin()) + "/files/big.m4a"), "player_failed");
        int probes = 0;
        for (const auto &r : lb.srv->requests()) probes += r.header("Range") == "bytes=0-1";
        QCOMPARE(probes, 1);
        QVERIFY2(*sent < kSize / 8, qPrintable(QString::number(*sent)));
    }

    void withoutItsModuleEveryLoadFails() {
        Response r;
        r.headers.emplace_back("Content-Type", "audio/wav");
        r.body = devserver::toneWav(1);
        lb.srv->on("GET", "/files/a.wav", r);
        const QString url = QString::fromStdString(lb.srv->origin()) + "/files/a.wav";
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^ostrelin: no audio player: module tovimbra_absent could not be loaded: "));
        auto first = makeMediaPlayer(kPlayerLoadTimeout, "tovimbra_absent");
        QCOMPARE(loadError(*first, url), "player_failed");
        // Said once: the next player neither tries again nor says it again.
        QTest::failOnWarning(QRegularExpression("no audio player"));
        auto second = makeMediaPlayer(kPlayerLoadTimeout, "tovimbra_absent");
        QCOMPARE(loadError(*second, url), "player_failed");
        QVERIFY(lb.srv->requests().empty());  // nothing fetched
    }

    // Without the system's media framework no player module is loaded and every load fails
    // with an error of its own, whose text in each language names what to install.
    void withoutTheMediaFrameworkEveryLoadSaysSo_data() {
        QTest::addColumn<QString>("lang");
        for (const char *lang : {"th", "en", "zh", "ja", "de"}) QTest::newRow(lang) << lang;
    }
    void withoutTheMediaFrameworkEveryLoadSaysSo() {
        QFETCH(QString, lang);
        run(I18n::instance().setLang(lang));
        const auto english = qScopeGuard([] { run(I18n::instance().setLang("en")); });
        lb.srv->on("GET", "/files/a.wav", Response::json(200, "{}"));
        auto media = std::make_shared<fakes::MediaFramework>(false);
        plat::Platform::i().install<plat::MediaFramework>(media);
        const auto present = qScopeGuard([] { plat::Platform::i().uninstall<plat::MediaFramework>(); });
        QTest::failOnWarning(QRegularExpression("no audio player"));
        auto p = makeMediaPlayer(kPlayerLoadTimeout, "tovimbra_absent");
        QString text;
        try {
            run(p->load(QUrl(QString::fromStdString(lb.srv->origin()) + "/files/a.wav")));
        } catch (const ApiError &e) {
            QCOMPARE(e.code, "media_missing");
            text = errText(e);
        }
        QCOMPARE(media->asked, 1);
        QVERIFY(lb.srv->requests().empty());
        QCOMPARE(text, I18n::instance().t("err_media_missing"));
        QVERIFY2(text.contains("Media Feature Pack") && text.contains("Windows"), qPrintable(text));
    }

private:
    static QString loadError(SessionPlayer &p, const QString &url) {
        try {
            run(p.load(QUrl(url)));
        } catch (const ApiError &e) {
            return e.code;
        }
        return QStringLiteral("(loaded)");
    }
};

QTEST_MAIN(TstSessionPlayer)
#include "tst_sessionplayer.moc"
