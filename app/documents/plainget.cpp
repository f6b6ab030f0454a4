/*
 * Fetches one URL with a bare GET through one process-wide HttpClient, bounded by a deadline and a
 * byte limit, keeping the body in memory or streaming it into a sink. The reply's readyRead
 * handler and the timer's timeout handler only record a flag and abort the reply. Once the
 * coroutine's wait for the reply ends, the flags are checked in order (time, size, write) before
 * the network and HTTP outcome. Data still unread at that point goes through the same limit check
 * and is stored the same way.
 */
#include "plainget.h"

#include <QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <stdexcept>

#include "app/core/httpclient.h"

namespace docs {

namespace {
HttpClient &client() {
    static HttpClient *http = new HttpClient();  // lives as long as the process: replies outlive screens
    return *http;
}
}  // namespace

// With a sink, the size is measured as sink->pos(), so bytes the sink already held at its position
// before the call count toward maxBytes.
QCoro::Task<PlainReply> plainGet(QUrl url, std::chrono::milliseconds timeout, qint64 maxBytes, QIODevice *sink) {
    bool timedOut = false, tooBig = false, writeFailed = false;
    QByteArray body;
    // After what its handlers touch, so it goes first.
    std::unique_ptr<QNetworkReply> reply(client().get(QNetworkRequest(url)));
    QTimer deadline;
    deadline.setSingleShot(true);
    // The flag is set before the abort so that the abort's error ends as the timeout message
    // rather than a network failure.
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    QObject::connect(reply.get(), &QIODevice::readyRead, reply.get(), [&, r = reply.get()] {
        const QByteArray chunk = r->readAll();
        const qint64 had = sink ? sink->pos() : body.size();
        // Example: with maxBytes 1024, 1000 bytes held and a 100-byte chunk, 1100 > 1024, so the
        // reply is aborted and none of the chunk is kept.
        if (had + chunk.size() > maxBytes) {
            tooBig = true;
            r->abort();
            return;
        }
        if (sink) {
            if (sink->write(chunk) != chunk.size()) {
                writeFailed = true;
                r->abort();
            }
        } else {
            body += chunk;
        }
    });
    deadline.start(timeout);
    // A reply that has already finished is not awaited.
    if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
    deadline.stop();
    if (timedOut) throw std::runtime_error("no complete answer in time");
    if (tooBig) throw std::runtime_error("reply larger than allowed");
    if (writeFailed) throw std::runtime_error("the file could not be written");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // An HTTP error status is a normal answer when the reply's error is the one HttpClient maps
    // that status to: a 404 returns status 404 to the caller. No status at all means no HTTP
    // answer came.
    if (!status.isValid() || (error != QNetworkReply::NoError && error != HttpClient::statusError(status.toInt())))
        throw std::runtime_error("network failure");
    // Data that arrived without a readyRead being handled is still to be read here.
    const QByteArray rest = reply->readAll();
    if ((sink ? sink->pos() : body.size()) + rest.size() > maxBytes) throw std::runtime_error("reply larger than allowed");
    if (sink) {
        if (!rest.isEmpty() && sink->write(rest) != rest.size()) throw std::runtime_error("the file could not be written");
    } else {
        body += rest;
    }
    co_return PlainReply{status.toInt(), body};
}

}  // namespace docs
