// upload_bench: a 1 GiB recording through Api::uploadIntoSession to the stand-in backend
// program on loopback, then the same 40 MiB parts with `curl --data-binary` to the same
// server, in turns; prints the client's throughput as a ratio of curl's and the client's
// peak memory.
//   upload_bench [size in MiB, default 1024]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "app/core/api.h"
#include "backend.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/memory.h"
#include "support/standin_process.h"
#include "support/testenv.h"

namespace {
constexpr int kRounds = 3;


bool writeFile(const QString &path, qint64 size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1 << 20, '\0');
    for (qint64 n = 0; n * block.size() < size; ++n) {
        for (int i = 0; i < block.size(); i += 8) {
            const quint64 v = quint64(n) * 0x9E3779B97F4A7C15ULL ^ quint64(i);
            memcpy(block.data() + i, &v, 8);
        }
        if (f.write(block.constData(), std::min<qint64>(block.size(), size - n * block.size())) < 0) return false;
    }
    return f.flush();
}

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "upload_bench: %s\n", what);
    std::exit(1);
}

QString newSession() {
    json::Body body{{"title", "bench"}};
    const QVariant s = testenv::run(Api::i().createSession("e1", body));
    return s.toMap().value(QStringLiteral("id")).toString();
}
}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const qint64 size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024) * 1024 * 1024;
    if (size <= 0) fail("size must be a positive number of MiB");
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) fail("curl is not installed");

    testenv::StandinProcess server(QStringLiteral(DEVSERVER_EXE));
    const QString origin = server.origin();
    if (origin.isEmpty()) fail("the stand-in backend did not start");

    plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
    testenv::resetApp(origin.toStdString());
    testenv::run(Api::i().login(devserver::kDemoEmail, devserver::kDemoPassword));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recording.m4a"));
    if (!dir.isValid() || !writeFile(path, size)) fail("cannot write the test file");

    // The same parts as files for curl, made before anything is timed.
    QStringList partFiles;
    {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) fail("cannot read the test file");
        for (qint64 at = 0; at < size; at += Api::kPartSize) {
            const QString p = dir.filePath(QStringLiteral("part-%1").arg(partFiles.size()));
            QFile out(p);
            if (!out.open(QIODevice::WriteOnly) || out.write(in.read(Api::kPartSize)) < 0) fail("cannot split");
            partFiles << p;
        }
    }

    // Client and curl take turns, so that both meet the server in the same states; each
    // side's best round counts.
    const QString auth = QStringLiteral("Authorization: Bearer ") + *Api::i().token();
    double clientSec = 1e300, curlSec = 1e300;
    long peakKb = 0, rssBefore = 0;
    QElapsedTimer t;
    for (int round = 0; round < kRounds; ++round) {
        const QString sid = newSession();
        if (!testenv::resetPeak()) std::fprintf(stderr, "upload_bench: the peak cannot be reset; it covers the set-up\n");
        rssBefore = std::max(rssBefore, testenv::statusKb("VmRSS:"));
        t.start();
        testenv::run(Api::i().uploadIntoSession(sid, path, QStringLiteral("recording.m4a"), {}));
        clientSec = std::min(clientSec, t.nsecsElapsed() / 1e9);
        peakKb = std::max(peakKb, testenv::statusKb("VmHWM:"));

        // curl, part by part, into another session of the same server.
        const QString sid2 = newSession();
        json::Body init{{"filename", "recording.m4a"}, {"size", size}};
        testenv::run(Api::i().post(QStringLiteral("/sessions/") + sid2 + QStringLiteral("/upload/init"), init));
        t.restart();
        for (int i = 0; i < partFiles.size(); ++i) {
            const QString url = origin + QStringLiteral("/api/sessions/") + sid2 +
                                QStringLiteral("/upload/part?offset=") + QString::number(qint64(i) * Api::kPartSize);
            const int rc = QProcess::execute(
                QStringLiteral("curl"),
                {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-f"),
                 QStringLiteral("-H"), auth, QStringLiteral("-H"), QStringLiteral("Content-Type: application/octet-stream"),
                 // No "Expect: 100-continue" wait: the client sends none either.
                 QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("--data-binary"),
                 QLatin1Char('@') + partFiles[i], url});
            if (rc != 0) fail("curl failed");
        }
        curlSec = std::min(curlSec, t.nsecsElapsed() / 1e9);
        testenv::run(Api::i().post(QStringLiteral("/sessions/") + sid2 + QStringLiteral("/upload/complete")));
        // The stand-in keeps uploads on disk: drop them before the next round.
        testenv::run(Api::i().deleteSession(sid));
        testenv::run(Api::i().deleteSession(sid2));
    }

    const double mib = double(size) / (1024 * 1024);
    std::printf("upload_bench: %.0f MiB in %d parts of 40 MiB over loopback, best of %d rounds each\n", mib,
                int(partFiles.size()), kRounds);
    std::printf("client  %8.1f MiB/s  (%.2f s)\n", mib / clientSec, clientSec);
    std::printf("curl    %8.1f MiB/s  (%.2f s)\n", mib / curlSec, curlSec);
    std::printf("ratio client/curl: %.2f  (target >= 0.90)\n", curlSec / clientSec);
    std::printf("client peak resident memory: %.1f MiB (%.1f MiB before the upload; target < 150)\n",
                peakKb / 1024.0, rssBefore / 1024.0);
    return 0;
}
