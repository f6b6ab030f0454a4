// The Windows program from build/win32/dist, run under Wine as a Windows user would run it: on
// a display of its own (big enough for the whole window), in a fresh Wine prefix, against the
// demo stand-in on loopback. winprobe.exe looks at and drives the window from inside the same
// Wine session. TOVIMBRA_SHOTS=<folder> keeps the screenshots.
// test-lock: wine audio
#include <QBuffer>
#include <QDir>
#include <array>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

#include "backend.h"
#include "support/audiotools.h"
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
    quint64 window = 0;  // the top-level window's handle
};

std::optional<WindowState> parseState(const QString &line) {
    static const QRegularExpression re(
        R"((?:after=(\d+) )?rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+) client=(\d+),(\d+) topmost=(\d) maximizable=(\d) work=(-?\d+),(-?\d+),(-?\d+),(-?\d+) window=([0-9a-f]+))");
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
    s.window = m.captured(14).toULongLong(nullptr, 16);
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

// The mean grey of an image: a light screen is bright, a dark one dim.
double brightness(const QImage &image) {
    if (image.isNull()) return -1;
    qint64 sum = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) sum += qGray(image.pixel(x, y));
    return double(sum) / (((image.height() + 1) / 2) * ((image.width() + 1) / 2));
}

// What the program asked of Windows' display affinity, in order, read from Wine's trace
// (Wine accepts no affinity, so reading it back says nothing).
std::vector<std::pair<quint64, int>> affinityCalls(const QString &trace) {
    static const QRegularExpression re(R"(SetWindowDisplayAffinity \(([0-9A-Fa-f]+), (\d+)\))");
    std::vector<std::pair<quint64, int>> calls;
    for (auto it = re.globalMatch(trace); it.hasNext();) {
        const auto m = it.next();
        calls.emplace_back(m.captured(1).toULongLong(nullptr, 16), m.captured(2).toInt());
    }
    return calls;
}

// Pixels within 48 of `colour` in each channel.
int pixelsNear(const QImage &image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - colour.red()) < 48 && std::abs(qGreen(p) - colour.green()) < 48 &&
                 std::abs(qBlue(p) - colour.blue()) < 48;
        }
    return n;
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
    bool click(int x, int y) { return !runProbe({"click", "Tovimbra", QString::number(x), QString::number(y)}).isEmpty(); }
    // Clicks until what the click leads to has happened (a click can land while the screen
    // underneath is still being built); false when it never did.
    bool clickUntil(int x, int y, const std::function<bool()> &done, int tries = 3) {
        for (int i = 0; i < tries; ++i) {
            if (i) qInfo("clicking %d,%d again", x, y);
            if (!click(x, y)) return false;
            if (QTest::qWaitFor(done, 8000)) return true;
        }
        return false;
    }
    // Clicks until the window's picture has changed over a good part of it (a tab or a page
    // that opened; a hover changes a few pixels only).
    bool clickUntilChanged(int x, int y, const QString &name) {
        return clickUntil(x, y, changedFrom(clientArea(shot(name + "-before")), name));
    }
    std::function<bool()> changedFrom(const QImage &before, const QString &name) {
        return [this, before, name] {
            const QImage now = clientArea(shot(name));
            if (now.isNull() || now.size() != before.size()) return false;
            int differ = 0, all = 0;
            for (int py = 0; py < now.height(); py += 4)
                for (int px = 0; px < now.width(); px += 4, ++all) differ += now.pixel(px, py) != before.pixel(px, py);
            return differ * 10 > all;
        };
    }
    bool asked(size_t from, const std::function<bool(const devserver::Request &)> &match) { return request(from, match).has_value(); }
    // Wine's own tools in the running session (reg, for the user's settings).
    bool wineTool(const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(wineEnv());
        p.start(wine, args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }
    // The system's light/dark setting for apps, as Windows' Settings app writes it.
    bool setSystemTheme(bool light) {
        return wineTool({"reg", "add", R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)", "/v",
                         "AppsUseLightTheme", "/t", "REG_DWORD", "/d", light ? "1" : "0", "/f"});
    }
    // A request that crossed the wire from the seen[from] on.
    std::optional<devserver::Request> request(size_t from, const std::function<bool(const devserver::Request &)> &match) {
        const auto all = seen();
        for (size_t i = from; i < all.size(); ++i)
            if (match(all[i])) return all[i];
        return std::nullopt;
    }
    // Events; the demo's event of that name found with the filter, opened.
    void openEvent(size_t from, const QString &name = QStringLiteral("Research study")) {
        const auto eventsListed = [&] { return asked(from, [](const auto &r) { return r.method == "GET" && r.path == "/api/events"; }); };
        QVERIFY(QTest::qWaitFor(eventsListed, 20000));
        if (!clickUntilChanged(144, 855, "rec-events-tab")) QFAIL("the events tab did not open");
        const auto filtered = changedFrom(clientArea(shot("rec-events")), "rec-filtered");
        bool typed = false;
        for (int i = 0; i < 3 && !typed; ++i) {
            QVERIFY(click(240, 127));  // the filter
            QVERIFY(!runProbe({"type", "Tovimbra", name}).isEmpty());
            typed = QTest::qWaitFor(filtered, 5000);
        }
        if (!typed) QFAIL(qPrintable("the filter did not take the text " + keepPath("rec-filter")));
        const auto eventOpened = [&] {
            return asked(from, [](const auto &r) { return r.method == "GET" && r.path.rfind("/api/events/", 0) == 0; });
        };
        if (!clickUntil(250, 320, eventOpened)) QFAIL(qPrintable("the event did not open " + keepPath("rec-event")));
        QTest::qWait(1500);
    }
    // The window of a program just started, once it shows, signed in from the kept session
    // (below); none when the test has failed.
    std::optional<WindowState> waitSignedIn(size_t from, const QString &name) {
        const auto shown = parseState(runProbe({"wait", "Tovimbra", "90000", windowsPath(work.filePath("first-" + name + ".bmp"))}, 90000));
        if (!shown) {
            QTest::qFail("the window never became visible within 90 s", __FILE__, __LINE__);
            return std::nullopt;
        }
        waitForStoredSignIn(from);
        if (QTest::currentTestFailed()) return std::nullopt;
        return shown;
    }
    // Started signed in from the session kept in Windows' credential store: the dashboard asks
    // for its data with the session's token, and nobody signs in again.
    void waitForStoredSignIn(size_t from) {
        const auto withToken = [](const devserver::Request &r) {
            return r.method == "GET" && r.path != "/api/auth/config" && r.path != "/api/auth/me" &&
                   r.header("Authorization").value_or("").rfind("Bearer ", 0) == 0;
        };
        QVERIFY2(QTest::qWaitFor([&] { return request(from, withToken).has_value(); }, 60000),
                 "the program did not start signed in with the kept session");
        QVERIFY(!request(from, [](const devserver::Request &r) { return r.path == "/api/auth/login"; }));
        QTest::qWait(1500);  // the dashboard settles
    }
    // A Windows path of a file on this machine (Wine maps the whole file system to Z:).
    static QString windowsPath(const QString &path) { return "Z:" + QString(path).replace('/', '\\'); }
    QImage shot(const QString &name) {
        const QString file = work.filePath(name + ".bmp");
        if (runProbe({"shot", "Tovimbra", windowsPath(file)}).isEmpty()) return {};
        return keep(QImage(file), name);
    }
    // A picture of the window now, kept for a failure's message: its path.
    QString keepPath(const QString &name) {
        shot(name);
        const QString shots = qEnvironmentVariable("TOVIMBRA_SHOTS");
        return shots.isEmpty() ? QStringLiteral("(TOVIMBRA_SHOTS=<folder> keeps a picture)") : QDir(shots).filePath("win32-" + name + ".png");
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
        // Until the server has gone: a program started sooner would join the dying session,
        // with the last test's window still in it.
        k.start("wineserver", {"-w"});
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

    // A test that failed half-way leaves no window behind for the next one to find.
    void cleanup() { endWine(); }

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

    // Signed in from the kept session, the window follows the system's light/dark setting
    // while it runs, both ways.
    void followsTheSystemThemeWhileRunning() {
        QVERIFY(setSystemTheme(true));
        const size_t from = seen().size();
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        startClient(client, dist);
        if (!waitSignedIn(from, "theme")) return;
        const double light = brightness(clientArea(shot("theme-light")));
        QVERIFY2(light > 170, qPrintable(QString::number(light)));

        QVERIFY(setSystemTheme(false));
        double dark = -1;
        QVERIFY2(QTest::qWaitFor([&] { return (dark = brightness(clientArea(shot("theme-dark")))) >= 0 && dark < 80; }, 20000),
                 qPrintable(QString("still %1 after the system turned dark").arg(dark)));
        QVERIFY(setSystemTheme(true));
        double again = -1;
        QVERIFY2(QTest::qWaitFor([&] { return (again = brightness(clientArea(shot("theme-light-again")))) > 170; }, 20000),
                 qPrintable(QString("still %1 after the system turned light").arg(again)));

        QVERIFY(!runProbe({"close", "Tovimbra"}).isEmpty());
        QCOMPARE(finish(client, 60000), 0);
        endWine();
    }

    // The view-only document keeps the window out of screen captures while it shows, on the
    // host's top-level window, and gives the window back to captures once it is left. Nothing
    // is asked before it opens.
    void protectsTheViewOnlyDocumentFromCaptures() {
        const size_t from = seen().size();
        QProcess client;
        auto env = wineEnv();
        env.insert("TOVIMBRA_WINEDEBUG", "-all,fixme+win");  // Wine names each affinity call there
        client.setProcessEnvironment(env);
        client.start(wine, {dist + "/ostrelin.exe"});
        QVERIFY(client.waitForStarted());
        QString trace;
        const auto calls = [&] {
            trace += QString::fromLocal8Bit(client.readAllStandardError());
            return affinityCalls(trace);
        };
        if (!waitSignedIn(from, "secure")) return;
        const auto s = state();
        QVERIFY(s && s->window);
        QVERIFY(calls().empty());

        // The files tab's list loads with the shell.
        QVERIFY(QTest::qWaitFor([&] { return asked(from, [](const auto &r) { return r.path == "/api/docs/files"; }); }, 20000));
        if (!clickUntilChanged(336, 855, "secure-files-tab")) QFAIL("the files tab did not open");
        QVERIFY(calls().empty());
        // "Board pack.pdf", the demo's view-only document, second in the list.
        const auto infoAsked = [&] {
            return asked(from, [](const auto &r) { return r.method == "GET" && r.path.find("/view/info") != std::string::npos; });
        };
        if (!clickUntil(200, 310, infoAsked)) QFAIL(qPrintable("the view-only document did not open " + keepPath("secure-files")));
        QVERIFY2(QTest::qWaitFor([&] { return !calls().empty(); }, 10000), "no capture protection was asked for");
        // Left out of captures (WDA_EXCLUDEFROMCAPTURE) first, on the window the user sees.
        QCOMPARE(calls().front(), std::make_pair(s->window, 0x11));
        shot("secure-doc");

        QVERIFY(!runProbe({"key", "Tovimbra", "escape"}).isEmpty());
        QVERIFY2(QTest::qWaitFor([&] { return calls().back() == std::make_pair(s->window, 0); }, 10000),
                 "the window stayed protected after the document closed");
        for (const auto &c : calls()) QCOMPARE(c.first, s->window);

        QVERIFY(!runProbe({"close", "Tovimbra"}).isEmpty());
        QCOMPARE(finish(client, 60000), 0);
        endWine();
    }

    // A photograph among the files opens in the preview and is drawn: the folder brings Qt's
    // JPEG reader (Qt alone reads BMP and PNG, and the preview would say it failed).
    void showsAJpegDocumentInThePreview() {
        // Red over blue, uploaded as the demo user; third in the files list, after the two PDFs.
        const QColor top(220, 40, 30), bottom(30, 60, 200);
        QImage picture(640, 400, QImage::Format_RGB32);
        picture.fill(bottom);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 640; ++x) picture.setPixelColor(x, y, top);
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QVERIFY(picture.save(&buffer, "JPEG", 90));
        }
        devserver::Request upload;
        upload.method = "POST";
        upload.target = upload.path = "/api/docs/upload";
        upload.headers = {{"Authorization", "Bearer " + backend->newToken("u1")},
                          {"Content-Type", "multipart/form-data; boundary=photo"}};
        upload.body = "--photo\r\nContent-Disposition: form-data; name=\"file\"; filename=\"Harbour.jpg\"\r\n"
                      "Content-Type: image/jpeg\r\n\r\n" + jpeg.toStdString() + "\r\n--photo--\r\n";
        const auto stored = nlohmann::json::parse(backend->handle(upload).body, nullptr, false);
        const std::string photo = stored.is_object() && stored.contains("doc") ? stored["doc"].value("url", "") : "";
        QVERIFY2(!photo.empty(), "the stand-in kept no photograph");

        const size_t from = seen().size();
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        startClient(client, dist);
        if (!waitSignedIn(from, "photo")) return;
        QVERIFY(QTest::qWaitFor([&] { return asked(from, [](const auto &r) { return r.path == "/api/docs/files"; }); }, 20000));
        if (!clickUntilChanged(336, 855, "photo-files-tab")) QFAIL("the files tab did not open");
        QVERIFY(QTest::qWaitFor([&] { return asked(from, [&](const auto &r) { return r.method == "GET" && r.path == photo; }); }, 20000));
        if (!clickUntilChanged(200, 430, "photo-open")) QFAIL("the photograph did not open");
        // Both halves of the picture on the screen, each across the window's width (the list's
        // thumbnail has a few hundred pixels of each).
        QImage preview;
        int red = 0, blue = 0;
        const bool drawn = QTest::qWaitFor([&] {
            preview = clientArea(shot("photo-preview"));
            red = pixelsNear(preview, top);
            blue = pixelsNear(preview, bottom);
            return red > 30000 && blue > 30000;
        }, 20000);
        QVERIFY2(drawn, qPrintable(QString("%1 red and %2 blue pixels; the preview is not drawn %3").arg(red).arg(blue)
                                       .arg(keepPath("photo-preview"))));

        QVERIFY(!runProbe({"close", "Tovimbra"}).isEmpty());
        QCOMPARE(finish(client, 60000), 0);
        endWine();
    }

    // Live recording as a user starts it: the window becomes the 380 x 112 bar, on top, in the
    // work area's top-right corner; the microphone's speech goes up as 30-second AAC parts;
    // the bar's expand button gives the normal window back, centred again.
    void recordsInTheCompactWindowAndComesBack() {
        if (QProcess::execute("pactl", {"info"}) != 0) QSKIP("no PulseAudio: run under scripts/with-test-env.sh");
        const QString raw = work.filePath("raw.wav"), speech = work.filePath("speech.wav");
        QCOMPARE(QProcess::execute("espeak-ng", {"-w", raw, "Good morning everyone. The budget is agreed, the launch moves "
                                                          "to May, and the team will share the notes by Friday."}), 0);
        QCOMPARE(QProcess::execute("sox", {raw, "-r", "44100", "-c", "1", speech, "repeat", "20", "trim", "0", "90"}), 0);
        QProcess player;
        player.start("paplay", {"-d", "vsink", speech});
        QVERIFY(player.waitForStarted());
        const auto stopPlayer = qScopeGuard([&] {
            player.kill();
            player.waitForFinished();
        });

        const size_t from = seen().size();
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        startClient(client, dist);
        const auto normal = waitSignedIn(from, "rec");
        if (!normal) return;

        openEvent(from);

        if (QTest::currentTestFailed()) return;
        if (!clickUntilChanged(240, 857, "rec-new-session")) QFAIL("the new-session form did not open");
        QTest::qWait(500);
        QVERIFY(!runProbe({"type", "Tovimbra", "Wine check"}).isEmpty());
        const auto created = [&] {
            return asked(from, [](const auto &r) { return r.method == "POST" && r.body.find("Wine check") != std::string::npos; });
        };
        if (!clickUntil(240, 851, created)) QFAIL(qPrintable("no session was created " + keepPath("rec-form")));  // "Create session"
        QTest::qWait(2000);
        const auto recording = [&] { const auto w = state(); return w && w->client == QSize(380, 112); };
        if (!clickUntil(86, 339, recording)) QFAIL(qPrintable("the window did not become the compact bar " + keepPath("rec-start")));  // "Record live"

        const auto bar = state();
        QVERIFY(bar);
        QVERIFY(bar->topmost);
        QCOMPARE(bar->rect.right(), bar->work.right());
        QCOMPARE(bar->rect.top(), bar->work.top());
        QCOMPARE(bar->window, normal->window);
        const QImage compact = shot("compact");  // the bar has no frame: the picture is all client area
        QCOMPARE(compact.size(), QSize(380, 112));
        QVERIFY2(inkPixels(compact) > 300, "the compact bar is not drawn");

        // The first part: half a minute of the speech, as AAC-LC at 64 kbit/s, 44.1 kHz mono.
        std::optional<devserver::Request> part;
        QVERIFY2(QTest::qWaitFor([&] {
            return (part = request(from, [](const devserver::Request &r) {
                return r.method == "POST" && r.path.find("/chunks") != std::string::npos;
            })).has_value();
        }, 90000), "no recorded part reached the stand-in");
        QByteArray audio;
        for (const auto &p : part->parts())
            if (p.name == "chunk") audio = QByteArray::fromStdString(p.data);
        QFile file(work.filePath("part0.m4a"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(audio);
        file.close();
        const auto probe = audiotools::probe(file.fileName());
        QCOMPARE(probe.codec, QString("aac"));
        QCOMPARE(probe.profile, QString("LC"));
        QCOMPARE(probe.sampleRate, 44100);
        QCOMPARE(probe.channels, 1);
        QVERIFY2(probe.duration >= 29 && probe.duration <= 31, qPrintable(QString::number(probe.duration)));
        QVERIFY2(std::abs(probe.bitRate - 64000) <= 3200, qPrintable(QString::number(probe.bitRate)));

        std::optional<WindowState> back;
        const auto normalAgain = [&] { return (back = state()) && back->client == QSize(480, 892); };
        if (!clickUntil(350, 56, normalAgain)) QFAIL(qPrintable("the normal window did not come back " + keepPath("rec-compact")));  // expand
        QVERIFY(!back->topmost);
        QVERIFY(std::abs(back->rect.center().x() - back->work.center().x()) <= 2);
        QVERIFY(std::abs(back->rect.center().y() - back->work.center().y()) <= 32);
        shot("recording-expanded");

        QVERIFY(!runProbe({"close", "Tovimbra"}).isEmpty());
        QCOMPARE(finish(client, 60000), 0);
        endWine();
    }

    // Windows without Media Foundation, as on an N edition without its Media Feature Pack
    // (Wine's override keeps its DLLs from loading): the program starts signed in from the kept
    // session, and the files, the events and an event's page load as always; the interview's
    // "Record live" says in an error notice what is missing and starts no session, and the
    // program says once, in one line, why.
    void withoutMediaFoundationRecordingSaysSoAndTheRestWorks() {
        QVERIFY(setSystemTheme(true));
        const size_t from = seen().size();
        QProcess client;
        auto env = wineEnv();
        env.insert("TOVIMBRA_WINEDLLOVERRIDES", "mfplat,mf,mfreadwrite,evr=d");
        client.setProcessEnvironment(env);
        client.start(wine, {dist + "/ostrelin.exe"});
        QVERIFY(client.waitForStarted());
        if (!waitSignedIn(from, "nomedia")) return;
        QVERIFY(QTest::qWaitFor([&] { return asked(from, [](const auto &r) { return r.path == "/api/docs/files"; }); }, 20000));
        openEvent(from, "Customer interview");
        if (QTest::currentTestFailed()) return;
        QVERIFY(asked(from, [](const auto &r) { return r.method == "GET" && r.path.rfind("/api/events/e2/", 0) == 0; }));

        // The notice is drawn in the error colour, over more of the window than the button.
        const QColor error(0xc8, 0x41, 0x2f);
        const int before = pixelsNear(clientArea(shot("nomedia-event")), error);
        int now = 0;
        const auto noticed = [&] { return (now = pixelsNear(clientArea(shot("nomedia-notice")), error)) > before + 15000; };
        if (!clickUntil(120, 857, noticed))  // "Record live"
            QFAIL(qPrintable(QString("no notice (%1 error pixels, %2 before) %3").arg(now).arg(before).arg(keepPath("nomedia-notice"))));
        QVERIFY(!asked(from, [](const auto &r) { return r.method == "POST" && r.path.rfind("/api/events/e2/", 0) == 0; }));
        // No audio of a new recording: what goes to /chunks now can only be the rescue of an
        // earlier run's kept parts, to a session that already had chunks.
        std::set<std::string> earlier;
        const auto all = seen();
        for (size_t i = 0; i < from && i < all.size(); ++i)
            if (all[i].path.find("/chunks") != std::string::npos) earlier.insert(all[i].path);
        QVERIFY(!asked(from, [&](const auto &r) { return r.path.find("/chunks") != std::string::npos && !earlier.count(r.path); }));

        QVERIFY(!runProbe({"close", "Tovimbra"}).isEmpty());
        QCOMPARE(finish(client, 60000), 0);
        const QStringList said = QString::fromLocal8Bit(client.readAllStandardError())
                                     .split('\n', Qt::SkipEmptyParts)
                                     .filter(QRegularExpression("Media Foundation"));
        QVERIFY2(said.size() == 1, qPrintable(said.join('\n')));
        QVERIFY2(said[0].startsWith("ostrelin: no Media Foundation (mfplat.dll could not be loaded"), qPrintable(said[0]));
        endWine();
    }

    // The drive connection in the system browser, as on Windows it runs: the documents panel
    // says it waits there; the browser's last address starts the registered command, the
    // second program hands the address to this one and ends with 0, and the import goes on.
    void connectsTheDriveThroughTheSystemBrowser() {
        // Wine's browser: a script that notes each page it is asked to open.
        const QString pages = work.filePath("browser-pages.txt"), browser = work.filePath("browser.sh");
        {
            QFile f(browser);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(pages).toUtf8());
        }
        QVERIFY(QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(wineTool({"reg", "add", R"(HKCU\Software\Wine\WineBrowser)", "/v", "Browsers", "/d", browser, "/f"}));

        const size_t from = seen().size();
        QProcess client;
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        startClient(client, dist);
        if (!waitSignedIn(from, "drive")) return;
        openEvent(from);
        if (QTest::currentTestFailed()) return;
        if (!clickUntilChanged(404, 79, "drive-docs-tab")) QFAIL("the documents tab did not open");
        if (!clickUntilChanged(354, 284, "drive-link-dialog")) QFAIL("the link dialog did not open");
        QVERIFY(!runProbe({"type", "Tovimbra", "https://drive.example/file/d/7/plan.pdf"}).isEmpty());
        QVERIFY(!runProbe({"key", "Tovimbra", "enter"}).isEmpty());
        const auto imports = [&] {
            const auto all = seen();
            return std::count_if(all.begin() + qsizetype(from), all.end(),
                                 [](const auto &r) { return r.method == "POST" && r.path == "/api/docs/import"; });
        };
        QVERIFY2(QTest::qWaitFor([&] { return imports() == 1; }, 20000), "the link was not sent");
        QTest::qWait(1500);  // the question whether to connect the drive
        const auto connectAsked = [&] { return asked(from, [](const auto &r) { return r.path == "/api/google/connect"; }); };
        if (!clickUntil(352, 504, connectAsked)) QFAIL(qPrintable("the drive was not connected " + keepPath("drive-question")));
        QString page;
        QVERIFY2(QTest::qWaitFor([&] {
            QFile f(pages);
            return f.open(QIODevice::ReadOnly) && !(page = QString::fromUtf8(f.readAll()).trimmed()).isEmpty();
        }, 20000), "no page was opened in the browser");
        QVERIFY2(page.startsWith(QString::fromStdString(http->origin()) + "/api/google/consent?state="), qPrintable(page));
        shot("drive-waiting");

        // The user allows the access in the browser, which ends on the callback address.
        QProcess user;
        user.start("/usr/bin/python3", {"-c", "import re,sys,urllib.request as u\n"
                                              "page=u.urlopen(sys.argv[1]).read().decode()\n"
                                              "allow=re.search(r'href=\"([^\"]*grant=files)\"',page).group(1)\n"
                                              "class Stay(u.HTTPRedirectHandler):\n"
                                              "  def redirect_request(self,*a): return None\n"
                                              "try: u.build_opener(Stay).open(sys.argv[2]+allow)\n"
                                              "except u.HTTPError as e: print(e.headers['Location'])\n",
                                        page, QString::fromStdString(http->origin())});
        QVERIFY(user.waitForFinished(30000));
        const QString callback = QString::fromUtf8(user.readAllStandardOutput()).trimmed();
        QCOMPARE(callback, QString("quennet://drive?google=connected"));

        // What Windows starts for that address: the command registered for the scheme, with
        // the address in place of "%1". (Wine does not look up the user's own classes for a
        // scheme, so the test starts the command itself.)
        QProcess query;
        query.setProcessEnvironment(wineEnv());
        query.start(wine, {"reg", "query", R"(HKCU\Software\Classes\quennet\shell\open\command)", "/ve"});
        QVERIFY(query.waitForFinished(60000));
        static const QRegularExpression command("REG_SZ\\s+\"([^\"]+)\" \"%1\"\\s*$", QRegularExpression::MultilineOption);
        const auto m = command.match(QString::fromLocal8Bit(query.readAllStandardOutput()));
        QVERIFY2(m.hasMatch(), "the scheme has no command");
        QCOMPARE(m.captured(1).toLower(), windowsPath(dist + "/ostrelin.exe").toLower());
        QProcess second;
        second.setProcessEnvironment(wineEnv());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(wine, {dist + "/ostrelin.exe", callback});
        QCOMPARE(finish(second, 60000), 0);

        QVERIFY2(QTest::qWaitFor([&] { return imports() == 2; }, 20000), "the import did not go on after the connection");
        QTest::qWait(1500);
        shot("drive-imported");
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
