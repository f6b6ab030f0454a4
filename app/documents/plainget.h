#pragma once
// A GET without any of the backend client's headers (no bearer token, time zone or
// language): document addresses carry whatever access they need in themselves.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>

class QIODevice;

namespace docs {

struct PlainReply {
    int status = 0;
    QByteArray body;  // empty when the body went to a sink
};

// Fails (std::runtime_error) on no connection, a reply that is not whole, more than
// maxBytes, or `timeout` passing before the reply is complete. With a sink the body is
// written there as it arrives.
QCoro::Task<PlainReply> plainGet(QUrl url, std::chrono::milliseconds timeout, qint64 maxBytes, QIODevice *sink = nullptr);

}  // namespace docs
