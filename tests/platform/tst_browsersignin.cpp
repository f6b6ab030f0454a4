// The sign-in through the system browser: the page opened with the installed opener, the
// callback address handed over a real local socket by the second program's own function (run
// on a thread of its own, as it runs in a process of its own), and what it refuses.
#include <QtTest>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <QLocalSocket>
#include <QThread>

#include "platform/browsersignin.h"
#include "platform/errors.h"
#include "platform/platform.h"
#include "support/fakes.h"

namespace {
struct Outcome {
    bool done = false;
    QUrl url;
    QString error;
};

QCoro::Task<> drive(plat::BrowserWebSignIn *signIn, QUrl url, std::shared_ptr<Outcome> outcome) {
    try {
        outcome->url = co_await signIn->authenticate(url, QStringLiteral("quennet"));
    } catch (const std::exception &e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->done = true;
}

QStringList logLines;
void keepLog(QtMsgType, const QMessageLogContext &, const QString &message) { logLines << message; }
}  // namespace

class TstBrowserSignIn : public QObject {
    Q_OBJECT
    std::shared_ptr<fakes::UrlOpener> opener;
    std::shared_ptr<fakes::BringToFront> front;
    std::unique_ptr<plat::BrowserWebSignIn> signIn;
    std::vector<QCoro::Task<>> running;
    QString name;
    const QUrl page{QStringLiteral("https://accounts.example/authorize?client=1&state=xyz")};

    std::shared_ptr<Outcome> start() {
        auto outcome = std::make_shared<Outcome>();
        running.push_back(drive(signIn.get(), page, outcome));
        return outcome;
    }

    // The second program's hand-over, blocking as it is there, away from this event loop.
    template <typename F>
    static auto offThread(F work) {
        decltype(work()) result{};
        std::unique_ptr<QThread> thread(QThread::create([&] { result = work(); }));
        thread->start();
        if (!QTest::qWaitFor([&] { return thread->isFinished(); }, 30000)) qFatal("the hand-over did not end");
        thread->wait();
        return result;
    }
    plat::HandOver handOver(const QString &address) {
        return offThread([&] { return plat::handOverCallback(address, name, std::chrono::milliseconds(5000)); });
    }
    // Raw bytes, as a stray program would send them; yields what the client answered.
    QByteArray sendRaw(const QByteArray &bytes) {
        return offThread([&] {
            QLocalSocket s;
            s.connectToServer(name);
            if (!s.waitForConnected(5000)) return QByteArray("<no connection>");
            s.write(bytes);
            s.waitForBytesWritten(5000);
            QByteArray answer;
            while (s.waitForReadyRead(5000)) answer += s.readAll();
            return answer + s.readAll();
        });
    }

private slots:
    void init() {
        opener = std::make_shared<fakes::UrlOpener>();
        front = std::make_shared<fakes::BringToFront>();
        plat::Platform::i().install<plat::UrlOpener>(opener);
        plat::Platform::i().install<plat::BringToFront>(front);
        name = QStringLiteral("tovimbra-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate());
        signIn = std::make_unique<plat::BrowserWebSignIn>(name);
        logLines.clear();
    }
    void cleanup() {
        signIn.reset();
        QTRY_VERIFY(std::all_of(running.begin(), running.end(), [](auto &t) { return t.isReady(); }));
        running.clear();
        plat::Platform::i().uninstall<plat::UrlOpener>();
        plat::Platform::i().uninstall<plat::BringToFront>();
    }

    void handedAddressCompletesTheFlow() {
        auto outcome = start();
        QTRY_VERIFY(signIn->listening());
        QCOMPARE(opener->opened, QList<QUrl>{page});
#ifdef Q_OS_UNIX
        // Only this user may connect.
        const QFileInfo socketFile(QDir::tempPath() + "/" + name);
        QVERIFY(socketFile.exists());
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(socketFile.permissions() & others, QFileDevice::Permissions());
#endif
        const plat::HandOver r = handOver(QStringLiteral("quennet://callback?google=connected&code=4%2F0A"));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.line.isEmpty());
        QTRY_VERIFY(outcome->done);
        QVERIFY2(outcome->error.isEmpty(), qPrintable(outcome->error));
        QCOMPARE(outcome->url, QUrl(QStringLiteral("quennet://callback?google=connected&code=4%2F0A")));
        QCOMPARE(front->calls, 1);
        QVERIFY(!signIn->listening());
        // Only the first address counts; the socket is gone after it.
        QCOMPARE(handOver(QStringLiteral("quennet://callback?google=scope")).exitCode, 1);
    }

    // Stray or malformed messages: refused and logged without their query; the sign-in goes
    // on waiting for its address.
    void strayMessagesAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("another scheme") << QByteArray("https://evil.example/cb?code=SECRET1\n");
        QTest::newRow("the scheme as a prefix") << QByteArray("quennetx://cb?code=SECRET1\n");
        QTest::newRow("no address") << QByteArray("code=SECRET1\n");
        QTest::newRow("a control character") << QByteArray("quennet://cb?code=SECRET1\x01\n");
        QTest::newRow("not UTF-8") << QByteArray("quennet://cb?code=SECRET1\xff\xfe\n");
        QTest::newRow("empty line") << QByteArray("\n");
        QTest::newRow("oversized") << QByteArray("quennet://cb?code=SECRET1&pad=") + QByteArray(64 * 1024, 'x');
    }
    void strayMessagesAreRefused() {
        QFETCH(QByteArray, bytes);
        auto outcome = start();
        QTRY_VERIFY(signIn->listening());
        const QtMessageHandler previous = qInstallMessageHandler(keepLog);
        const QByteArray answer = sendRaw(bytes);
        qInstallMessageHandler(previous);
        QCOMPARE(answer, QByteArray("refused\n"));
        QVERIFY(!outcome->done);
        QVERIFY(!logLines.isEmpty());
        for (const QString &line : logLines) QVERIFY2(!line.contains("SECRET1"), qPrintable(line));
        // The real one still gets through.
        QCOMPARE(handOver(QStringLiteral("QUENNET://cb?google=connected")).exitCode, 0);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->url.query(), QStringLiteral("google=connected"));
    }

    // The second program itself never sends what the client would refuse.
    void handOverRefusesOversizedAddresses() {
        auto outcome = start();
        QTRY_VERIFY(signIn->listening());
        const plat::HandOver r =
            handOver(QStringLiteral("quennet://cb?pad=") + QString(plat::BrowserWebSignIn::kMaxMessage, QChar('x')));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.line.isEmpty());
        QCOMPARE(handOver(QStringLiteral("quennet://cb?google=connected\nquennet://cb?google=scope")).exitCode, 1);
        QVERIFY(!outcome->done);
    }

    // One connection at a time: a second is closed while the first is open; the first is
    // dropped when it sends nothing in time, and the socket is free again.
    void oneConnectionAtATime() {
        signIn->setReadTimeout(std::chrono::milliseconds(1500));
        auto outcome = start();
        QTRY_VERIFY(signIn->listening());
        QLocalSocket idle;
        idle.connectToServer(name);
        QTRY_COMPARE(idle.state(), QLocalSocket::ConnectedState);
        QTest::qWait(100);  // accepted on this side
        const plat::HandOver second = handOver(QStringLiteral("quennet://cb?google=connected"));
        QCOMPARE(second.exitCode, 1);
        QVERIFY(!outcome->done);
        QTRY_VERIFY_WITH_TIMEOUT(idle.state() == QLocalSocket::UnconnectedState, 15000);
        QCOMPARE(handOver(QStringLiteral("quennet://cb?google=connected")).exitCode, 0);
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->error.isEmpty());
    }

    void cancelTimeoutAndNewerAttemptEndAsCanceled() {
        auto cancelled = start();
        QTRY_VERIFY(signIn->listening());
        signIn->cancel();
        QTRY_VERIFY(cancelled->done);
        QVERIFY2(cancelled->error.contains("CANCELED"), qPrintable(cancelled->error));
        QVERIFY(!signIn->listening());
        const plat::HandOver nobody = handOver(QStringLiteral("quennet://cb?google=connected"));
        QCOMPARE(nobody.exitCode, 1);
        QVERIFY(!nobody.line.isEmpty());

        signIn->setTimeout(std::chrono::milliseconds(300));
        auto timedOut = start();
        QTRY_VERIFY_WITH_TIMEOUT(timedOut->done, 10000);
        QVERIFY2(timedOut->error.contains("CANCELED"), qPrintable(timedOut->error));
        QVERIFY(!signIn->listening());

        signIn->setTimeout(plat::BrowserWebSignIn::kDefaultTimeout);
        auto older = start();
        QTRY_VERIFY(signIn->listening());
        auto newer = start();
        QTRY_VERIFY(older->done);
        QVERIFY2(older->error.contains("CANCELED"), qPrintable(older->error));
        QTRY_VERIFY(signIn->listening());
        QCOMPARE(handOver(QStringLiteral("quennet://cb?google=connected")).exitCode, 0);
        QTRY_VERIFY(newer->done);
        QVERIFY(newer->error.isEmpty());
        QCOMPARE(opener->opened.size(), 4);
    }

    // With no browser, nobody could reach the page: a plain failure, not a cancellation.
    void browserThatCannotOpenFails() {
        opener->result = false;
        auto outcome = start();
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->error.isEmpty());
        QVERIFY(!outcome->error.contains("CANCELED"));
        QVERIFY(!signIn->listening());
    }

    // The second program started when no client runs at all: exit 1 with one line.
    void noClientRunning() {
        const plat::HandOver r = handOver(QStringLiteral("quennet://cb?google=connected"));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.line.isEmpty());
        QVERIFY(!r.line.contains('\n'));
    }

    // The per-user name is the same on every call; elsewhere than Windows it is a socket in a
    // folder only this user can enter.
    void serverNameIsPerUserAndStable() {
        const QString n = plat::callbackServerName();
        QCOMPARE(n, plat::callbackServerName());
#ifdef Q_OS_UNIX
        const QFileInfo folder(QFileInfo(n).absolutePath());
        QCOMPARE(folder.ownerId(), uint(geteuid()));
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        QCOMPARE(QFileInfo(n).fileName(), QString("tovimbra-signin"));
#else
        QVERIFY(QRegularExpression("^tovimbra-signin-[0-9a-f]{16}$").match(n).hasMatch());
#endif
    }

#ifdef Q_OS_UNIX
    // A program of another user listening under the name first gets nothing: the second
    // program checks who answers before it hands the address (with its code) over.
    void handOverSkipsAnotherUsersListener() {
        // The system's Python: one under root's home is not the other user's to run.
        const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin", "/bin"});
        if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty() || python.isEmpty())
            QSKIP("needs root, setpriv and /usr/bin/python3 to run a listener as another user");
        QTemporaryDir shared("/tmp/tovimbra-squat-XXXXXX");
        QVERIFY(QFile::setPermissions(shared.path(), QFile::Permissions(0x7777)));
        const QString path = shared.filePath("signin");
        QProcess squatter;
        squatter.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", python, "-c",
                                   "import socket,sys\n"
                                   "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(1)\n"
                                   "print('ready', flush=True)\n"
                                   "c,_=s.accept(); c.settimeout(3)\n"
                                   "try: data=c.recv(9000)\n"
                                   "except Exception: data=b''\n"
                                   "print('got', len(data), flush=True); c.sendall(b'ok\\n')\n",
                                   path});
        QVERIFY(squatter.waitForReadyRead(10000));
        QCOMPARE(squatter.readLine().trimmed(), QByteArray("ready"));
        const plat::HandOver r = offThread([&] {
            return plat::handOverCallback(QStringLiteral("quennet://cb?code=secret"), path, std::chrono::milliseconds(5000));
        });
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.line.contains("another user"), qPrintable(r.line));
        squatter.waitForFinished(10000);  // false when it has ended already
        QCOMPARE(squatter.state(), QProcess::NotRunning);
        QCOMPARE(squatter.readAllStandardOutput().trimmed(), QByteArray("got 0"));
    }
#endif
};

QTEST_MAIN(TstBrowserSignIn)
#include "tst_browsersignin.moc"
