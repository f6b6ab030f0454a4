// The program itself: finds data/ beside itself whatever the working directory, and says
// clearly when the application library is missing.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "support/testenv.h"

class TstHost : public QObject {
    Q_OBJECT
    QProcessEnvironment env() {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        e.insert("TOVIMBRA_HOST_QUIT_WHEN_SHOWN", "1");
        e.insert("TOVIMBRA_API_BASE", "http://127.0.0.1:9");  // nothing there; start-up must not care
        return e;
    }

    // Starts the program with its first-frame report and reads up to that line (or the end).
    QByteArray startUntilFirstFrame(QProcess &p, const QTemporaryDir &config) {
        auto e = env();
        e.remove("TOVIMBRA_HOST_QUIT_WHEN_SHOWN");
        e.insert("XDG_CONFIG_HOME", config.path());
        e.insert("TOVIMBRA_REPORT_FIRST_FRAME", "1");
        p.setProcessEnvironment(e);
        p.start(testenv::distDir() + "/ostrelin");
        QByteArray line;
        QDeadlineTimer deadline(60000);
        while (!line.endsWith('\n') && !deadline.hasExpired() && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(1000);
            line += p.readLine();
        }
        return line;
    }

private slots:
    void startsFromAnotherWorkingDirectory() {
        QTemporaryDir cwd, config;
        auto e = env();
        e.insert("XDG_CONFIG_HOME", config.path());
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(cwd.path());
        p.start(testenv::distDir() + "/ostrelin", {"--some", "argument"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }

    // The opt-in report that startup_bench reads: one line on the first drawn frame, with the
    // time since the process started.
    void reportsItsFirstFrameOnRequest() {
        QTemporaryDir config;
        QProcess p;
        const QByteArray line = startUntilFirstFrame(p, config);
        p.kill();
        p.waitForFinished();
        const auto m = QRegularExpression("^first-frame (\\d+\\.\\d)\n$").match(QString::fromUtf8(line));
        QVERIFY2(m.hasMatch(), line.constData());
        const double ms = m.captured(1).toDouble();
        QVERIFY2(ms > 0 && ms < 60000, line.constData());
    }

    // The heavy libraries stay out of a start: the web engine and FFmpeg's codecs come with
    // their modules, which nothing at start-up uses. Read from the running program's mappings
    // once its first frame is drawn.
    void startsWithoutTheHeavyModules() {
        QTemporaryDir config;
        QProcess p;
        const QByteArray line = startUntilFirstFrame(p, config);
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
        const bool opened = maps.open(QIODevice::ReadOnly);
        const QByteArray mapped = opened ? maps.readAll() : QByteArray();
        p.kill();
        p.waitForFinished();
        QVERIFY2(line.startsWith("first-frame "), line.constData());
        QVERIFY(opened);
        QVERIFY(mapped.contains("app.so"));  // the mappings are the program's, read in time
        for (const char *heavy : {"libQt6WebEngineCore", "libavcodec", "libavformat", "libspeexdsp", "libQt6Multimedia",
                                  "libpulse", "libtovimbra_web", "libtovimbra_audio", "libtovimbra_player"})
            QVERIFY2(!mapped.contains(heavy), heavy);
    }

    void missingApplicationLibraryExitsWithOneLine() {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(testenv::distDir() + "/ostrelin", dir.filePath("ostrelin")));
        QVERIFY(QFile::copy(testenv::distDir() + "/libtovimbra_platform.so", dir.filePath("libtovimbra_platform.so")));
        QFile::setPermissions(dir.filePath("ostrelin"), QFile::permissions(testenv::distDir() + "/ostrelin"));
        QDir(dir.path()).mkdir("data");
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(dir.filePath("ostrelin"));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        // The last line is ours (Qt may warn about the environment before it).
        const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed().split('\n').last();
        QVERIFY2(err.startsWith("ostrelin: application library not found: ") && err.endsWith("data/app.so"), qPrintable(err));
    }

    void libraryWithoutEntryPointExitsWithOne() {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(testenv::distDir() + "/ostrelin", dir.filePath("ostrelin")));
        QVERIFY(QFile::copy(testenv::distDir() + "/libtovimbra_platform.so", dir.filePath("libtovimbra_platform.so")));
        QFile::setPermissions(dir.filePath("ostrelin"), QFile::permissions(testenv::distDir() + "/ostrelin"));
        QDir(dir.path()).mkdir("data");
        // A real shared library, but not ours.
        QVERIFY(QFile::copy(testenv::distDir() + "/libtovimbra_platform.so", dir.filePath("data/app.so")));
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(dir.filePath("ostrelin"));
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("no entry point"));
    }
};

QTEST_GUILESS_MAIN(TstHost)
#include "tst_host.moc"
