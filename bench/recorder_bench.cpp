// recorder_bench: the capture facility (QAudioSource -> speexdsp -> FFmpeg aac -> .m4a) against
// the ffmpeg program recording the same PulseAudio source to the same format, in turns; prints
// each one's CPU time (user + sys) per second of audio written and the ratio.
//   recorder_bench [--seconds N] [--rounds R] [--source NAME]
// Without --source the bench starts a private PulseAudio daemon with the test environment's
// virtual microphone ("vmic", the monitor of the null sink "vsink") and plays the same synthetic
// speech into it for each turn. A given source must be the default input, since the facility
// records the default input as the app does; nothing is played into it.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <spawn.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "app/meetings/liverecorder.h"
#include "platform/audiocapture.h"
#include "support/audiotools.h"
#include "support/testenv.h"

extern char **environ;

namespace {
constexpr int kChunkMs = 30000;  // the recorder's file rotation
constexpr int kLevelMs = 150;    // the recorder's level readings

// Ends the run through main, so the daemon, the player and the temporary folders go.
[[noreturn]] void fail(const QString &what) { throw std::runtime_error(what.toStdString()); }

bool runTool(const QString &program, const QStringList &args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

struct Cpu {
    double user = 0, sys = 0;
    double total() const { return user + sys; }
    Cpu operator-(const Cpu &o) const { return {user - o.user, sys - o.sys}; }
    Cpu &operator+=(const Cpu &o) {
        user += o.user;
        sys += o.sys;
        return *this;
    }
};
Cpu cpuOf(const rusage &r) { return {seconds(r.ru_utime), seconds(r.ru_stime)}; }
Cpu selfCpu() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpuOf(r);
}

void waitMs(int ms) {
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The private PulseAudio daemon of a bench run: the same daemon, sink and remapped source as
// scripts/with-test-env.sh makes for the tests, in a runtime folder of its own.
class VirtualMic {
public:
    bool start() {
        if (!m_runtime.isValid()) return false;
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qunsetenv("PULSE_SERVER");
        // A child rather than a daemon, so it ends with the bench however the bench ends.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                        QStringLiteral("--load=module-native-protocol-unix"),
                        QStringLiteral("--load=module-null-sink sink_name=vsink")});
        if (!m_daemon.waitForStarted()) return false;
        bool up = false;
        for (int i = 0; i < 50 && !up && m_daemon.state() == QProcess::Running; ++i) {
            up = runTool(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (!up) waitMs(100);
        }
        return up &&
               runTool(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                                 QStringLiteral("master=vsink.monitor"), QStringLiteral("source_name=vmic"),
                                                 QStringLiteral("channels=1")}) &&
               runTool(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("vmic")});
    }
    ~VirtualMic() {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) m_daemon.kill();
        m_daemon.waitForFinished();
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_daemon;
};

// Speech played into the virtual sink for one turn, from its beginning.
class Speech {
public:
    Speech(const QString &wav) : m_wav(wav) {}
    void play() {
        if (m_wav.isEmpty()) return;
        m_player.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("vsink"), m_wav});
        if (!m_player.waitForStarted()) fail(QStringLiteral("paplay does not start"));
        waitMs(500);  // the stream is connected before the recording starts
    }
    void stop() {
        if (m_player.state() == QProcess::NotRunning) return;
        m_player.kill();
        m_player.waitForFinished();
    }

private:
    QString m_wav;
    QProcess m_player;
};

struct Turn {
    Cpu cpu;
    double audio = 0;  // seconds, as ffprobe reads the files back
    double bytes = 0;
    int files = 0;
    void add(const QString &file, const char *who) {
        const auto p = audiotools::probe(file);
        if (!p.ok || p.codec != QLatin1String("aac") || p.profile != QLatin1String("LC") || p.sampleRate != 44100 ||
            p.channels != 1)
            fail(QStringLiteral("%1 wrote %2, which is not AAC-LC 44.1 kHz mono").arg(QLatin1String(who), file));
        audio += p.duration;
        bytes += double(QFileInfo(file).size());
        ++files;
    }
    Turn &operator+=(const Turn &o) {
        cpu += o.cpu;
        audio += o.audio;
        bytes += o.bytes;
        files += o.files;
        return *this;
    }
};

// The facility as the live recorder drives it: a file started, a new one every 30 s (stop and
// start in the same turn of the event loop), a level reading every 150 ms, the last file
// finished at the end. The CPU of this whole process is counted from before the microphone
// opens until it is closed again.
Turn recordWithFacility(const QString &dir, int secs) {
    const plat::AudioSettings settings = LiveRecorder::settings();
    plat::QtAudioCapture capture;
    std::unique_ptr<plat::AudioRecorder> rec = capture.create();
    QStringList files;
    auto path = [&] {
        files << dir + QStringLiteral("/c%1.m4a").arg(files.size());
        return files.last();
    };

    const Cpu before = selfCpu();
    testenv::run(rec->start(path(), settings));
    if (!rec->isRecording()) fail(QStringLiteral("the capture facility did not start"));
    QElapsedTimer wall;
    wall.start();
    QTimer levels;
    QObject::connect(&levels, &QTimer::timeout, [&] { (void)rec->amplitudeDb(); });
    levels.start(kLevelMs);
    const qint64 endMs = qint64(secs) * 1000;
    for (qint64 next = kChunkMs; next < endMs; next += kChunkMs) {
        waitMs(int(next - wall.elapsed()));
        auto rotate = [&]() -> QCoro::Task<> {
            co_await rec->stop();
            co_await rec->start(path(), settings);
        };
        testenv::run(rotate());
        if (!rec->isRecording()) fail(QStringLiteral("the input stopped during the recording"));
    }
    waitMs(int(endMs - wall.elapsed()));
    levels.stop();
    testenv::run(rec->stop());
    rec.reset();
    waitMs(50);  // the source closes once the turn is over
    Turn t;
    t.cpu = selfCpu() - before;
    for (const QString &f : files) t.add(f, "the facility");
    return t;
}

// ffmpeg's encoder does not hold the rate it is given either (its default search writes a few
// per cent more on speech, more with some voices): its nominal rate is tuned on the same
// speech, offline, until it writes what the facility wrote, so the two are compared at equal
// bit rates.
int nominalFor(const QString &sample, const QString &dir, double wantBps) {
    int nominal = int(std::lround(wantBps));
    const QString out = dir + QStringLiteral("/calibrate.m4a");
    for (int i = 0; i < 3; ++i) {
        if (!runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"), sample,
                                                QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                                                QStringLiteral("44100"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                                QStringLiteral("-b:a"), QString::number(nominal), out}))
            fail(QStringLiteral("ffmpeg cannot encode %1").arg(sample));
        const double got = double(QFileInfo(out).size()) * 8 / audiotools::probe(out).duration;
        if (std::abs(got / wantBps - 1) < 0.01) break;
        nominal = int(std::lround(nominal * wantBps / got));
    }
    QFile::remove(out);
    return nominal;
}

// The ffmpeg program from the same source, as a child whose own resource use is read back.
Turn recordWithFfmpeg(const QString &dir, const QString &source, int secs, int nominal) {
    const QString out = dir + QStringLiteral("/ffmpeg.m4a");
    const QStringList args = {QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                              QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                              QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), source,
                              QStringLiteral("-t"), QString::number(secs), QStringLiteral("-ac"), QStringLiteral("1"),
                              QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                              QStringLiteral("-b:a"), QString::number(nominal), out};
    std::vector<QByteArray> bytes;
    for (const QString &a : args) bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) fail(QStringLiteral("ffmpeg does not start"));
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) fail(QStringLiteral("lost the ffmpeg process"));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(QStringLiteral("ffmpeg failed"));
    Turn t;
    t.cpu = cpuOf(usage);
    t.add(out, "ffmpeg");
    return t;
}

void print(const char *who, const Turn &t) {
    std::printf("  %-9s %7.2f s of audio in %d file(s) at %.1f kbit/s, CPU %.3f s (user %.3f, sys %.3f): "
                "%.2f ms per second, %.2f %% of one core\n",
                who, t.audio, t.files, t.bytes * 8 / t.audio / 1000, t.cpu.total(), t.cpu.user, t.cpu.sys,
                1000.0 * t.cpu.total() / t.audio, 100.0 * t.cpu.total() / t.audio);
    std::fflush(stdout);
}
}  // namespace

int bench(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int secs = 60, rounds = 1;
    QString source;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (a == "--seconds" && hasValue) secs = QByteArray(argv[++i]).toInt();
        else if (a == "--rounds" && hasValue) rounds = QByteArray(argv[++i]).toInt();
        else if (a == "--source" && hasValue) source = QString::fromLocal8Bit(argv[++i]);
        else fail(QStringLiteral("usage: recorder_bench [--seconds N] [--rounds R] [--source NAME]"));
    }
    if (secs < 5 || rounds < 1) fail(QStringLiteral("--seconds takes at least 5, --rounds at least 1"));
    for (const char *tool : {"ffmpeg", "ffprobe"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            fail(QStringLiteral("%1 is not installed").arg(QLatin1String(tool)));

    // The daemon comes before anything asks for audio devices: Qt reads them once.
    std::unique_ptr<VirtualMic> mic;
    if (source.isEmpty()) {
        for (const char *tool : {"pulseaudio", "pactl", "paplay", "espeak-ng", "sox"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                fail(QStringLiteral("%1 is not installed (or give --source)").arg(QLatin1String(tool)));
        mic = std::make_unique<VirtualMic>();
        if (!mic->start()) fail(QStringLiteral("the virtual microphone did not start"));
        source = QStringLiteral("vmic");
    }
    QTemporaryDir work;
    if (!work.isValid()) fail(QStringLiteral("no temporary folder"));

    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull() || QString::fromUtf8(input.id()) != source)
        fail(QStringLiteral("%1 is not the default input (pactl set-default-source %1)").arg(source));

    QString wav;
    if (mic) {
        // The test environment's speech, long enough for a turn.
        const QString raw = work.filePath(QStringLiteral("raw.wav"));
        wav = work.filePath(QStringLiteral("speech.wav"));
        if (!runTool(QStringLiteral("espeak-ng"),
                     {QStringLiteral("-w"), raw,
                      QStringLiteral("Good morning everyone. Let us go through the plan for the quarter. "
                                     "The budget is agreed, the launch moves to May, and the team will "
                                     "share the notes by Friday. Any questions before we move on?")}) ||
            !runTool(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                                             QStringLiteral("1"), wav, QStringLiteral("repeat"),
                                             QString::number(secs / 5 + 2), QStringLiteral("trim"), QStringLiteral("0"),
                                             QString::number(secs + 10)}))
            fail(QStringLiteral("cannot make the speech"));
    }
    Speech speech(wav);

    std::printf("recorder_bench: %d s from %s, %d round(s), the facility and ffmpeg in turns\n", secs,
                qPrintable(source), rounds);
    Turn facility, ffmpeg;
    for (int r = 0; r < rounds; ++r) {
        const QString dir = work.filePath(QStringLiteral("round%1").arg(r));
        QDir().mkpath(dir);
        std::printf("round %d\n", r + 1);

        speech.play();
        const Turn a = recordWithFacility(dir, secs);
        speech.stop();
        print("facility", a);

        const int nominal = nominalFor(wav.isEmpty() ? dir + QStringLiteral("/c0.m4a") : wav, dir, a.bytes * 8 / a.audio);
        speech.play();
        const Turn b = recordWithFfmpeg(dir, source, secs, nominal);
        speech.stop();
        print("ffmpeg", b);
        std::printf("  (ffmpeg asked for %.1f kbit/s to write what the facility wrote)\n", nominal / 1000.0);

        facility += a;
        ffmpeg += b;
    }
    const double perA = facility.cpu.total() / facility.audio, perB = ffmpeg.cpu.total() / ffmpeg.audio;
    std::printf("all rounds\n");
    print("facility", facility);
    print("ffmpeg", ffmpeg);
    const double rateA = facility.bytes * 8 / facility.audio, rateB = ffmpeg.bytes * 8 / ffmpeg.audio;
    std::printf("bit rate: facility %.1f kbit/s (asked 64.0, %+.1f %%), ffmpeg %.1f kbit/s; facility / ffmpeg %.3f\n",
                rateA / 1000, 100.0 * (rateA / 64000 - 1), rateB / 1000, rateA / rateB);
    std::printf("CPU per second of audio, facility / ffmpeg: %.2f (target at most 1.2)\n", perA / perB);
    std::printf("facility: %.2f %% of one core (target under 3 %%)\n", 100.0 * perA);
    return 0;
}

int main(int argc, char **argv) {
    try {
        return bench(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "recorder_bench: %s\n", e.what());
        return 1;
    }
}
