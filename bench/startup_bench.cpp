// startup_bench: the built client (dist/ostrelin) against a bare 480 x 892 Qt Quick window
// (bare_window), started in turns with fresh profiles and the same platform plugin. Each
// reports its first swapped frame on standard output (TOVIMBRA_REPORT_FIRST_FRAME=1); the time
// is taken here, from just before the start to the report, so both are measured the same way.
// Two seconds later each reports how many frames it drew since, and its peak resident memory
// is read from /proc. Prints both medians and the client/bare ratios.
//   startup_bench [--cold-gl-cache] [--client <ostrelin of another build>] [runs, default 10]
// Every run gets a fresh HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_DATA_HOME (Qt's own
// caches included). The graphics driver's shader cache (Mesa's MESA_SHADER_CACHE_DIR) is a
// cache of the machine, shared by every program of the user: it is one folder for all runs,
// filled by one untimed start of each program first. With --cold-gl-cache every run gets an
// empty one too, which with the software rasteriser (llvmpipe) adds its shader compilation.
// The platform is QT_QPA_PLATFORM (offscreen when unset); for xcb inside the test environment
// the display is TOVIMBRA_TEST_DISPLAY.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
struct Sample {
    double firstFrameMs = 0;  // measured here
    double reportedMs = 0;    // the program's own figure since its process started
    double peakMiB = 0;
    int frames = 0;
};

[[noreturn]] void fail(const QString &what) {
    std::fprintf(stderr, "startup_bench: %s\n", qPrintable(what));
    std::exit(1);
}

double peakMiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Reads lines until one starts with prefix; empty when the program ended or took too long.
QByteArray waitForLine(QProcess &p, const QByteArray &prefix, QElapsedTimer &clock, double *atMs) {
    while (clock.elapsed() < 60000) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix)) {
                if (atMs) *atMs = double(clock.nsecsElapsed()) / 1e6;
                return line;
            }
        }
        if (p.state() == QProcess::NotRunning) return {};
        p.waitForReadyRead(100);
    }
    return {};
}

Sample launch(const QString &program, const QStringList &args, const QProcessEnvironment &base, bool coldGl) {
    QTemporaryDir profile;
    if (!profile.isValid()) fail(QStringLiteral("no temporary folder"));
    QProcessEnvironment env = base;
    const QDir root(profile.path());
    for (const char *sub : {"home", "config", "cache", "data"}) root.mkpath(QLatin1String(sub));
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    if (coldGl) env.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), root.filePath(QStringLiteral("gl")));

    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    Sample s;
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForStarted(10000)) fail(program + QStringLiteral(" did not start"));
    const QByteArray first = waitForLine(p, "first-frame ", clock, &s.firstFrameMs);
    if (first.isEmpty()) fail(program + QStringLiteral(" drew no frame (exit code %1)").arg(p.exitCode()));
    s.reportedMs = first.mid(12).toDouble();
    const QByteArray settled = waitForLine(p, "settled frames=", clock, nullptr);
    if (settled.isEmpty()) fail(program + QStringLiteral(" ended before it settled"));
    s.frames = settled.mid(15).toInt();
    s.peakMiB = peakMiB(p.processId());
    p.kill();
    p.waitForFinished(10000);
    return s;
}

template <typename F>
double median(const std::vector<Sample> &v, F field) {
    std::vector<double> x;
    for (const Sample &s : v) x.push_back(field(s));
    std::sort(x.begin(), x.end());
    const size_t n = x.size();
    return n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2.0;
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool coldGl = args.removeAll(QStringLiteral("--cold-gl-cache")) > 0;
    QString client = QStringLiteral(CLIENT_EXE);
    if (const qsizetype at = args.indexOf(QStringLiteral("--client")); at >= 0 && at + 1 < args.size()) {
        client = args.at(at + 1);
        args.remove(at, 2);
    }
    const int runs = args.isEmpty() ? 10 : args.first().toInt();
    if (runs < 1) fail(QStringLiteral("runs must be a positive number"));

    const QString binDir = QCoreApplication::applicationDirPath();
    const QString bare = binDir + QStringLiteral("/bare_window");
    if (!QFile::exists(client)) fail(client + QStringLiteral(" is not built"));
    if (!QFile::exists(bare)) fail(bare + QStringLiteral(" is not built"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (platform == QLatin1String("xcb") && env.contains(QStringLiteral("TOVIMBRA_TEST_DISPLAY")))
        env.insert(QStringLiteral("DISPLAY"), env.value(QStringLiteral("TOVIMBRA_TEST_DISPLAY")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("TOVIMBRA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    // Nothing listens there: a fresh profile has no session, so start-up sends nothing anyway.
    env.insert(QStringLiteral("TOVIMBRA_API_BASE"), QStringLiteral("http://127.0.0.1:9"));

    QTemporaryDir glCache;
    if (!coldGl) {
        env.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"), glCache.path());
        launch(bare, {}, env, false);
        launch(client, {}, env, false);
    }
    std::printf("client %s\nplatform %s, %d runs each, in turns, %s driver shader cache\n", qPrintable(client),
                qPrintable(platform), runs, coldGl ? "an empty" : "a shared");
    std::vector<Sample> bares, clients;
    for (int i = 0; i < runs; ++i) {
        // Alternate which one goes first, so both see the same load on average.
        Sample b, c;
        if (i % 2 == 0) {
            b = launch(bare, {}, env, coldGl);
            c = launch(client, {}, env, coldGl);
        } else {
            c = launch(client, {}, env, coldGl);
            b = launch(bare, {}, env, coldGl);
        }
        bares.push_back(b);
        clients.push_back(c);
        std::printf("run %2d  bare %6.1f ms (own %6.1f) %5.1f MiB %3d frames | client %6.1f ms (own %6.1f) %5.1f MiB %3d frames\n",
                    i + 1, b.firstFrameMs, b.reportedMs, b.peakMiB, b.frames, c.firstFrameMs, c.reportedMs,
                    c.peakMiB, c.frames);
        std::fflush(stdout);
    }
    const auto ms = [](const Sample &s) { return s.firstFrameMs; };
    const auto mib = [](const Sample &s) { return s.peakMiB; };
    const auto frames = [](const Sample &s) { return double(s.frames); };
    const double bareMs = median(bares, ms), clientMs = median(clients, ms);
    const double bareMiB = median(bares, mib), clientMiB = median(clients, mib);
    std::printf("median first frame: bare %.1f ms, client %.1f ms, ratio %.2f (target at most 1.20)\n", bareMs,
                clientMs, clientMs / bareMs);
    std::printf("median peak memory: bare %.1f MiB, client %.1f MiB, ratio %.2f (target at most 1.20)\n", bareMiB,
                clientMiB, clientMiB / bareMiB);
    std::printf("median frames in the 2 s after the first: bare %.0f, client %.0f\n", median(bares, frames),
                median(clients, frames));
    return 0;
}
