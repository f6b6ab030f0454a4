/*
 * Runs one GET through a client kept for the whole process and waits for it to finish, while a
 * deadline, an optional silence timer and an optional watched object can each abort it. The take
 * lambda drains body bytes on each readyRead and once more after the finish, into the sink or a
 * buffer. Flags the handlers set become errors only after the wait.
 */
#include "app/core/plainget.h"

#include <QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <stdexcept>

#include "app/core/httpclient.h"

namespace {
// Largest read per pass, so one readyRead never pulls more than 256 KiB into memory at once.
constexpr qint64 kPiece = 256 * 1024;

HttpClient &client() {
    static HttpClient *http = new HttpClient();  // lives as long as the process: replies outlive screens
    return *http;
}
}  // namespace

QCoro::Task<PlainReply> plainGet(QUrl url, std::chrono::milliseconds timeout, qint64 maxBytes, QIODevice *sink,
                                 PlainGetOptions more) {
    // Only the web: a file or resource address would read this machine's own files.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        throw std::runtime_error("not a web address");
    // Set by the handlers, read after the wait in this order, so a timeout is reported before
    // silence, size or a failed write.
    bool timedOut = false, silent = false, tooBig = false, writeFailed = false;
    QByteArray body;
    qint64 got = 0, stirred = 0;
    QTimer deadline, quiet;
    // After what its handlers touch, so it goes first.
    std::unique_ptr<QNetworkReply> reply(client().get(QNetworkRequest(url)));
    QNetworkReply *r = reply.get();
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, r, [&timedOut, r] {
        timedOut = true;
        r->abort();
    });
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, r, [&silent, r] {
        silent = true;
        r->abort();
    });
    if (more.abortWith)
        QObject::connect(more.abortWith, &QObject::destroyed, r, [r] { r->abort(); }, Qt::QueuedConnection);
    const auto total = [r] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? length.toLongLong() : qint64(-1);
    };
    // Takes what has arrived, a bounded piece at a time; false once the reply has been failed.
    const auto take = [&]() -> bool {
        while (r->bytesAvailable() > 0) {
            const QByteArray piece = r->read(kPiece);
            if (piece.isEmpty()) break;
            // Checked before the piece is kept: with maxBytes 1000, got 900 and a 200-byte piece,
            // 1100 exceeds the limit and nothing of it is kept, so got never passes maxBytes.
            if (got + piece.size() > maxBytes) {
                tooBig = true;
                r->abort();
                return false;
            }
            if (sink) {
                if (sink->write(piece) != piece.size()) {
                    writeFailed = true;
                    r->abort();
                    return false;
                }
            } else {
                body += piece;
            }
            got += piece.size();
        }
        // The silence timer restarts only after stirBytes more have come: with stirBytes 4096, got
        // rising to 1000 then 3000 leaves it running, 5000 restarts it and sets stirred to 5000.
        if (more.silence.count() > 0 && got - stirred >= more.stirBytes) {
            stirred = got;
            quiet.start(more.silence);
        }
        if (more.progress) more.progress(got, total());
        return true;
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        if (more.progress) more.progress(got, total());
    });
    // A false result needs no handling here: take has already aborted the reply and set its flag.
    QObject::connect(r, &QIODevice::readyRead, r, [&] { take(); });
    deadline.start(timeout);
    if (more.silence.count() > 0) quiet.start(more.silence);
    if (!reply->isFinished()) co_await qCoro(r).waitForFinished();
    deadline.stop();
    quiet.stop();
    if (timedOut) throw std::runtime_error("no complete answer in time");
    if (silent) throw std::runtime_error("the server went silent");
    if (tooBig) throw std::runtime_error("reply larger than allowed");
    if (writeFailed) throw std::runtime_error("the file could not be written");
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = r->error();
    // An HTTP error status that comes with only its matching error still returns as a reply; no
    // status at all means no answer.
    if (!status.isValid() || (error != QNetworkReply::NoError && error != HttpClient::statusError(status.toInt())))
        throw std::runtime_error("network failure");
    // What came with the end of the reply.
    if (!take()) {
        // The final take fails only by size or by a write.
        if (tooBig) throw std::runtime_error("reply larger than allowed");
        throw std::runtime_error("the file could not be written");
    }
    co_return PlainReply{status.toInt(), body};
}
