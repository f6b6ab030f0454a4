// test-lock: audio
// The real capture facility on the virtual microphone of the test environment, which plays
// synthetic speech: a 65 s recording through the recording screen's state (three chunks in
// order, each AAC-LC 44.1 kHz mono at 64 kbit/s within 5 %, finish with the duration, no file
// left), a suspended source that shows the interruption and recovers, one that never holds
// the interface thread, and an input that goes away.
#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QMediaDevices>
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

namespace {
// A source of the test's own, the same speech as vmic: suspending or removing it leaves the
// microphone of the other tests alone.
class PrivateMic {
public:
    PrivateMic() : name(QStringLiteral("tstmic%1").arg(QCoreApplication::applicationPid())) {}
    ~PrivateMic() {
        suspend(false);
        unload();
    }
    bool load() {
        QProcess p;
        p.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                          QStringLiteral("master=vsink.monitor"), QStringLiteral("source_name=") + name,
                                          QStringLiteral("channels=1"),
                                          QStringLiteral("source_properties=device.description=Headset")});
        if (!p.waitForFinished(30000) || p.exitCode() != 0) return false;
        module = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return !module.isEmpty();
    }
    bool known() const {
        for (const QAudioDevice &d : QMediaDevices::audioInputs())
            if (d.id() == name.toUtf8()) return true;
        return false;
    }
    bool suspend(bool on) {
        if (module.isEmpty()) return false;
        return QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("suspend-source"), name,
                                                           on ? QStringLiteral("1") : QStringLiteral("0")}) == 0;
    }
    bool unload() {
        if (module.isEmpty()) return false;
        const bool ok = QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module}) == 0;
        module.clear();
        return ok;
    }
    const QString name;
    QString module;
};

// The largest time the interface thread did not get round to a 20 ms timer.
class GapMeter : public QObject {
public:
    GapMeter() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_largest = std::max(m_largest, m_since.restart());
        });
        m_timer.start(20);
        m_since.start();
    }
    // Also the wait still going on, whose tick has not come yet.
    qint64 largest() const { return std::max(m_largest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_largest = 0;
};

// The default input (vmic) muted while it lives: the stand-in the sound server falls back to
// once the microphone is gone delivers digital silence.
class MutedDefault {
public:
    MutedDefault() { ok = mute(true); }
    ~MutedDefault() { mute(false); }
    bool ok = false;

private:
    static bool mute(bool on) {
        return QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-source-mute"), QStringLiteral("vmic"),
                                                           on ? QStringLiteral("1") : QStringLiteral("0")}) == 0;
    }
};

int chunkRequests(devserver::TestServer &srv, const std::string &path) {
    int n = 0;
    for (const auto &r : srv.requests()) n += r.path == path ? 1 : 0;
    return n;
}
}  // namespace

class TstLiveRecorderMic : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    QTemporaryDir tmp;
    QProcess player;
    QString speech;

    // A recorder on the test's own source, two seconds into its recording.
    void recordFrom(PrivateMic &mic, const QString &session, std::unique_ptr<LiveRecorder> &rec) {
        QVERIFY(mic.load());
        QTRY_VERIFY(mic.known());
        plat::Platform::i().install<plat::AudioCapture>(std::make_shared<plat::QtAudioCapture>(mic.name.toUtf8()));
        lb.srv->on("POST", "/api/sessions/" + session.toStdString() + "/chunks", Response::json(200, R"({"ok":true})"));
        rec = std::make_unique<LiveRecorder>(session, 0, 0);
        bool started = false;
        auto startFn = [&]() -> QCoro::Task<> {
            co_await rec->start();
            started = true;
        };
        auto task = startFn();
        QTRY_VERIFY_WITH_TIMEOUT(started, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(rec->elapsed() > 2, 10000);
    }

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
        plat::Platform::i().install<plat::AudioCapture>(std::make_shared<plat::QtAudioCapture>());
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
        double total = 0, bits = 0;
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
            // The rate asked for, on speech, within 5 % for a whole file; the last one holds only
            // the final 5 s, too short for the rate control to even out the speech (seen from
            // 61.9 to 67.5 kbit/s), so it gets 10 %, and the recording as a whole 5 %.
            const qint64 slack = i < 2 ? 3200 : 6400;
            QVERIFY2(std::abs(p.bitRate - 64000) <= slack, qPrintable(QStringLiteral("file %1: %2 bit/s").arg(i).arg(p.bitRate)));
            if (i < 2) QVERIFY2(p.duration >= 29 && p.duration <= 31, qPrintable(QString::number(p.duration)));
            total += p.duration;
            bits += double(p.bitRate) * p.duration;
        }
        QVERIFY2(std::abs(bits / total - 64000) <= 3200, qPrintable(QStringLiteral("%1 bit/s in all").arg(bits / total)));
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

    // An input that stops delivering (suspended) while the recorder keeps trying to reopen it:
    // the interface thread never waits on the sound system, the time stands still, and stop
    // ends the recording at once.
    void suspendedInputNeverHoldsTheWindow() {
        PrivateMic mic;
        std::unique_ptr<LiveRecorder> recorder;
        recordFrom(mic, QStringLiteral("s3"), recorder);
        if (QTest::currentTestFailed()) return;
        LiveRecorder &rec = *recorder;
        GapMeter gaps;
        QVERIFY(mic.suspend(true));
        QTRY_VERIFY_WITH_TIMEOUT(rec.interrupted(), 10000);
        const double held = rec.elapsed();
        // Two restart attempts on the suspended input.
        QTest::qWait(int(LiveRecorder::kRestartMs) * 2 + 1500);
        QVERIFY(rec.interrupted());
        QCOMPARE(rec.elapsed(), held);
        bool stopped = false;
        auto stopFn = [&]() -> QCoro::Task<> {
            co_await rec.stop();
            stopped = true;
        };
        QElapsedTimer stopping;
        stopping.start();
        auto t = stopFn();
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 10000);
        QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
        QVERIFY2(gaps.largest() < 1000, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(gaps.largest())));
        // What was recorded before the input stopped went up.
        QCOMPARE(chunkRequests(*lb.srv, "/api/sessions/s3/chunks"), 1);
    }

    // The input being recorded goes away (unplugged: its module is unloaded) while another
    // one is there: the sound server moves the stream on, but the recorder calls it an
    // interruption, cuts the chunk, and restarts on the default input, saying so.
    void lostInputIsAnInterruption() {
        PrivateMic mic;
        std::unique_ptr<LiveRecorder> recorder;
        recordFrom(mic, QStringLiteral("s4"), recorder);
        if (QTest::currentTestFailed()) return;
        LiveRecorder &rec = *recorder;
        QCOMPARE(rec.inputSwitched(), QString());
        const QString defaultInput = QMediaDevices::defaultAudioInput().description();
        QVERIFY(mic.unload());
        QTRY_VERIFY_WITH_TIMEOUT(rec.interrupted(), 5000);
        const double cut = rec.elapsed();
        // The chunk ends where the input went, and goes up.
        QTRY_COMPARE_WITH_TIMEOUT(chunkRequests(*lb.srv, "/api/sessions/s4/chunks"), 1, 10000);
        const auto parts = lb.srv->last().parts();
        QCOMPARE(parts.size(), size_t(3));
        const QString file = tmp.filePath(QStringLiteral("lost.m4a"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(parts[2].data.data(), qint64(parts[2].data.size()));
        f.close();
        const double duration = audiotools::probe(file).duration;
        QVERIFY2(std::abs(duration - cut) < 1.5, qPrintable(QStringLiteral("%1 s in a chunk cut at %2 s").arg(duration).arg(cut)));
        // Recording goes on from the default input, and the screen is told which.
        QTRY_VERIFY_WITH_TIMEOUT(!rec.interrupted(), 15000);
        QCOMPARE(rec.inputSwitched(), defaultInput);
        QTRY_VERIFY_WITH_TIMEOUT(rec.elapsed() > cut + 1, 10000);
    }

    // The microphone goes away and only a silent stand-in is left to record; when it is
    // plugged back the recording takes it again at once, in the same file: the speech after
    // its return is in the recording within about a second.
    void returningInputIsTakenBack() {
        MutedDefault silent;
        QVERIFY(silent.ok);
        PrivateMic mic;
        std::unique_ptr<LiveRecorder> recorder;
        recordFrom(mic, QStringLiteral("s5"), recorder);
        if (QTest::currentTestFailed()) return;
        LiveRecorder &rec = *recorder;
        QVERIFY(mic.unload());
        QTRY_VERIFY_WITH_TIMEOUT(rec.interrupted(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!rec.interrupted() && !rec.inputSwitched().isEmpty(), 15000);
        QTest::qWait(1500);  // silence from the stand-in
        QVERIFY(mic.load());
        const double back = rec.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(rec.inputSwitched().isEmpty(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(rec.elapsed() > back + 4, 10000);
        bool stopped = false;
        auto stopFn = [&]() -> QCoro::Task<> {
            co_await rec.stop();
            stopped = true;
        };
        auto t = stopFn();
        QTRY_VERIFY_WITH_TIMEOUT(stopped, 20000);
        // The chunk after the restart: silence, then the speech from where the microphone came back.
        const auto req = lb.srv->requests();
        const auto *last = static_cast<const decltype(req)::value_type *>(nullptr);
        for (const auto &r : req)
            if (r.path == "/api/sessions/s5/chunks") last = &r;
        QVERIFY(last);
        long long start = -1;
        const QString file = tmp.filePath(QStringLiteral("back.m4a"));
        for (const auto &p : last->parts()) {
            if (p.name == "start") start = std::stoll(p.data);
            if (p.name != "chunk") continue;
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(p.data.data(), qint64(p.data.size()));
        }
        QVERIFY(start >= 0 && start < back);
        const auto pcm = audiotools::decode(file);
        const size_t from = size_t(std::max(0.0, back - double(start) - 0.2) * 44100);
        QVERIFY(pcm.size() > from);
        size_t onset = from;
        while (onset < pcm.size() && std::abs(int(pcm[onset])) < 1000) ++onset;
        QVERIFY2(onset < pcm.size(), "no speech after the microphone came back");
        const double lag = double(start) + double(onset) / 44100.0 - back;
        QVERIFY2(lag < 1.3, qPrintable(QStringLiteral("speech back %1 s after the microphone").arg(lag)));
    }
};

QTEST_MAIN(TstLiveRecorderMic)
#include "tst_liverecorder_mic.moc"
