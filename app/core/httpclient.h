#pragma once
// The backend client's HTTP: QNetworkAccessManager's interface (requests, multipart bodies,
// custom verbs, replies as QNetworkReply), but http and https exchanges run through a small
// HTTP/1.1 implementation of our own. Qt's adds Accept-Language (the system's language, which
// can contradict X-Lang) and "User-Agent: Mozilla/5.0" to every request and offers no way to
// leave them out; here a request carries its own headers plus Host and Content-Length only.
// It also fails a reply whose body ends early or whose chunked framing is broken, which Qt
// 6.4 either waits on or takes as a short whole reply.
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

class QAbstractSocket;

class HttpClient : public QNetworkAccessManager {
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    // The error Qt's own client sets on a reply that arrived whole, from its status alone;
    // replies here carry the same, so error() means what callers expect from Qt.
    static QNetworkReply::NetworkError statusError(int status);

    // The most body bytes a reply holds unread. A reader that takes the body as it comes (a
    // download into a file) never gets near it; one that waits for the whole reply (JSON, a
    // PDF) gets a failed reply marked with TooLargeAttribute instead of filling the memory.
    // Far above any real reply: the longest transcript is a few MB.
    static constexpr qint64 kMaxHeldBody = qint64(64) << 20;
    static constexpr QNetworkRequest::Attribute TooLargeAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 1);

    // What the reply holds unread, as readAll() gives it; a reply of this client's hands its
    // body over without copying it (a large one would cost the interface thread).
    static QByteArray readAllOf(QNetworkReply *reply);

    // An idle kept-alive connection to scheme://host:port, or nothing.
    QAbstractSocket *takeIdle(const QString &key);
    // A connection whose reply has been read whole and that may carry the next request.
    void putIdle(const QString &key, QAbstractSocket *socket);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    static constexpr int kMaxIdlePerOrigin = 6;
    QHash<QString, QList<QPointer<QAbstractSocket>>> m_idle;
};
