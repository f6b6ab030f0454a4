// Chunks an earlier run left behind, delivered after sign-in against the stand-in over
// loopback: by the session's state (still recording, finished, deleted, refusing chunks), in
// order and once each, with the live queue's retry rule; only under the account that
// recorded them; the user told what was sent or where the audio is kept, once.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/toast.h"
#include "app/meetings/chunkmanifest.h"
#include "app/meetings/chunkrescue.h"
#include "app/meetings/liverecorder.h"
#include "platform/audiocapture.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
QByteArray plantChunk(const QString &folder, int idx) {
    QByteArray bytes(3000 + idx, Qt::Uninitialized);
    for (char &b : bytes) b = char(QRandomGenerator::global()->bounded(256));
    QFile f(folder + QStringLiteral("/c%1.m4a").arg(idx));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot plant a chunk");
    return bytes;
}

struct Sent {
    int idx = -1;
    long long start = -1;
    QByteArray data;
};
std::vector<Sent> chunksSent(const devserver::TestServer &srv) {
    std::vector<Sent> out;
    for (const auto &r : srv.requests("POST", "/api/sessions/s1/chunks")) {
        Sent s;
        for (const auto &p : r.parts()) {
            if (p.name == "idx") s.idx = std::stoi(p.data);
            if (p.name == "start") s.start = std::stoll(p.data);
            if (p.name == "chunk") s.data = QByteArray::fromStdString(p.data);
        }
        out.push_back(s);
    }
    return out;
}
}  // namespace

class TstChunkRescue : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    std::unique_ptr<ManualRecClock> clock;
    QTemporaryDir tmp;
    QString folder;
    QByteArray c0, c1;

    ChunkRescue &rescue() { return ChunkRescue::i(); }

    // c0 and c1 of session s1 as a run of `user` left them, noted as its recorder notes them.
    void plant(const QString &user) {
        folder = plat::privateSubdir(QStringLiteral("live_s1"));
        c0 = plantChunk(folder, 0);
        c1 = plantChunk(folder, 1);
        ChunkManifest m;
        m.session = QStringLiteral("s1");
        m.title = QStringLiteral("Noted title");
        m.add({0, 0, QStringLiteral("c0.m4a"), user});
        m.add({1, 30, QStringLiteral("c1.m4a"), user});
        m.next = 3;
        QVERIFY(m.write(folder));
    }
    // One pass, with time moving through its retry waits.
    void pass() {
        QSignalSpy ran(&rescue(), &ChunkRescue::ran);
        detached(rescue().run());
        for (int i = 0; i < 100 && ran.isEmpty(); ++i) {
            QTest::qWait(20);
            clock->advance(LiveRecorder::kRetryMs);
        }
        QCOMPARE(ran.size(), 1);
    }
    void sessionIs(const char *status) {
        lb.srv->on("GET", "/api/sessions/s1",
                   Response::json(200, QJsonDocument(QJsonObject{{"session", QJsonObject{{"id", "s1"},
                                                                                         {"title", "Board review"},
                                                                                         {"status", status}}},
                                                                  {"segments", QJsonArray{}}})
                                           .toJson()
                                           .toStdString()));
    }

private slots:
    void init() {
        qputenv("TMPDIR", tmp.path().toUtf8());
        lb.start();
        lb.signIn();
        clock = std::make_unique<ManualRecClock>();
        rescue().clock = clock.get();
        Toast::i().hide();
    }
    void cleanup() {
        while (!rescue().keptText().isEmpty()) rescue().dismissKept();
        rescue().clock = nullptr;
        clock.reset();
        lb.stop();
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
    }

    // What happens to the chunks, by what the session says and what its chunk route answers.
    void bySessionState_data() {
        QTest::addColumn<QString>("state");  // the session's status, or "404"
        QTest::addColumn<int>("chunkReply");
        QTest::addColumn<int>("attempts");   // chunk requests made
        QTest::addColumn<bool>("delivered");
        QTest::newRow("RECORDING") << "RECORDING" << 200 << 2 << true;
        QTest::newRow("RECORDING, one outage") << "RECORDING" << 503 << 3 << true;
        QTest::newRow("DONE") << "DONE" << 200 << 0 << false;
        QTest::newRow("deleted (404)") << "404" << 200 << 0 << false;
        QTest::newRow("not_recording") << "RECORDING" << 409 << 1 << false;
    }
    void bySessionState() {
        QFETCH(QString, state);
        QFETCH(int, chunkReply);
        QFETCH(int, attempts);
        QFETCH(bool, delivered);
        plant(QStringLiteral("u1"));
        if (state == QLatin1String("404"))
            lb.srv->on("GET", "/api/sessions/s1", Response::json(404, R"({"error":"not_found"})"));
        else
            sessionIs(state.toUtf8().constData());
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"));
        if (chunkReply == 503) lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(503, "{}"), 1);
        if (chunkReply == 409)
            lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(409, R"({"error":"not_recording"})"));
        pass();

        const auto wire = chunksSent(*lb.srv);
        QCOMPARE(int(wire.size()), attempts);
        if (delivered) {
            // In order, each once as it went through, with its index, start and bytes.
            const Sent &first = wire[wire.size() - 2], &second = wire.back();
            QCOMPARE(first.idx, 0);
            QCOMPARE(first.start, 0LL);
            QCOMPARE(first.data, c0);
            QCOMPARE(second.idx, 1);
            QCOMPARE(second.start, 30LL);
            QCOMPARE(second.data, c1);
            for (size_t i = 0; i + 2 < wire.size(); ++i) QCOMPARE(wire[i].idx, 0);  // the retried one
            QVERIFY(!QFileInfo::exists(folder + "/c0.m4a"));
            QVERIFY(!QFileInfo::exists(folder + "/c1.m4a"));
            QVERIFY(Toast::i().showing());
            QVERIFY2(Toast::i().text().contains(QStringLiteral("Board review")) && Toast::i().text().contains('2'),
                     qPrintable(Toast::i().text()));
            QVERIFY(rescue().keptText().isEmpty());
            const auto m = ChunkManifest::read(folder);
            QVERIFY(m && m->chunks.isEmpty());
            QCOMPARE(m->next, 3);  // a later "continue" still starts past them
        } else {
            QCOMPARE(QFileInfo(folder + "/c0.m4a").size(), c0.size());
            QCOMPARE(QFileInfo(folder + "/c1.m4a").size(), c1.size());
            QVERIFY2(rescue().keptText().contains(QDir::toNativeSeparators(folder)), qPrintable(rescue().keptText()));
            QVERIFY(rescue().keptText().contains(state == QLatin1String("404") ? QStringLiteral("Noted title")
                                                                                : QStringLiteral("Board review")));
            QCOMPARE(rescue().keptFolder(), folder);
            // Told once: the next sign-in says nothing more. A session that says it records
            // is offered the first chunk again; a finished or deleted one gets nothing.
            rescue().dismissKept();
            pass();
            QVERIFY(rescue().keptText().isEmpty());
            QCOMPARE(int(chunksSent(*lb.srv).size()), attempts + (state == QLatin1String("RECORDING") ? 1 : 0));
        }
    }

    // Another user's recording: nothing asked, sent or shown while this user is signed in;
    // it is still there for its owner.
    void otherUsersChunksUntouched() {
        plant(QStringLiteral("u2"));
        sessionIs("RECORDING");
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"));
        pass();
        QCOMPARE(lb.srv->count("GET", "/api/sessions/s1"), size_t(0));
        QCOMPARE(chunksSent(*lb.srv).size(), size_t(0));
        QVERIFY(rescue().keptText().isEmpty());
        QVERIFY(!Toast::i().showing());
        QCOMPARE(QFileInfo(folder + "/c0.m4a").size(), c0.size());
        const auto m = ChunkManifest::read(folder);
        QVERIFY(m);
        QCOMPARE(m->chunks.size(), 2);
    }

    // A token refused during the delivery: what was not sent stays noted for the next time.
    void signedOutMidway() {
        plant(QStringLiteral("u1"));
        sessionIs("RECORDING");
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(401, R"({"error":"unauthorized"})"));
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"), 1);
        pass();
        QCOMPARE(chunksSent(*lb.srv).size(), size_t(2));
        QVERIFY(!Api::i().signedIn());
        QVERIFY(!QFileInfo::exists(folder + "/c0.m4a"));
        QCOMPARE(QFileInfo(folder + "/c1.m4a").size(), c1.size());
        const auto m = ChunkManifest::read(folder);
        QVERIFY(m);
        QCOMPARE(m->chunks.size(), 1);
        QCOMPARE(m->chunks[0].idx, 1);
    }

    // Manifests that are not the recorder's are not followed: one larger than the bound, one
    // in a folder of another session's name, and entries naming files outside the folder.
    void strangeManifestsIgnored() {
        sessionIs("RECORDING");
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"));
        const QString big = plat::privateSubdir(QStringLiteral("live_s1"));
        plantChunk(big, 0);
        QFile f(big + "/chunks.json");
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray pad(ChunkManifest::kMaxBytes + 10, ' ');
        const QByteArray head = R"({"session":"s1","chunks":[{"idx":0,"start":0,"file":"c0.m4a","user":"u1"}]})";
        pad.replace(0, head.size(), head);
        f.write(pad);
        f.close();
        const QString other = plat::privateSubdir(QStringLiteral("live_s2"));
        plantChunk(other, 0);
        ChunkManifest m;
        m.session = QStringLiteral("s1");  // claims s1 from s2's folder
        m.add({0, 0, QStringLiteral("c0.m4a"), QStringLiteral("u1")});
        QVERIFY(m.write(other));
        QFile bad(plat::privateSubdir(QStringLiteral("live_s3")) + "/chunks.json");
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(R"({"session":"s3","chunks":[{"idx":0,"start":0,"file":"../live_s1/c0.m4a","user":"u1"}]})");
        bad.close();
        pass();
        QCOMPARE(lb.srv->count("POST", "/api/sessions/*"), size_t(0));
    }
};

QTEST_MAIN(TstChunkRescue)
#include "tst_chunkrescue.moc"
