// The live recorder with the fake capture (real .m4a files from a synthetic chirp) and a manual
// clock, against the stand-in over loopback: chunk indexes and starts, the queue and its
// retry rules, pauses, interruptions, the stop wait, the private folder, and no audio lost
// or repeated where one chunk file ends and the next begins.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "app/core/api.h"
#include "app/meetings/liverecorder.h"
#include "support/audiotools.h"
#include "support/smalldisk.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// A chunk file a killed run left behind: random bytes, so a rewrite cannot match them.
QByteArray plantChunk(const QString &folder, int idx) {
    QByteArray bytes(4000, Qt::Uninitialized);
    for (char &b : bytes) b = char(QRandomGenerator::global()->bounded(256));
    QFile f(folder + QStringLiteral("/c%1.m4a").arg(idx));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot plant a chunk");
    return bytes;
}
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void plantManifest(const QString &folder, int next, const QList<std::pair<int, QString>> &entries) {
    QJsonArray chunks;
    for (const auto &[idx, user] : entries)
        chunks.append(QJsonObject{{"idx", idx}, {"start", idx * 30}, {"file", QStringLiteral("c%1.m4a").arg(idx)}, {"user", user}});
    QFile f(folder + QStringLiteral("/chunks.json"));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot plant a manifest");
    f.write(QJsonDocument(QJsonObject{{"session", "s1"}, {"next", next}, {"chunks", chunks}}).toJson());
}
struct Sent {
    int idx;
    long long start;
    std::string names;  // the multipart part names in order
    size_t bytes;
    std::string data;
};

// The audio of each chunk upload, in the order sent, as decoded seconds.
std::vector<double> secondsSent(const devserver::TestServer &srv, const QString &dir, const std::string &sid = "s1") {
    std::vector<double> out;
    for (const auto &r : srv.requests()) {
        if (r.method != "POST" || r.path != "/api/sessions/" + sid + "/chunks") continue;
        for (const auto &p : r.parts()) {
            if (p.name != "chunk") continue;
            const QString file = dir + QStringLiteral("/sent.m4a");
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly)) return {};
            f.write(p.data.data(), qint64(p.data.size()));
            f.close();
            out.push_back(double(audiotools::decode(file).size()) / 44100.0);
            QFile::remove(file);
        }
    }
    return out;
}

std::vector<Sent> chunksSent(const devserver::TestServer &srv, const std::string &sid = "s1") {
    std::vector<Sent> out;
    for (const auto &r : srv.requests()) {
        if (r.method != "POST" || r.path != "/api/sessions/" + sid + "/chunks") continue;
        Sent s{-1, -1, {}, 0};
        for (const auto &p : r.parts()) {
            s.names += (s.names.empty() ? "" : ",") + p.name;
            if (p.name == "idx") s.idx = std::stoi(p.data);
            if (p.name == "start") s.start = std::stoll(p.data);
            if (p.name == "chunk") {
                s.bytes = p.data.size();
                s.data = p.data;
            }
        }
        out.push_back(s);
    }
    return out;
}
}  // namespace

class TstLiveRecorder : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    std::shared_ptr<fakes::AudioCapture> capture;
    std::unique_ptr<ManualRecClock> clock;
    std::unique_ptr<LiveRecorder> rec;
    QTemporaryDir tmp;

    fakes::AudioRecorder *mic() { return capture->last(); }

    // Time passes with audio flowing (while the fake's input is open).
    void step(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 50) {
            if (mic()) mic()->feed(50);
            clock->advance(50);
        }
    }
    void make(const QString &sid = QStringLiteral("s1"), int idx = 0, double elapsed = 0) {
        rec = std::make_unique<LiveRecorder>(sid, idx, elapsed, nullptr, clock.get());
    }
    void acceptChunks(const std::string &sid = "s1") {
        lb.srv->on("POST", "/api/sessions/" + sid + "/chunks", Response::json(200, R"({"ok":true})"));
    }
    // Stops, stepping the clock through the stop wait while uploads land in real time.
    bool stopAll() {
        bool done = false, drained = false;
        auto tFn = [&]() -> QCoro::Task<> {
            drained = co_await rec->stop();
            done = true;
        };
        auto t = tFn();
        for (int i = 0; i < 200 && !done; ++i) {
            (void)QTest::qWaitFor([&] { return done || (rec->pending() == 0 && !rec->flushing()) || rec->retrying(); },
                            10000);
            if (!done) clock->advance(500);
        }
        return drained;
    }

private slots:
    void init() {
        qputenv("TMPDIR", tmp.path().toUtf8());
        lb.start();
        lb.signIn();
        capture = std::make_shared<fakes::AudioCapture>();
        plat::Platform::i().install<plat::AudioCapture>(capture);
        clock = std::make_unique<ManualRecClock>();
    }
    void cleanup() {
        rec.reset();
        clock.reset();
        lb.stop();
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
    }

    // Fresh and continued recordings: names, indexes, starts and the parts in order.
    void chunksInOrder_data() {
        QTest::addColumn<int>("startIdx");
        QTest::addColumn<double>("startElapsed");
        QTest::addColumn<QList<long long>>("starts");
        QTest::newRow("fresh") << 0 << 0.0 << QList<long long>{0, 30, 60};
        QTest::newRow("continued") << 7 << 212.4 << QList<long long>{212, 242, 272};
    }
    void chunksInOrder() {
        QFETCH(int, startIdx);
        QFETCH(double, startElapsed);
        QFETCH(QList<long long>, starts);
        acceptChunks();
        make(QStringLiteral("s1"), startIdx, startElapsed);
        run(rec->start());
        QCOMPARE(rec->elapsed(), startElapsed);
        QCOMPARE(capture->log.first(), QStringLiteral("start c%1.m4a").arg(startIdx));
        QCOMPARE(capture->lastSettings.bitRate, 64000);
        QVERIFY(capture->lastSettings.noiseSuppress && capture->lastSettings.autoGain);
        QVERIFY(!capture->lastSettings.echoCancel);
        step(65000);
        QTRY_COMPARE(rec->uploaded(), 2);
        QVERIFY(stopAll());
        QTRY_COMPARE(rec->uploaded(), 3);
        QCOMPARE(run(rec->finishUp()), int(std::lround(startElapsed + 65)));
        const auto sent = chunksSent(*lb.srv);
        QCOMPARE(sent.size(), size_t(3));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sent[i].idx, startIdx + i);
            QCOMPARE(sent[i].start, starts[i]);
            QCOMPARE(sent[i].names, std::string("idx,start,chunk"));
        }
        QVERIFY(!QFileInfo::exists(rec->folder()));  // nothing left, the folder went too
    }

    void minimumSize_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<int>("queued");
        QTest::newRow("1000") << qint64(1000) << 0;
        QTest::newRow("1001") << qint64(1001) << 1;
    }
    void minimumSize() {
        QFETCH(qint64, bytes);
        QFETCH(int, queued);
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response{200, {}, "{}", 0, true});  // held
        capture->fileBytes = bytes;
        make();
        run(rec->start());
        run(rec->pause());
        QCOMPARE(rec->pending(), queued);
    }

    void pauseKeepsTimeOut() {
        acceptChunks();
        make();
        run(rec->start());
        step(10000);
        run(rec->pause());
        QCOMPARE(rec->elapsed(), 10.0);
        step(120000);
        QCOMPARE(rec->elapsed(), 10.0);
        QCOMPARE(rec->paused(), true);
        run(rec->resume());
        step(5000);
        QCOMPARE(rec->elapsed(), 15.0);
        stopAll();
        const auto sent = chunksSent(*lb.srv);
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[1].idx, 1);
        QCOMPARE(sent[1].start, 10LL);
    }

    void levels() {
        make();
        run(rec->start());
        mic()->db = -25;  // half way
        clock->advance(150 * 130);
        QCOMPARE(rec->levels().size(), 120);
        QCOMPARE(rec->level(), 0.5);
        run(rec->pause());
        clock->advance(150);
        QCOMPARE(rec->level(), 0.0);
        QCOMPARE(rec->levels().last().toDouble(), 0.0);
    }

    // 503 while the backend is away: every 4 s the same first chunk, strictly in order later.
    void outageRetriesInOrder() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(503, R"({"error":"unavailable"})"));
        make();
        run(rec->start());
        step(30000);
        QTRY_COMPARE(rec->error(), QStringLiteral("network"));
        for (int i = 0; i < 10; ++i) {
            QTRY_VERIFY(rec->retrying());
            const size_t before = chunksSent(*lb.srv).size();
            step(4000);
            QTRY_COMPARE(chunksSent(*lb.srv).size(), before + 1);
        }
        step(15000);  // 85 s in: two chunks waiting
        QTRY_VERIFY(rec->retrying());
        QCOMPARE(rec->pending(), 2);
        for (const auto &s : chunksSent(*lb.srv)) QCOMPARE(s.idx, 0);
        lb.srv->clearRules();
        acceptChunks();
        step(4000);
        QTRY_COMPARE(rec->uploaded(), 2);
        QCOMPARE(rec->error(), QString());
        std::vector<int> accepted;
        for (const auto &s : chunksSent(*lb.srv)) accepted.push_back(s.idx);
        QCOMPARE(accepted.back(), 1);
        QCOMPARE(accepted[accepted.size() - 2], 0);
    }

    void notRecordingEmptiesQueue_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("not_recording") << 409 << QStringLiteral("not_recording");
        QTest::newRow("404") << 404 << QStringLiteral("not_found");
    }
    void notRecordingEmptiesQueue() {
        QFETCH(int, status);
        QFETCH(QString, code);
        lb.srv->on("POST", "/api/sessions/s1/chunks",
                   Response::json(status, "{\"error\":\"" + code.toStdString() + "\"}"));
        make();
        run(rec->start());
        step(30000);
        QTRY_COMPARE(chunksSent(*lb.srv).size(), size_t(1));
        QTRY_COMPARE(rec->pending(), 0);
        QVERIFY(QFileInfo::exists(rec->folder() + QStringLiteral("/c0.m4a")));  // the file stays
    }

    // A chunk refused for good is set aside with its file; the next one still goes out.
    void refusedChunkSetAside_data() {
        QTest::addColumn<int>("status");
        for (int s : {400, 413, 415, 422}) QTest::newRow(QByteArray::number(s)) << s;
    }
    void refusedChunkSetAside() {
        QFETCH(int, status);
        acceptChunks();
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(status, R"({"error":"bad"})"), 1);
        make();
        run(rec->start());
        step(60000);
        QTRY_COMPARE(rec->uploaded(), 1);
        QCOMPARE(rec->refused(), 1);
        QCOMPARE(rec->refusedChunks().first().idx, 0);
        QVERIFY(QFileInfo::exists(rec->refusedChunks().first().file));
        QCOMPARE(chunksSent(*lb.srv).size(), size_t(2));
        QCOMPARE(chunksSent(*lb.srv)[1].idx, 1);
    }

    // Signed out or forbidden: the loop ends instead of retrying for ever; the files stay.
    void authEndsUploads_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }
    void authEndsUploads() {
        QFETCH(int, status);
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(status, R"({"error":"no"})"));
        make();
        run(rec->start());
        step(30000);
        QTRY_VERIFY(rec->uploadsEnded());
        step(40000);
        QTRY_VERIFY(!rec->flushing());
        QCOMPARE(chunksSent(*lb.srv).size(), size_t(1));
        QCOMPARE(rec->pending(), 2);
        for (const auto &c : rec->queue()) QVERIFY(QFileInfo::exists(c.file));
    }

    // The stop wait ends after 120 × 500 ms; the duration is the time at the press.
    void stopWaitIsBounded() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(503, "{}"));
        make();
        run(rec->start());
        step(42000);
        bool done = false, drained = true;
        auto tFn = [&]() -> QCoro::Task<> {
            drained = co_await rec->stop();
            done = true;
        };
        auto t = tFn();
        int steps = 0;
        while (!done && steps < 400) {
            QTest::qWait(0);
            clock->advance(500);
            ++steps;
        }
        QVERIFY(done);
        QVERIFY(!drained);
        QVERIFY2(steps <= 121, qPrintable(QString::number(steps)));
        QCOMPARE(rec->pending(), 2);
        QCOMPARE(run(rec->finishUp()), 42);
        for (const auto &c : rec->queue()) QVERIFY(QFileInfo::exists(c.file));
    }

    // The platform pauses the file n seconds into a chunk; the next rotation then comes after
    // the rest of the chunk's 30 s, at least 5.
    void platformPauseRotation_data() {
        QTest::addColumn<int>("into");
        QTest::addColumn<int>("rest");
        QTest::newRow("22") << 22 << 8;
        QTest::newRow("27") << 27 << 5;
    }
    void platformPauseRotation() {
        QFETCH(int, into);
        QFETCH(int, rest);
        make();
        run(rec->start());
        step(into * 1000);
        mic()->platformPause();
        QVERIFY(rec->interrupted());
        step(60000);
        QCOMPARE(capture->log.count(QStringLiteral("stop")), 0);
        mic()->platformResume();
        QVERIFY(!rec->interrupted());
        step(rest * 1000 - 100);
        QCOMPARE(capture->log.count(QStringLiteral("stop")), 0);
        step(200);
        QCOMPARE(capture->log.count(QStringLiteral("stop")), 1);
        QCOMPARE(std::lround(rec->elapsed()), long(into + rest));
    }

    // The input goes away and every restart fails: one attempt every 3 s until one works.
    void inputLossRestarts() {
        acceptChunks();
        make();
        run(rec->start());
        step(12000);
        capture->failStarts = 3;
        mic()->inputLost();
        QTRY_COMPARE(rec->pending() + rec->uploaded(), 1);  // the partial chunk is queued
        QVERIFY(rec->interrupted());
        const double held = rec->elapsed();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            step(3000);
            QCOMPARE(capture->log.count(QStringLiteral("start c%1.m4a").arg(attempt)), 1);
            QVERIFY(rec->interrupted());
            QCOMPARE(rec->elapsed(), held);
        }
        step(3000);
        QVERIFY(!rec->interrupted());
        QCOMPARE(capture->log.last(), QStringLiteral("start c4.m4a"));
    }

    // A rotation whose new file does not start leaves no silent clock: it is an interruption.
    void failedRotationInterrupts() {
        make();
        run(rec->start());
        capture->failStarts = 1;
        step(30100);
        QVERIFY(rec->interrupted());
        QCOMPARE(rec->error(), QStringLiteral("mic"));
        const double held = rec->elapsed();
        step(2000);
        QCOMPARE(rec->elapsed(), held);
        step(1000);
        QVERIFY(!rec->interrupted());
        QCOMPARE(rec->error(), QString());
    }

    void failedResumeInterrupts() {
        make();
        run(rec->start());
        step(5000);
        run(rec->pause());
        capture->failStarts = 1;
        run(rec->resume());
        QVERIFY(rec->interrupted());
        step(3000);
        QVERIFY(!rec->interrupted());
    }

    // Stop or release while permission is being asked: no file, no timers afterwards.
    void stopDuringStart_data() {
        QTest::addColumn<bool>("release");
        QTest::newRow("stop") << false;
        QTest::newRow("release") << true;
    }
    void stopDuringStart() {
        QFETCH(bool, release);
        capture->holdStarts = true;
        make();
        bool started = false;
        auto sFn = [&]() -> QCoro::Task<> {
            co_await rec->start();
            started = true;
        };
        auto s = sFn();
        fakes::AudioRecorder *held = mic();
        if (release) {
            rec.reset();
        } else {
            bool stopped = false;
            auto tFn = [&]() -> QCoro::Task<> {
                co_await rec->stop();
                stopped = true;
            };
        auto t = tFn();
            QVERIFY(stopped);
        }
        if (!release) held->releaseStart();
        QCOMPARE(capture->log.filter(QStringLiteral("start")).size(), 0);
        QCOMPARE(clock->pending(), 0);
        Q_UNUSED(started);
    }

    void refusedFolderNames_data() {
        QTest::addColumn<QString>("sid");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("dots") << QStringLiteral("..");
        QTest::newRow("dots inside") << QStringLiteral("x..y");
    }
    void refusedFolderNames() {
        QFETCH(QString, sid);
        make(sid);
        QVERIFY_THROWS_EXCEPTION(std::exception, run(rec->start()));
        QCOMPARE(capture->log.size(), 0);
    }

    // "Continue" at index 0 in a folder where a killed run left c0 and c1: those files keep
    // their bytes and the new run writes past them (and past the highest index the earlier
    // run noted). The earlier run's chunks go out first when this user recorded them, and
    // are left alone when another one did.
    void leftFilesNeverOverwritten_data() {
        QTest::addColumn<QString>("noted");  // who the earlier run's note names; empty: no note
        QTest::addColumn<int>("next");       // the highest index it noted, plus one
        QTest::addColumn<int>("firstNew");
        QTest::addColumn<QList<int>>("sent");
        QTest::newRow("files only") << QString() << 0 << 2 << QList<int>{2};
        QTest::newRow("noted, this user") << QStringLiteral("u1") << 0 << 2 << QList<int>{0, 1, 2};
        QTest::newRow("noted past the files") << QStringLiteral("u1") << 5 << 5 << QList<int>{0, 1, 5};
        QTest::newRow("noted, another user") << QStringLiteral("u2") << 0 << 2 << QList<int>{2};
    }
    void leftFilesNeverOverwritten() {
        QFETCH(QString, noted);
        QFETCH(int, next);
        QFETCH(int, firstNew);
        QFETCH(QList<int>, sent);
        const QString folder = plat::privateSubdir(QStringLiteral("live_s1"));
        const QByteArray c0 = plantChunk(folder, 0), c1 = plantChunk(folder, 1);
        if (!noted.isEmpty()) plantManifest(folder, next, {{0, noted}, {1, noted}});
        acceptChunks();
        make(QStringLiteral("s1"), 0, 0);
        run(rec->start());
        QCOMPARE(capture->log.first(), QStringLiteral("start c%1.m4a").arg(firstNew));
        step(5000);
        QVERIFY(stopAll());
        run(rec->finishUp());
        const auto wire = chunksSent(*lb.srv);
        QList<int> idx;
        for (const auto &w : wire) idx.append(w.idx);
        QCOMPARE(idx, sent);
        const bool adopted = noted == QLatin1String("u1");
        if (adopted) {
            QCOMPARE(QByteArray::fromStdString(wire[0].data), c0);
            QCOMPARE(QByteArray::fromStdString(wire[1].data), c1);
            QCOMPARE(wire[1].start, 30LL);
            QVERIFY(!QFileInfo::exists(folder + "/c0.m4a"));
        } else {
            QCOMPARE(readAll(folder + "/c0.m4a"), c0);
            QCOMPARE(readAll(folder + "/c1.m4a"), c1);
        }
        if (noted == QLatin1String("u2")) {
            // The other user's note stays as it was, for that user's next sign-in.
            const auto m = ChunkManifest::read(folder);
            QVERIFY(m);
            QCOMPARE(m->chunks.size(), 2);
            QCOMPARE(m->chunks[0].user, QStringLiteral("u2"));
        }
    }

    // Beside the chunks, what their upload needs: written as each file starts, owner-only,
    // without the token, and each entry dropped once its chunk went out.
    void manifestBesideChunks() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(503, "{}"));
        make();
        rec->setTitle(QStringLiteral("Board review"));
        run(rec->start());
        step(31000);
        QTRY_VERIFY(rec->retrying());
        const QString path = rec->folder() + QStringLiteral("/chunks.json");
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        const QByteArray raw = readAll(path);
        QVERIFY(!raw.contains("tok-1"));
        auto m = ChunkManifest::read(rec->folder());
        QVERIFY(m);
        QCOMPARE(m->session, QStringLiteral("s1"));
        QCOMPARE(m->title, QStringLiteral("Board review"));
        QCOMPARE(m->next, 2);
        QCOMPARE(m->chunks.size(), 2);  // the queued one and the one being written
        QCOMPARE(m->chunks[0].idx, 0);
        QCOMPARE(m->chunks[0].start, 0);
        QCOMPARE(m->chunks[0].user, QStringLiteral("u1"));
        QCOMPARE(m->chunks[1].idx, 1);
        QCOMPARE(m->chunks[1].start, 30);
        acceptChunks();
        clock->advance(LiveRecorder::kRetryMs);
        QTRY_COMPARE(rec->uploaded(), 1);
        m = ChunkManifest::read(rec->folder());
        QVERIFY(m);
        QCOMPARE(m->chunks.size(), 1);
        QCOMPARE(m->chunks[0].idx, 1);
    }

    void privateFolder() {
        make();
        run(rec->start());
        step(1000);
        run(rec->pause());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(QFileInfo(rec->folder()).path()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(::lstat(QFile::encodeName(rec->folder()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(::lstat(QFile::encodeName(rec->folder() + QStringLiteral("/c0.m4a")).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    // A link planted where the private folder goes is not followed.
    void plantedLinkRefused() {
        QTemporaryDir elsewhere;
        const QString base = tmp.path() + QStringLiteral("/tovimbra-") + QString::number(::getuid());
        QVERIFY(QFile::link(elsewhere.path(), base));
        make();
        QVERIFY_THROWS_EXCEPTION(std::exception, run(rec->start()));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QFile::remove(base);
    }

    // The chunks laid end to end are the fed signal: each one's content begins in the fed
    // signal exactly where the one before ended (after the preprocessor's constant delay), so
    // nothing is lost or repeated at a join; each decodes to what went in, plus at most the
    // padding of its last AAC frame.
    // The chunk folder's disk fills 20 s in and has room again at 62 s: recording goes on
    // meanwhile (the audio waits in memory) and says so; the chunks cut while it was full go
    // up once the disk has taken them, each once, in order, their starts matching their audio.
    void fullDiskKeepsRecording() {
        smalldisk::SmallDisk disk(2 * 1024 * 1024);
        if (!disk.mounted()) QSKIP("cannot mount a small file system here");
        qputenv("TMPDIR", disk.path().toUtf8());
        acceptChunks();
        make();
        run(rec->start());
        step(20000);
        QVERIFY(!rec->diskFull());
        disk.fill();
        step(20000);
        QVERIFY(rec->diskFull());
        QVERIFY(!rec->interrupted());
        QCOMPARE(rec->pending(), 1);  // c0, cut at 30 s, waits for the disk
        QCOMPARE(rec->waitingForDisk().size(), 1);
        QCOMPARE(rec->uploaded(), 0);
        QVERIFY(std::abs(rec->elapsed() - 40.0) < 0.1);  // the clock runs on with the audio
        step(22000);
        disk.free();
        step(8000);
        QTRY_COMPARE(rec->uploaded(), 2);
        QVERIFY(!rec->diskFull());
        QVERIFY(stopAll());
        QTRY_COMPARE(rec->uploaded(), 3);
        QCOMPARE(run(rec->finishUp()), 70);
        const auto sent = chunksSent(*lb.srv);
        QCOMPARE(sent.size(), size_t(3));
        const auto seconds = secondsSent(*lb.srv, tmp.path());
        QCOMPARE(seconds.size(), size_t(3));
        const std::vector<double> expected{30, 30, 10};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(sent[i].idx, i);
            QCOMPARE(sent[i].start, 30LL * i);
            QVERIFY2(std::abs(seconds[i] - expected[i]) < 0.1, qPrintable(QStringLiteral("chunk %1: %2 s").arg(i).arg(seconds[i])));
        }
        QVERIFY(!QFileInfo::exists(rec->folder()));
    }

    // Memory holds no more audio for the full disk: the recording stops with the audio kept
    // (the clock with it), restart attempts make no files, and it goes on by itself once the
    // disk has room; what was sent starts where its audio does.
    void fullDiskBeyondMemory() {
        smalldisk::SmallDisk disk(1024 * 1024);
        if (!disk.mounted()) QSKIP("cannot mount a small file system here");
        qputenv("TMPDIR", disk.path().toUtf8());
        capture->heldLimit = 40000;
        acceptChunks();
        make();
        run(rec->start());
        step(10000);
        disk.fill();
        step(10000);
        QVERIFY(rec->interrupted());
        QVERIFY(rec->diskFull());
        const double held = rec->elapsed();
        QVERIFY2(held > 13 && held < 17, qPrintable(QString::number(held)));
        step(10000);  // three restart attempts on the full disk
        QVERIFY(rec->interrupted());
        QCOMPARE(rec->elapsed(), held);
        QVERIFY(capture->log.count(QStringLiteral("start c3.m4a")) == 1);
        const QStringList onDisk = QDir(rec->folder()).entryList({"*.m4a"}, QDir::Files);
        QVERIFY2(onDisk == QStringList{"c0.m4a"}, qPrintable(onDisk.join(' ') + " | " + capture->log.join(", ")));
        // The note beside the chunks survives the full disk whole: an empty one would leave
        // what is kept without what its upload needs.
        QVERIFY(QFileInfo(rec->folder() + "/chunks.json").size() > 0);
        disk.free();
        step(3500);
        QVERIFY(!rec->interrupted());
        step(10000);
        const double after = rec->elapsed() - held;
        QVERIFY(after > 10);
        QVERIFY(stopAll());
        const int duration = run(rec->finishUp());
        const auto sent = chunksSent(*lb.srv);
        const auto seconds = secondsSent(*lb.srv, tmp.path());
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].idx, 0);
        QCOMPARE(sent[0].start, 0LL);
        QVERIFY2(std::abs(seconds[0] - held) < 0.3, qPrintable(QStringLiteral("%1 s sent, %2 s on the clock").arg(seconds[0]).arg(held)));
        QVERIFY(sent[1].idx > 0);
        QCOMPARE(sent[1].start, std::llround(held));
        QVERIFY2(std::abs(seconds[1] - after) < 0.3, qPrintable(QStringLiteral("%1 s sent, %2 s on the clock").arg(seconds[1]).arg(after)));
        QVERIFY2(std::abs(duration - (held + seconds[1])) <= 1, qPrintable(QString::number(duration)));
    }

    // An input appears while the recording waits for its input: it restarts at once, not
    // at the next 3-second attempt.
    void inputReturnRestartsAtOnce() {
        acceptChunks();
        make();
        run(rec->start());
        step(5000);
        capture->failStarts = 1;
        mic()->inputLost();
        QTRY_VERIFY(rec->interrupted());
        step(3000);  // the timed attempt fails: no input
        QVERIFY(rec->interrupted());
        step(500);
        mic()->inputAppeared();
        QTRY_VERIFY(!rec->interrupted());
        QCOMPARE(capture->log.last(), QStringLiteral("start c2.m4a"));
    }

    void noAudioLostAtJoins() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response{200, {}, "{}", 0, true});  // keep the files
        make();
        run(rec->start());
        for (int t = 0; t < 95000; t += 37) {  // blocks that end mid-frame, as a sound card's do
            mic()->feed(37);
            clock->advance(37);
        }
        run(rec->pause());
        const auto chunks = rec->queue();
        QCOMPARE(chunks.size(), 4);
        const auto &fed = mic()->fed();
        const auto &written = mic()->fileSamples;
        QCOMPARE(written.size(), size_t(4));
        // Where in the fed signal chunk sample 0 lies, judged by 2048 samples from `from` on.
        auto origin = [&](const std::vector<qint16> &pcm, size_t from, qint64 guess) {
            qint64 best = 0;
            double bestR = -2;
            for (qint64 p = std::max<qint64>(0, guess - 2048); p <= guess + 2048; ++p) {
                double xy = 0, xx = 0, yy = 0;
                for (size_t i = 0; i < 2048; ++i) {
                    const double a = pcm[from + i], f = fed[size_t(p) + i];
                    xy += a * f, xx += a * a, yy += f * f;
                }
                const double r = xy / std::sqrt(xx * yy);
                if (r > bestR) bestR = r, best = p;
            }
            return std::make_pair(best - qint64(from), bestR);
        };
        qint64 expected = 0, total = 0;
        std::optional<qint64> delay;
        for (int k = 0; k < 4; ++k) {
            const auto p = audiotools::probe(chunks[k].file);
            QCOMPARE(p.codec, QStringLiteral("aac"));
            const auto pcm = audiotools::decode(chunks[k].file);
            QVERIFY2(qint64(pcm.size()) >= written[k] && qint64(pcm.size()) <= written[k] + 1024,
                     qPrintable(QStringLiteral("chunk %1: %2 decoded, %3 in").arg(k).arg(pcm.size()).arg(written[k])));
            const auto [at, r] = origin(pcm, 8192, expected + 8192);
            QVERIFY2(r > 0.95, qPrintable(QString::number(r)));
            if (!delay) delay = expected - at;
            QVERIFY2(expected - at == *delay,
                     qPrintable(QStringLiteral("chunk %1 is %2 samples off").arg(k).arg(expected - at - *delay)));
            expected += written[k];
            total += written[k];
        }
        QVERIFY2(*delay >= -1024 && *delay <= 1024, qPrintable(QString::number(*delay)));
        // What was fed and never reached a file: the preprocessor's delay and one open frame.
        QVERIFY2(qint64(fed.size()) - total >= 0 && qint64(fed.size()) - total < 2 * 441,
                 qPrintable(QStringLiteral("%1 fed, %2 written").arg(fed.size()).arg(total)));
    }
};

QTEST_MAIN(TstLiveRecorder)
#include "tst_liverecorder.moc"
