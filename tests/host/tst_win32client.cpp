// The Windows program from build/win32/dist, run under Wine as a Windows user would run it: on
// a display of its own (big enough for the whole window), in a fresh Wine prefix, against the
// demo stand-in on loopback. winprobe.exe looks at and drives the window from inside the same
// Wine session. TOVIMBRA_SHOTS=<folder> keeps the screenshots.
// test-lock: wine
#include <QDir>
#include <array>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "backend.h"
#include "http.h"
#include "support/testenv.h"

namespace {
struct Wire {
    QMutex lock;
    std::vector<devserver::Request> seen;
};

// The window's state as winprobe prints it.
struct WindowState {
    QRect rect, work;
    QSize client;
    bool topmost = false, maximizable = true;
    int afterMs = -1;
};

std::optional<WindowState> parseState(const QString &line) {
    static const QRegularExpression re(
        R"((?:after=(\d+) )?rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+) client=(\d+),(\d+) topmost=(\d) maximizable=(\d) work=(-?\d+),(-?\d+),(-?\d+),(-?\d+))");
    const auto m = re.match(line);
    if (!m.hasMatch()) return std::nullopt;
    auto n = [&](int i) { return m.captured(i).toInt(); };
    WindowState s;
    s.afterMs = m.captured(1).isEmpty() ? -1 : n(1);
    s.rect = QRect(QPoint(n(2), n(3)), QPoint(n(4) - 1, n(5) - 1));
    s.client = QSize(n(6), n(7));
    s.topmost = n(8) == 1;
    s.maximizable = n(9) == 1;
    s.work = QRect(QPoint(n(10), n(11)), QPoint(n(12) - 1, n(13) - 1));
    return s;
}

// The window's client area (480 x 892) in a picture of the whole window: the frame and title
// bar, which Wine draws itself, say nothing of what the client drew.
QImage clientArea(const QImage &window) {
    const int side = std::max(0, (window.width() - 480) / 2);
    return window.copy(side, std::max(0, window.height() - 892 - side), 480, 892);
}

// Colours of an image, counted coarsely: a blank or single-colour window has one or two.
int colours(const QImage &image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y) & 0xF0F0F0);
    return int(seen.size());
}

// Pixels far from the window's background (its commonest grey): text, icons, buttons.
int inkPixels(const QImage &image) {
    std::array<int, 256> greys{};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++greys[qGray(image.pixel(x, y))];
    const int background = int(std::max_element(greys.begin(), greys.end()) - greys.begin());
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += std::abs(qGray(image.pixel(x, y)) - background) > 96;
    return ink;
}
}  // namespace

class TstWin32Client : public QObject {
    Q_OBJECT
    QString dist, probe, wine, root;
    QTemporaryDir work;
    QProcess xvfb;
    QString display;
    Wire wire;
    std::unique_ptr<devserver::Backend> backend;
    std::unique_ptr<devserver::HttpServer> http;

    QProcessEnvironment wineEnv(const QString &lang = QStringLiteral("en_US.UTF-8")) const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("TOVIMBRA_TEST_DISPLAY", display);
        e.insert("TOVIMBRA_TEST_WORK", work.path());
        e.insert("TOVIMBRA_WINE_DESKTOP", "1600x1100");
        e.insert("TOVIMBRA_WINE_KEEP", "1");
        e.insert("LANG", lang);
        e.insert("LC_ALL", lang);
        e.insert("TOVIMBRA_API_BASE", QString::fromStdString(http->origin()));
        // The backend that draws under Wine: Direct3D and OpenGL leave the view, a child of the
        // host's window, blank there (Wine passes QT_* on only as WINEQT_*). The threaded loop
        // hangs at exit under Wine. A real Windows machine chooses by itself.
        e.insert("WINEQT_QUICK_BACKEND", "software");
        e.insert("QSG_RENDER_LOOP", "basic");
        return e;
    }
    // winprobe's answer, or an empty string with its complaint printed.
    QString runProbe(const QStringList &args, int ms = 30000) {
        QProcess p;
        p.setProcessEnvironment(wineEnv());
        p.start(wine, QStringList{probe} + args);
        if (!p.waitForFinished(ms + 30000)) {
            p.kill();
            p.waitForFinished();
        }
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (p.exitCode() != 0 && !err.isEmpty()) qWarning("%s", qPrintable(err));
        return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QStringLiteral(" ") : QString();
    }
    std::optional<WindowState> state() { return parseState(runProbe({"state", "Tovimbra"})); }
    // A Windows path of a file on this machine (Wine maps the whole file system to Z:).
    static QString windowsPath(const QString &path) { return "Z:" + QString(path).replace('/', '\\'); }
    QImage shot(const QString &name) {
        const QString file = work.filePath(name + ".bmp");
        if (runProbe({"shot", "Tovimbra", windowsPath(file)}).isEmpty()) return {};
        return keep(QImage(file), name);
    }
    static QImage keep(const QImage &image, const QString &name) {
        const QString shots = qEnvironmentVariable("TOVIMBRA_SHOTS");
        if (!shots.isEmpty() && !image.isNull()) image.save(QDir(shots).filePath("win32-" + name + ".png"));
        return image;
    }
    void startClient(QProcess &client, const QString &folder, const QString &lang = QStringLiteral("en_US.UTF-8")) {
        client.setProcessEnvironment(wineEnv(lang));
        client.start(wine, {folder + "/ostrelin.exe"});
        QVERIFY(client.waitForStarted());
    }
    static int finish(QProcess &client, int ms) {
        if (!client.waitForFinished(ms)) {
            client.kill();
            client.waitForFinished();
            return -1;
        }
        return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
    }
    void endWine() {
        QProcess k;
        k.setProcessEnvironment(wineEnv());
        k.start("wineserver", {"-k"});
        k.waitForFinished(30000);
    }
    std::vector<devserver::Request> seen() {
        QMutexLocker l(&wire.lock);
        return wire.seen;
    }

private slots:
    void initTestCase() {
        root = QStringLiteral(TOVIMBRA_SOURCE_DIR);
        dist = QDir(testenv::distDir() + "/../win32/dist").absolutePath();
        probe = QDir(testenv::distDir() + "/../win32/winprobe.exe").absolutePath();
        wine = root + "/scripts/with-wine.sh";
        if (!QFile::exists(dist + "/ostrelin.exe"))
            QSKIP(qPrintable("no " + dist + "/ostrelin.exe: the Windows SDK was missing when the build was configured "
                             "(scripts/build-win32-sdk.sh builds it; then configure again)"));
        QVERIFY2(QFile::exists(probe), qPrintable(probe));
        if (QStandardPaths::findExecutable("wine").isEmpty() || QStandardPaths::findExecutable("Xvfb").isEmpty())
            QSKIP("needs wine and Xvfb (scripts/setup.sh installs them)");

        // A display of our own, big enough for the 892-line window and its title bar.
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1100x24", "-nolisten", "tcp"});
        QVERIFY(xvfb.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return xvfb.canReadLine() || (xvfb.waitForReadyRead(200) && xvfb.canReadLine()); }, 30000));
        display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();

        http = std::make_unique<devserver::HttpServer>([this](const devserver::Request &r) {
            {
                QMutexLocker l(&wire.lock);
                wire.seen.push_back(r);
            }
            return backend->handle(r);
        });
        QVERIFY(http->start());
        backend = std::make_unique<devserver::Backend>(http->origin());

        QProcess prepare;
        prepare.setProcessEnvironment(wineEnv());
        prepare.setProcessChannelMode(QProcess::ForwardedChannels);
        prepare.start(wine, {"--prepare"});
        QVERIFY(prepare.waitForFinished(600000));  // minutes on a loaded machine
        QCOMPARE(prepare.exitCode(), 0);
    }

    void cleanupTestCase() {
        if (!display.isEmpty()) endWine();
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }

    // The first thing the user sees is the drawn introduction, in a 480 x 892 window centred in
    // the work area, titled "Tovimbra", not maximisable; closing it ends the program with 0.
    void startsWithTheIntroductionAndClosesWithZero() {
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        startClient(client, dist);
        const QString first = work.filePath("first.bmp");
        const auto s = parseState(runProbe({"wait", "Tovimbra", "90000", windowsPath(first)}, 90000));
        QVERIFY2(s, "the window never became visible within 90 s");
        qInfo("visible %d ms after the probe started waiting", s->afterMs);
        // What was on the screen the moment the window became visible: drawn, not empty.
        const QImage firstSight = keep(QImage(first), "first-sight");
        QVERIFY(!firstSight.isNull());
        QVERIFY2(colours(clientArea(firstSight)) > 8, "the window was shown before anything was drawn in it");

        QCOMPARE(s->client, QSize(480, 892));
        QVERIFY(!s->maximizable);
        QVERIFY(!s->topmost);
        QVERIFY2(std::abs(s->rect.center().x() - s->work.center().x()) <= 2, qPrintable(QString("window %1,%2 in work area %3,%4 %5x%6")
            .arg(s->rect.x()).arg(s->rect.y()).arg(s->work.x()).arg(s->work.y()).arg(s->work.width()).arg(s->work.height())));
        QVERIFY(std::abs(s->rect.center().y() - s->work.center().y()) <= 32);

        // The introduction's text and buttons, once its page has settled.
        QTest::qWait(1500);
        const QImage intro = shot("intro-en");
        QVERIFY(!intro.isNull());
        QVERIFY2(colours(clientArea(intro)) > 20, "the introduction is not drawn");
        QVERIFY2(inkPixels(clientArea(intro)) > 2000, "no text on the introduction");

        QVERIFY(!runProbe({"close", "Tovimbra"}).isEmpty());
        QCOMPARE(finish(client, 60000), 0);
        endWine();
    }

    void drawsThaiText() {
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        startClient(client, dist, "th_TH.UTF-8");
        const QString first = work.filePath("first-th.bmp");
        QVERIFY(parseState(runProbe({"wait", "Tovimbra", "90000", windowsPath(first)}, 90000)));
        QTest::qWait(1500);
        const QImage intro = shot("intro-th");
        QVERIFY(!intro.isNull());
        QVERIFY2(inkPixels(clientArea(intro)) > 2000, "no text on the Thai introduction");
        QVERIFY(!runProbe({"close", "Tovimbra"}).isEmpty());
        QCOMPARE(finish(client, 60000), 0);
        endWine();
    }

    // Through the introduction and the sign-in form with the keyboard, as a user goes: the
    // password sign-in crosses the wire and the dashboard loads with the session's token.
    void signsInWithThePasswordAndReachesTheDashboard() {
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        startClient(client, dist);
        QVERIFY(parseState(runProbe({"wait", "Tovimbra", "90000", windowsPath(work.filePath("first-signin.bmp"))}, 90000)));
        QTest::qWait(1000);
        for (int slide = 0; slide < 3; ++slide) {
            QVERIFY(!runProbe({"key", "Tovimbra", "enter"}).isEmpty());
            QTest::qWait(700);
        }
        QTest::qWait(1000);
        QVERIFY(!runProbe({"type", "Tovimbra", "demo@tovimbra.test"}).isEmpty());
        QVERIFY(!runProbe({"key", "Tovimbra", "tab"}).isEmpty());
        QVERIFY(!runProbe({"type", "Tovimbra", "demo-pass-2026"}).isEmpty());
        shot("signin-en");
        QVERIFY(!runProbe({"key", "Tovimbra", "enter"}).isEmpty());

        auto signedIn = [&] {
            for (const auto &r : seen())
                if (r.method == "POST" && r.path == "/api/auth/login") return true;
            return false;
        };
        QVERIFY2(QTest::qWaitFor(signedIn, 30000), "no sign-in request reached the stand-in");
        devserver::Request login;
        for (const auto &r : seen())
            if (r.path == "/api/auth/login") login = r;
        const auto body = nlohmann::json::parse(login.body, nullptr, false);
        QCOMPARE(QString::fromStdString(body.value("email", "")), QString("demo@tovimbra.test"));
        QCOMPARE(QString::fromStdString(body.value("password", "")), QString("demo-pass-2026"));

        // The dashboard's requests carry the session.
        auto dashboard = [&] {
            for (const auto &r : seen())
                if (r.method == "GET" && r.path != "/api/auth/config" && r.path != "/api/auth/me" &&
                    r.header("Authorization").value_or("").rfind("Bearer ", 0) == 0)
                    return true;
            return false;
        };
        QVERIFY2(QTest::qWaitFor(dashboard, 30000), "the dashboard never asked the backend for its data");
        QTest::qWait(2000);
        const QImage home = shot("dashboard-en");
        QVERIFY(!home.isNull());
        QVERIFY2(inkPixels(clientArea(home)) > 2000, "the dashboard is not drawn");

        QVERIFY(!runProbe({"close", "Tovimbra"}).isEmpty());
        QCOMPARE(finish(client, 60000), 0);
        endWine();
    }

    // Without its application library, or with a broken one, the program ends with 1 and one
    // line saying what is missing, and shows no window.
    void missingOrBrokenApplicationLibraryEndsWithOne_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("broken") << QByteArray("MZ not really a library");
    }
    void missingOrBrokenApplicationLibraryEndsWithOne() {
        QFETCH(QByteArray, content);
        QTemporaryDir copy(work.filePath("copy-XXXXXX"));
        QProcess cp;
        cp.start("cp", {"-al", dist + "/.", copy.path()});
        QVERIFY(cp.waitForFinished(60000) && cp.exitCode() == 0);
        QVERIFY(QFile::remove(copy.filePath("data/app.so")));
        if (!content.isNull()) {
            QFile f(copy.filePath("data/app.so"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QProcess client;
        startClient(client, copy.path());
        QCOMPARE(finish(client, 90000), 1);
        const QStringList lines = QString::fromLocal8Bit(client.readAllStandardError())
                                      .split('\n', Qt::SkipEmptyParts)
                                      .filter(QRegularExpression("app\\.so"));
        QVERIFY2(lines.size() == 1, qPrintable(lines.join('\n')));
        endWine();
    }
};

QTEST_MAIN(TstWin32Client)
#include "tst_win32client.moc"
