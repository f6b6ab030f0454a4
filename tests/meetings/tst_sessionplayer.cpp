// The real audio player (Qt Multimedia, FFmpeg backend), from its module as the page gets it,
// against servers over loopback. A served WAV or M4A is fetched, without the backend client's
// headers, into a private file that goes with the player, and loads, seeks and plays. Hostile
// servers (silent after the old two-byte probe, dripping, never closing, sending more than the
// cap or no audio, a playlist) and a crafted recording fail within their limits while this
// thread keeps turning, and no more than the cap is written. Redirects are not followed and
// compressed bodies are not inflated. Without its module every load fails.
// Playing goes to the default sound output, whose monitor is the virtual microphone.
// test-lock: audio
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/meetings/sessionplayer.h"
#include "routes_store.h"
#include "support/audiotools.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
constexpr qint64 kCap = 2 << 20;  // the tests' size cap

PlayerLimits limits() {
    PlayerLimits l;
    l.timeout = std::chrono::milliseconds(8000);
    l.maxBytes = kCap;
    l.silence = std::chrono::milliseconds(1500);
    l.stirBytes = 4096;
    return l;
}

// The longest time this thread went without turning its event loop, by a timer's ticks.
class Turning : public QObject {
public:
    Turning() {
        m_clock.start();
        m_tick.setInterval(10);
        connect(&m_tick, &QTimer::timeout, this, [this] { note(); });
        m_tick.start();
    }
    qint64 longestGapMs() {
        note();
        return m_worst;
    }

private:
    void note() {
        const qint64 now = m_clock.elapsed();
        m_worst = std::max(m_worst, now - m_last);
        m_last = now;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_worst = 0;
};

// Bytes this thread has handed to write calls (files, sockets, pipes) so far.
qint64 writtenByThisThread() {
    QFile io(QStringLiteral("/proc/self/task/%1/io").arg(::syscall(SYS_gettid)));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

long peakResidentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int modeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

Response audio(const std::string &type, std::string body) {
    Response r;
    r.headers.emplace_back("Content-Type", type);
    r.body = std::move(body);
    return r;
}

QByteArray gzipped(const QByteArray &data) {
    QProcess gz;
    gz.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
    gz.write(data);
    gz.closeWriteChannel();
    gz.waitForFinished(30000);
    return gz.readAllStandardOutput();
}
}  // namespace

class TstSessionPlayer : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    QTemporaryDir tmp;
    QByteArray m4a;

    QString at(const std::string &path) const { return QString::fromStdString(lb.srv->origin() + path); }
    // The player folders in the temporary folder (this test's own).
    QStringList playerFolders() const {
        return QDir(tmp.path()).entryList({QStringLiteral("ostrelin-player-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    static QString loadError(SessionPlayer &p, const QString &url) {
        try {
            run(p.load(QUrl(url)));
        } catch (const ApiError &e) {
            return e.code;
        }
        return QStringLiteral("(loaded)");
    }

private slots:
    void initTestCase() {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        QVERIFY(tmp.isValid());
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));  // the player's folders go here
        m4a = audiotools::toneM4a(3);
        QVERIFY2(!m4a.isEmpty(), "ffmpeg made no .m4a");
    }
    void init() {
        lb.start();
        lb.signIn();  // the backend client holds a token the players must not send
    }
    void cleanup() { lb.stop(); }

    void servedRecordingLoadsSeeksAndPlays_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("wav") << "audio/wav" << QByteArray::fromStdString(devserver::toneWav(3));
        QTest::newRow("m4a") << "audio/mp4" << m4a;
    }
    void servedRecordingLoadsSeeksAndPlays() {
        QFETCH(QString, type);
        QFETCH(QByteArray, body);
        lb.srv->on("GET", "/files/a", audio(type.toStdString(), body.toStdString()));
        auto p = makeMediaPlayer(limits());
        QSignalSpy progress(p.get(), &SessionPlayer::loadProgress);
        run(p->load(QUrl(at("/files/a?sig=abc"))));
        // Fetched once, with nothing of the backend client's: no token, time zone, language.
        QCOMPARE(lb.srv->count("GET", "/files/a"), size_t(1));
        const auto req = lb.srv->last("GET", "/files/a");
        QCOMPARE(req.target, "/files/a?sig=abc");
        QCOMPARE(QString::fromStdString(req.ownHeaderNames()), QString());
        QVERIFY(!req.header("Authorization") && !req.header("X-Timezone") && !req.header("X-Lang"));
        QVERIFY(!req.header("Accept-Encoding"));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), (QVariantList{qint64(body.size()), qint64(body.size())}));

        QSignalSpy playing(p.get(), &SessionPlayer::playingChanged);
        QSignalSpy position(p.get(), &SessionPlayer::positionChanged);
        run(p->seek(1000));
        p->play();
        QTRY_VERIFY(!playing.isEmpty() && playing.last().at(0).toBool());
        // It plays on from the second it was sent to.
        QTRY_VERIFY_WITH_TIMEOUT(!position.isEmpty() && position.last().at(0).toLongLong() > 1200, 10000);
        p->stop();
    }

    void privateFileGoesWithThePlayer() {
        lb.srv->on("GET", "/files/a.wav", audio("audio/wav", devserver::toneWav(2)));
        auto p = makeMediaPlayer(limits());
        QVERIFY(playerFolders().isEmpty());
        run(p->load(QUrl(at("/files/a.wav"))));
        const QStringList folders = playerFolders();
        QCOMPARE(folders.size(), 1);
        const QDir dir(tmp.filePath(folders.first()));
        QCOMPARE(modeOf(dir.path()), 0700);
        // Our own name, never the address's.
        QCOMPARE(dir.entryList(QDir::Files), QStringList{"recording"});
        QCOMPARE(modeOf(dir.filePath("recording")), 0600);
        QCOMPARE(QFileInfo(dir.filePath("recording")).size(), qint64(devserver::toneWav(2).size()));
        p.reset();
        QVERIFY(playerFolders().isEmpty());
    }

    void hostileServers_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("withinMs");  // from the start of the load to its failure
        QTest::addColumn<int>("stirBytes");  // 0: the tests' limits as they are
        QTest::addColumn<int>("timeoutMs");
        const int silent = 1500 + 2500;
        QTest::newRow("answers the old two-byte probe, then never") << "probe" << silent << 0 << 0;
        QTest::newRow("stalls after the first bytes") << "stall" << silent << 0 << 0;
        QTest::newRow("drips a byte a second") << "drip" << silent << 0 << 0;
        QTest::newRow("drips, judged by the whole limit") << "drip" << 3000 + 2500 << 1 << 3000;
        QTest::newRow("never closes") << "open" << silent << 0 << 0;
        QTest::newRow("more than the cap") << "big" << 4000 << 0 << 0;
        QTest::newRow("more than the cap, without a length") << "bigopen" << 4000 << 0 << 0;
        QTest::newRow("not audio") << "html" << 5000 << 0 << 0;
        QTest::newRow("a playlist of other addresses") << "playlist" << 5000 << 0 << 0;
        QTest::newRow("not found") << "404" << 4000 << 0 << 0;
        QTest::newRow("server error") << "500" << 4000 << 0 << 0;
        // Ten million samples claimed in 25 KB: the player's own open took 6 s and 280 MB.
        QTest::newRow("a crafted recording") << "crafted" << 1000 + 2000 + 2500 << 0 << 0;
    }
    void hostileServers() {
        QFETCH(QString, kind);
        QFETCH(int, withinMs);
        QFETCH(int, stirBytes);
        QFETCH(int, timeoutMs);
        const std::string wav = devserver::toneWav(3);
        Response r = audio("audio/wav", wav);
        if (kind == "probe") {
            lb.srv->on("GET", "/files/x", devserver::Handler([](const devserver::Request &q) {
                           Response head = audio("audio/wav", "RI");
                           if (q.header("Range") == "bytes=0-1") {
                               head.status = 206;
                               head.headers.emplace_back("Content-Range", "bytes 0-1/48044");
                           } else {
                               head.stall = true;
                           }
                           return head;
                       }));
        } else {
            if (kind == "stall") r.stallAfter = 64;
            if (kind == "drip") r.dripMs = 1000;
            if (kind == "open") r.unframed = true;
            if (kind == "big" || kind == "bigopen") r.body = std::string(size_t(kCap) * 4, 'x');
            if (kind == "bigopen") r.unframed = true;
            if (kind == "html") r = Response::json(200, "<html><body>Not a recording</body></html>");
            if (kind == "playlist")
                r = audio("audio/mpegurl", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + lb.srv->origin() +
                                               "/files/seg.ts\n#EXT-X-ENDLIST\n");
            if (kind == "404") r = Response::json(404, R"({"error":"not_found"})");
            if (kind == "500") r = Response::json(500, R"({"error":"boom"})");
            if (kind == "crafted") r = audio("audio/mp4", audiotools::claimingSamples(m4a, 10000000).toStdString());
            QVERIFY(!r.body.empty() || kind == "404");
            lb.srv->on("GET", "/files/x", r);
        }
        lb.srv->on("GET", "/files/seg.ts", audio("video/mp2t", wav));
        PlayerLimits l = limits();
        if (stirBytes) l.stirBytes = stirBytes;
        if (timeoutMs) l.timeout = std::chrono::milliseconds(timeoutMs);
        auto p = makeMediaPlayer(l);
        const long peakBefore = peakResidentKb();
        const qint64 wroteBefore = writtenByThisThread();
        QVERIFY(wroteBefore >= 0);
        QElapsedTimer took;
        Turning turning;
        took.start();
        const QString error = loadError(*p, at("/files/x"));
        const qint64 ms = took.elapsed();
        const qint64 gap = turning.longestGapMs();
        const qint64 wrote = writtenByThisThread() - wroteBefore;
        qInfo("%s: failed after %lld ms, longest gap %lld ms, %lld bytes written, peak %ld MB", qPrintable(kind), ms, gap, wrote,
              peakResidentKb() / 1024);
        QVERIFY2(gap < 1000, qPrintable(QStringLiteral("the thread stood still for %1 ms").arg(gap)));
        QCOMPARE(error, "player_failed");
        QVERIFY2(ms < withinMs, qPrintable(QString::number(ms)));
        // The body goes to disk no further than the cap (a little more for requests and wake-ups).
        QVERIFY2(wrote < kCap + 256 * 1024, qPrintable(QString::number(wrote)));
        QVERIFY2(peakResidentKb() - peakBefore < 150 * 1024, qPrintable(QString::number(peakResidentKb() / 1024)));
        QCOMPARE(lb.srv->count("GET", "/files/x"), size_t(1));
        QCOMPARE(lb.srv->count("GET", "/files/seg.ts"), size_t(0));
        QVERIFY(playerFolders().isEmpty());  // what had arrived is gone
    }

    // A file of this machine is outside input too: checked the same way, not fetched.
    void localFilesAreChecked_data() {
        QTest::addColumn<bool>("crafted");
        QTest::newRow("a sound recording") << false;
        QTest::newRow("a crafted recording") << true;
    }
    void localFilesAreChecked() {
        QFETCH(bool, crafted);
        QTemporaryDir dir;
        QFile f(dir.filePath("local.m4a"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(crafted ? audiotools::claimingSamples(m4a, 10000000) : m4a);
        f.close();
        auto p = makeMediaPlayer(limits());
        Turning turning;
        const QString error = loadError(*p, QUrl::fromLocalFile(f.fileName()).toString());
        QVERIFY2(turning.longestGapMs() < 1000, qPrintable(QStringLiteral("the thread stood still for %1 ms").arg(turning.longestGapMs())));
        QCOMPARE(error, crafted ? "player_failed" : "(loaded)");
        QVERIFY(playerFolders().isEmpty());
    }

    // A redirect is an answer of its own, as everywhere in the client: not followed, to another
    // origin or to a file of this machine.
    void redirectsAreNotFollowed_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("another origin") << "other";
        QTest::newRow("a local file") << "file:///etc/hostname";
    }
    void redirectsAreNotFollowed() {
        QFETCH(QString, target);
        devserver::TestServer other;
        other.on("GET", "/files/a.wav", audio("audio/wav", devserver::toneWav(1)));
        Response moved;
        moved.status = 302;
        moved.headers.emplace_back("Location", target == "other" ? other.origin() + "/files/a.wav" : target.toStdString());
        lb.srv->on("GET", "/files/a.wav", moved);
        auto p = makeMediaPlayer(limits());
        QCOMPARE(loadError(*p, at("/files/a.wav")), "player_failed");
        QCOMPARE(lb.srv->count("GET", "/files/a.wav"), size_t(1));
        QCOMPARE(other.count(), size_t(0));
    }

    // A body sent compressed though nothing asked for it stays as it came: it is not audio.
    void compressedBodyIsNotInflated() {
        const QByteArray wav = QByteArray::fromStdString(devserver::toneWav(3));
        const QByteArray gz = gzipped(wav);
        QVERIFY(!gz.isEmpty() && gz.size() < wav.size());
        Response r = audio("audio/wav", gz.toStdString());
        r.headers.emplace_back("Content-Encoding", "gzip");
        lb.srv->on("GET", "/files/a.wav", r);
        auto p = makeMediaPlayer(limits());
        QSignalSpy progress(p.get(), &SessionPlayer::loadProgress);
        QCOMPARE(loadError(*p, at("/files/a.wav")), "player_failed");
        QVERIFY(!lb.srv->last("GET", "/files/a.wav").header("Accept-Encoding"));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(gz.size()));
    }

    void withoutItsModuleEveryLoadFails() {
        lb.srv->on("GET", "/files/a.wav", audio("audio/wav", devserver::toneWav(1)));
        const QString url = at("/files/a.wav");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^ostrelin: no audio player: module tovimbra_absent could not be loaded: "));
        auto first = makeMediaPlayer(limits(), "tovimbra_absent");
        QCOMPARE(loadError(*first, url), "player_failed");
        // Said once: the next player neither tries again nor says it again.
        QTest::failOnWarning(QRegularExpression("no audio player"));
        auto second = makeMediaPlayer(limits(), "tovimbra_absent");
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
        auto p = makeMediaPlayer(limits(), "tovimbra_absent");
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
};

QTEST_MAIN(TstSessionPlayer)
#include "tst_sessionplayer.moc"
