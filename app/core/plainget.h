#pragma once
// A GET without any of the backend client's headers (no bearer token, time zone or
// language): the addresses of files, documents and recordings carry whatever access they
// need in themselves. Through the client's own HTTP, so a redirect is not followed (its
// status is the answer) and nothing asks for or inflates a compressed body.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class QIODevice;
class QObject;

struct PlainReply {
    int status = 0;
    QByteArray body;  // empty when the body went to a sink
};

struct PlainGetOptions {
    // Fails when fewer than stirBytes arrive within `silence` (0: no such limit), counted from
    // the request on: a server that stalls, or drips a byte now and then, gives up its turn.
    std::chrono::milliseconds silence{0};
    qint64 stirBytes = 1;
    // Told the body bytes so far and the length the server gave (-1: none), as they arrive.
    std::function<void(qint64 got, qint64 total)> progress;
    // The exchange is aborted once this object is gone (later, from the event loop).
    const QObject *abortWith = nullptr;
};

// Fails (std::runtime_error) on no connection, a reply that is not whole, more than
// maxBytes, or `timeout` passing before the reply is complete. With a sink the body is
// written there as it arrives, in pieces of at most 256 KiB.
QCoro::Task<PlainReply> plainGet(QUrl url, std::chrono::milliseconds timeout, qint64 maxBytes, QIODevice *sink = nullptr,
                                 PlainGetOptions more = {});
