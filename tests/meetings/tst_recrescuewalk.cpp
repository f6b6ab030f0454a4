// test-lock: display keyring audio
// test-serial
// The real client on the test display records a session still "RECORDING" from the virtual
// microphone ("Continue here"), and bad luck strikes: the client is killed (SIGKILL) while a
// refused upload keeps its chunks on disk, or the backend answers 401 to a chunk and the
// client signs out. The stand-in sees each chunk delivered afterwards, once, in order, with
// its index, start second and the bytes the recorder wrote, under the account that recorded
// it only; a later "Continue here" writes past every index already used.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "app/meetings/chunkmanifest.h"
#include "support/realclient.h"

using devserver::Response;
using testenv::RealClient;

namespace {
const std::string kSid = "s1";
const QString kTitle = QStringLiteral("Sync, part 1");

struct Chunk {
    int idx = -1;
    long long start = -1;
    QByteArray sha;  // of the audio part
};
QByteArray sha(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }
}  // namespace

class TstRecRescueWalk : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::FrontedDemo> demo;
    std::unique_ptr<RealClient> client;
    QTemporaryDir media, home;
    QString tmp;  // the client's temporary folder
    QString speech;
    QProcess player;

    QString tree() { return client ? client->tree() : QString(); }
    QString folder() const { return tmp + QStringLiteral("/tovimbra-%1/live_%2").arg(::getuid()).arg(QString::fromStdString(kSid)); }
    // The chunk requests from `from` on: with `status`, only those answered so.
    std::vector<Chunk> chunks(size_t from = 0) {
        std::vector<Chunk> out;
        const auto all = demo->srv->requests("POST", "/api/sessions/" + kSid + "/chunks");
        for (size_t i = from; i < all.size(); ++i) {
            Chunk c;
            for (const auto &p : all[i].parts()) {
                if (p.name == "idx") c.idx = std::stoi(p.data);
                if (p.name == "start") c.start = std::stoll(p.data);
                if (p.name == "chunk") c.sha = sha(QByteArray::fromStdString(p.data));
            }
            out.push_back(c);
        }
        return out;
    }
    size_t chunkCount() { return demo->srv->count("POST", "/api/sessions/" + kSid + "/chunks"); }
    void chunksAnswer(int status, const std::string &body) {
        demo->srv->on("POST", "/api/sessions/" + kSid + "/chunks", Response::json(status, body));
    }
    bool startClient() {
        client = std::make_unique<RealClient>();
        if (!client->a11y->isConnected()) return false;
        return client->start(demo->config.path(), QString::fromStdString(demo->srv->origin()),
                             {{"TMPDIR", tmp}, {"HOME", home.path()}});
    }
    // From the events tab to the session page of the live session, then "Continue here":
    // true once the recording runs.
    void continueRecording() {
        QVERIFY2(client->pressTab(tx("nav_events"), 30000), qPrintable(tree()));
        auto event = client->waitForPrefix("list item", "Weekly product sync", 20000);
        QVERIFY2(event, qPrintable(tree()));
        QVERIFY2(client->clickUntil(*event, [&] { return client->a11y->find(client->app, "push button", tx("back")).has_value(); }),
                 qPrintable(tree()));
        // The event page leads to the session page of its live session.
        auto toSession = client->waitFor("push button", tx("meeting_back_to_recording"), 20000);
        QVERIFY2(toSession, qPrintable(tree()));
        if (auto full = toSession)
            QVERIFY2(client->clickUntil(*full, [&] {
                return client->a11y->find(client->app, "push button", tx("rec_continue_here")).has_value();
            }), qPrintable(tree()));
        auto cont = client->waitFor("push button", tx("rec_continue_here"), 20000);
        QVERIFY2(cont, qPrintable(tree()));
        QVERIFY2(client->clickUntil(*cont, [&] { return QFile::exists(folder() + QStringLiteral("/chunks.json")); }, 30000),
                 qPrintable(tree()));
    }

private slots:
    void initTestCase() {
        if (const QString why = RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        if (QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0)
            QSKIP("no PulseAudio: run under scripts/with-test-env.sh");
        QVERIFY(media.isValid() && home.isValid());
        const QString raw = media.filePath(QStringLiteral("raw.wav"));
        speech = media.filePath(QStringLiteral("speech.wav"));
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"),
                                   {QStringLiteral("-w"), raw,
                                    QStringLiteral("Good morning. The budget is agreed and the launch moves to May.")}),
                 0);
        QCOMPARE(QProcess::execute(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                                                           QStringLiteral("1"), speech, QStringLiteral("repeat"),
                                                           QStringLiteral("40"), QStringLiteral("trim"), QStringLiteral("0"),
                                                           QStringLiteral("150")}),
                 0);
    }
    void init() {
        demo = std::make_unique<testenv::FrontedDemo>();
        QVERIFY(demo->start());
        tmp = media.filePath(QStringLiteral("t-") + QString::fromLatin1(QTest::currentTestFunction()) +
                             QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(tmp));
        // The demo user's weekly meeting is still being recorded live, with no transcript yet.
        bool found = false;
        for (auto &s : demo->backend->db["sessions"])
            if (s.value("id", "") == kSid) {
                s["status"] = "RECORDING";
                s["progress"] = 0;
                s["durationSec"] = 0;
                found = true;
            }
        QVERIFY(found);
        // Another account of the same organisation.
        demo->backend->db["users"].push_back({{"id", "u2"}, {"name", "Olan Other"}, {"email", "other@tovimbra.test"},
                                              {"password", "other-pass-2026"}, {"role", "OWNER"},
                                              {"org", {{"id", "o2"}, {"name", "Other Co."}}}, {"hasPassword", true}});
        player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("vsink"), speech});
        QVERIFY(player.waitForStarted());
    }
    void cleanup() {
        player.kill();
        player.waitForFinished();
        client.reset();
        demo.reset();
    }

    // Killed 40 s in while the backend refused uploads: the next start delivers c0 and c1 as
    // they were written, and "Continue here" then starts at c2.
    void killedThenDelivered() {
        chunksAnswer(503, "{}");
        QVERIFY(startClient());
        continueRecording();
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(folder() + "/c1.m4a") && chunkCount() > 0; }, 60000),
                 qPrintable(tree()));
        QTest::qWait(8000);  // c1 holds some seconds of speech
        ::kill(pid_t(client->process.processId()), SIGKILL);
        QVERIFY(client->process.waitForFinished(10000));
        client.reset();
        QFile c0(folder() + "/c0.m4a"), c1(folder() + "/c1.m4a");
        QVERIFY(c0.open(QIODevice::ReadOnly) && c1.open(QIODevice::ReadOnly));
        const QByteArray sha0 = sha(c0.readAll()), sha1 = sha(c1.readAll());
        QVERIFY(c1.size() > 1000);
        c0.close();
        c1.close();
        // What the killed run noted for each chunk's upload: the start seconds sent later.
        const auto noted = ChunkManifest::read(folder());
        QVERIFY(noted && noted->find(0) && noted->find(1));
        const qint64 start1 = noted->find(1)->start;
        QVERIFY2(start1 >= 29 && start1 <= 40, qPrintable(QString::number(start1)));

        chunksAnswer(200, R"({"ok":true})");
        const size_t before = chunkCount();
        QVERIFY(startClient());
        QVERIFY2(QTest::qWaitFor([&] { return chunkCount() >= before + 2; }, 30000), qPrintable(tree()));
        QVERIFY2(client->waitForPrefix("", QStringLiteral("“") + kTitle, 10000), qPrintable(tree()));
        auto after = chunks(before);
        QCOMPARE(int(after.size()), 2);
        QCOMPARE(after[0].idx, 0);
        QCOMPARE(after[0].start, 0LL);
        QCOMPARE(after[0].sha, sha0);
        QCOMPARE(after[1].idx, 1);
        QCOMPARE(after[1].start, start1);
        QCOMPARE(after[1].sha, sha1);
        QVERIFY(!QFile::exists(folder() + "/c0.m4a") && !QFile::exists(folder() + "/c1.m4a"));

        // Continued: the session's transcript is empty, the folder empty of chunks, and still
        // the new run writes c2.
        continueRecording();
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(folder() + "/c2.m4a"); }, 20000), qPrintable(tree()));
        QVERIFY(!QFile::exists(folder() + "/c0.m4a"));
        auto stop = client->waitFor("push button", tx("stop_and_summarize"), 20000);
        QVERIFY2(stop, qPrintable(tree()));
        QTest::qWait(3000);
        // Pressed as a screen reader presses it: the compact bar moves while the window shrinks.
        QVERIFY2(client->pressTab(tx("stop_and_summarize")), qPrintable(tree()));
        QVERIFY2(QTest::qWaitFor([&] { return demo->srv->count("POST", "/api/sessions/" + kSid + "/finish") == 1; }, 60000),
                 qPrintable(tree()));
        after = chunks(before);
        QCOMPARE(int(after.size()), 3);
        QCOMPARE(after[2].idx, 2);
    }

    // A 401 to a chunk signs the user out: the sign-in screen says the recording was cut off
    // and kept. The same user signing in gets it delivered; another user gets nothing sent
    // and sees nothing of it.
    void cutOffBySignOut_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("same user") << QString::fromLatin1(devserver::kDemoEmail) << QString::fromLatin1(devserver::kDemoPassword) << true;
        QTest::newRow("another user") << QStringLiteral("other@tovimbra.test") << QStringLiteral("other-pass-2026") << false;
    }
    void cutOffBySignOut() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, delivered);
        chunksAnswer(401, R"({"error":"unauthorized"})");
        QVERIFY(startClient());
        continueRecording();
        QVERIFY2(client->waitForPrefix("", tx("rec_cut_off"), 60000), qPrintable(tree()));
        QVERIFY(client->waitFor("text", tx("email"), 10000));
        const auto refused = chunks();
        QCOMPARE(int(refused.size()), 1);
        QCOMPARE(refused[0].idx, 0);
        QVERIFY(QFile::exists(folder() + "/c0.m4a"));
        const auto noted = ChunkManifest::read(folder());
        QVERIFY(noted && noted->find(1));
        const qint64 start1 = noted->find(1)->start;

        chunksAnswer(200, R"({"ok":true})");
        const size_t before = chunkCount();
        const size_t asked = demo->srv->count("GET", "/api/sessions/" + kSid);
        QVERIFY(client->activate());
        QVERIFY(client->signInByTyping(tx("email"), email, password));
        QVERIFY2(client->waitFor("page tab", tx("nav_events"), 30000), qPrintable(tree()));
        if (delivered) {
            QVERIFY2(QTest::qWaitFor([&] { return chunkCount() >= before + 2; }, 30000), qPrintable(tree()));
            const auto after = chunks(before);
            QCOMPARE(int(after.size()), 2);
            QCOMPARE(after[0].idx, 0);
            QCOMPARE(after[0].start, 0LL);
            QCOMPARE(after[0].sha, refused[0].sha);  // the bytes the recorder first sent
            QCOMPARE(after[1].idx, 1);
            QCOMPARE(after[1].start, start1);
            QVERIFY(!QFile::exists(folder() + "/c0.m4a"));
            // The session still records: its page offers to continue.
            QCOMPARE(demo->srv->count("POST", "/api/sessions/" + kSid + "/finish"), size_t(0));
        } else {
            QTest::qWait(8000);
            QCOMPARE(chunkCount(), before);
            QCOMPARE(demo->srv->count("GET", "/api/sessions/" + kSid), asked);
            for (const atspi::Node &n : client->a11y->walk(client->app)) QVERIFY2(!n.name.contains(kTitle), qPrintable(n.name));
            QVERIFY(QFile::exists(folder() + "/c0.m4a"));
            QVERIFY(QFile::exists(folder() + "/c1.m4a"));
        }
    }
};

QTEST_MAIN(TstRecRescueWalk)
#include "tst_recrescuewalk.moc"
