// test-lock: audio
// The real capture facility on the virtual microphone of the test environment, which plays
// synthetic speech: a 65 s recording through the recording screen's state (three chunks in
// order, each AAC-LC 44.1 kHz mono at about 64 kbit/s, finish with the duration, no file
// left), and a suspended source that shows the interruption and recovers.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/api.h"
#include "app/meetings/recordingstate.h"
#include "support/audiotools.h"
#include "support/testenv.h"

using devserver::Response;

class TstLiveRecorderMic : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    QTemporaryDir tmp;
    QProcess player;
    QString speech;

    static bool run(const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private slots:
    void initTestCase() {
        if (QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0)
            QSKIP("no PulseAudio: run under scripts/with-test-env.sh");
        // About 80 s of speech at 44.1 kHz mono, looped from a few sentences.
        const QString raw = tmp.filePath(QStringLiteral("raw.wav"));
        speech = tmp.filePath(QStringLiteral("speech.wav"));
        QVERIFY(run(QStringLiteral("espeak-ng"),
                    {QStringLiteral("-w"), raw,
                     QStringLiteral("Good morning everyone. Let us go through the plan for the quarter. "
                                    "The budget is agreed, the launch moves to May, and the team will "
                                    "share the notes by Friday. Any questions before we move on?")}));
        QVERIFY(run(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                                            QStringLiteral("1"), speech, QStringLiteral("repeat"), QStringLiteral("12"),
                                            QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("80")}));
        qputenv("TMPDIR", tmp.path().toUtf8());
        plat::Platform::i().install<plat::AudioCapture>(std::make_shared<plat::QtAudioCapture>());
    }
    void init() {
        lb.start();
        lb.signIn();
        player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("vsink"), speech});
        QVERIFY(player.waitForStarted());
    }
    void cleanup() {
        player.kill();
        player.waitForFinished();
        QProcess::execute(QStringLiteral("pactl"),
                          {QStringLiteral("suspend-source"), QStringLiteral("vmic"), QStringLiteral("0")});
        lb.stop();
    }

    void sixtyFiveSeconds() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"));
        lb.srv->on("POST", "/api/sessions/s1/finish", Response::json(200, R"({"ok":true})"));
        RecordingState st;
        st.desktop = false;
        st.setSession({{QStringLiteral("id"), QStringLiteral("s1")}, {QStringLiteral("title"), QStringLiteral("Plan")}});
        QSignalSpy finished(&st, &RecordingState::finished);
        st.begin();
        QTRY_VERIFY(!st.starting());
        QCOMPARE(st.errorText(), QString());
        const QString folder = st.recorder()->folder();
        QTest::qWait(65000);  // the one real-time recording the suite has
        st.stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);

        std::vector<devserver::Recorded> chunks;
        int finishDuration = -1;
        for (const auto &r : lb.srv->requests()) {
            if (r.path == "/api/sessions/s1/chunks") chunks.push_back(r);
            if (r.path == "/api/sessions/s1/finish") {
                const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object();
                finishDuration = body.value(QStringLiteral("durationSec")).toInt(-1);
            }
        }
        QCOMPARE(chunks.size(), size_t(3));
        QVERIFY2(std::abs(finishDuration - 65) <= 1, qPrintable(QString::number(finishDuration)));
        double total = 0;
        for (size_t i = 0; i < chunks.size(); ++i) {
            const auto parts = chunks[i].parts();
            QCOMPARE(parts.size(), size_t(3));
            QCOMPARE(parts[0].name, std::string("idx"));
            QCOMPARE(parts[1].name, std::string("start"));
            QCOMPARE(parts[2].name, std::string("chunk"));
            QCOMPARE(std::stoi(parts[0].data), int(i));
            QVERIFY2(std::abs(std::stoi(parts[1].data) - int(i) * 30) <= 1, parts[1].data.c_str());
            const QString file = tmp.filePath(QStringLiteral("got%1.m4a").arg(i));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(parts[2].data.data(), qint64(parts[2].data.size()));
            f.close();
            const auto p = audiotools::probe(file);
            QCOMPARE(p.codec, QStringLiteral("aac"));
            QCOMPARE(p.profile, QStringLiteral("LC"));
            QCOMPARE(p.sampleRate, 44100);
            QCOMPARE(p.channels, 1);
            QVERIFY2(p.bitRate > 48000 && p.bitRate < 80000, qPrintable(QString::number(p.bitRate)));
            if (i < 2) QVERIFY2(p.duration >= 29 && p.duration <= 31, qPrintable(QString::number(p.duration)));
            total += p.duration;
        }
        QVERIFY2(std::abs(total - finishDuration) <= 1.0, qPrintable(QStringLiteral("%1 vs %2").arg(total).arg(finishDuration)));
        QVERIFY(!QDir(folder).exists() || QDir(folder).isEmpty());
    }

    void suspendedSourceRecovers() {
        lb.srv->on("POST", "/api/sessions/s2/chunks", Response::json(200, R"({"ok":true})"));
        LiveRecorder rec(QStringLiteral("s2"), 0, 0);
        bool started = false;
        auto startFn = [&]() -> QCoro::Task<> {
            co_await rec.start();
            started = true;
        };
        auto s = startFn();
        QTRY_VERIFY(started);
        QTest::qWait(3000);
        QCOMPARE(QProcess::execute(QStringLiteral("pactl"),
                                   {QStringLiteral("suspend-source"), QStringLiteral("vmic"), QStringLiteral("1")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(rec.interrupted(), 10000);
        const double held = rec.elapsed();
        QProcess::execute(QStringLiteral("pactl"),
                          {QStringLiteral("suspend-source"), QStringLiteral("vmic"), QStringLiteral("0")});
        QTRY_VERIFY_WITH_TIMEOUT(!rec.interrupted(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(rec.elapsed() > held + 1, 5000);
        // The part recorded before the stop was queued and sent.
        QTRY_VERIFY_WITH_TIMEOUT(rec.uploaded() >= 1, 10000);
    }
};

QTEST_MAIN(TstLiveRecorderMic)
#include "tst_liverecorder_mic.moc"
