// A sound server that accepts and never answers (a socket nobody reads, named by PULSE_SERVER):
// asking the real capture whether there is an input leaves the interface thread turning, and
// the answer comes once the server goes.
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/audiocapture.h"
#include "support/testenv.h"

class TstSoundServerHang : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::mutex mutex;
    std::condition_variable closed;
    int fd = -1;

    // Closing the socket fails the waiting handshakes, and so ends the question.
    void closeServer() {
        std::lock_guard lock(mutex);
        if (fd >= 0) ::close(fd);
        fd = -1;
        closed.notify_all();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("native")));
        // Listens and never accepts: a client's connect succeeds and its handshake waits.
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        qstrncpy(a.sun_path, path.constData(), sizeof a.sun_path);
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0);
        QVERIFY(::listen(fd, 16) == 0);
        // Before anything asks the sound system: Qt Multimedia connects once per process.
        qputenv("PULSE_SERVER", "unix:" + path);
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");  // as the client runs
    }
    void cleanupTestCase() { closeServer(); }

    void askingForAnInputFreezesNothing() {
        plat::QtAudioCapture capture;
        auto recorder = capture.create();
        bool answered = false;
        auto ask = [&]() -> QCoro::Task<> {
            co_await recorder->hasPermission();
            answered = true;
        };
        // A question asked on this thread would block it here until the server goes: a thread
        // of the test's own closes it after ten seconds, so such a fault fails, not hangs.
        std::thread guard([this] {
            std::unique_lock lock(mutex);
            if (!closed.wait_for(lock, std::chrono::seconds(10), [this] { return fd < 0; })) {
                ::close(fd);
                fd = -1;
            }
        });
        const auto joinGuard = qScopeGuard([&] {
            closeServer();
            guard.join();
        });
        auto asking = ask();
        int turns = 0;
        QElapsedTimer since;
        qint64 gap = 0;
        since.start();
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            ++turns;
            gap = std::max(gap, since.restart());
        });
        tick.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(turns >= 40, 60000);
        QVERIFY2(gap < 1000, qPrintable(QStringLiteral("the interface thread stood still for %1 ms").arg(gap)));
        QVERIFY2(!answered, "the sound server did not hang: the test shows nothing");
        // Once the server goes, the question is answered.
        closeServer();
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
    }
};

QTEST_MAIN(TstSoundServerHang)
#include "tst_soundserverhang.moc"
