#include "app/core/httpclient.h"

#include <QBuffer>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/socket.h>
#endif

namespace {

constexpr qint64 kWriteChunk = 64 * 1024;
constexpr qint64 kWriteAhead = 256 * 1024;  // bytes queued on the socket before we wait
constexpr int kMaxHeadBytes = 1 << 20;      // status line and headers together, interim replies and trailers too
// Far more header lines than any server sends; each is set on the reply, whose lookup is linear.
constexpr int kMaxHeadLines = 256;
// One chunk of a chunked body, at most: far above any a server writes (they write kilobytes).
constexpr qint64 kMaxChunk = qint64(1) << 40;

QString originKey(const QUrl &url) {
    const bool tls = url.scheme() == QLatin1String("https");
    return url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':') + QString::number(url.port(tls ? 443 : 80));
}

QNetworkReply::NetworkError socketError(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return QNetworkReply::SslHandshakeFailedError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

bool isHex(const QByteArray &s) {
    if (s.isEmpty() || s.size() > 15) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// One HTTP/1.1 exchange on a connection of the client's pool.
class Http1Reply : public QNetworkReply {
public:
    Http1Reply(HttpClient *client, QNetworkAccessManager::Operation op, const QNetworkRequest &request,
               QIODevice *body)
        : QNetworkReply(client), m_client(client), m_body(body) {
        setRequest(request);
        setOperation(op);
        setUrl(request.url());
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        m_key = originKey(request.url());
        m_verb = verbOf(op, request);
        const int transfer = request.transferTimeout();
        if (transfer > 0) {
            m_idleTimer.setSingleShot(true);
            m_idleTimer.setInterval(transfer);
            connect(&m_idleTimer, &QTimer::timeout, this, [this] { fail(QNetworkReply::OperationCanceledError, QStringLiteral("transfer timed out")); });
        }
        // Start once the caller holds the reply and has connected to it.
        QTimer::singleShot(0, this, [this] { start(); });
    }

    ~Http1Reply() override { dropSocket(); }

    void abort() override {
        if (isFinished()) return;
        fail(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
    }

    qint64 bytesAvailable() const override { return m_out.size() - m_outPos + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, m_out.size() - m_outPos);
        if (n <= 0) return isFinished() ? -1 : 0;
        memcpy(data, m_out.constData() + m_outPos, size_t(n));
        m_outPos += n;
        if (m_outPos == m_out.size()) {
            m_out.clear();
            m_outPos = 0;
        }
        return n;
    }

private:
    enum class Stage { Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    static QByteArray verbOf(QNetworkAccessManager::Operation op, const QNetworkRequest &request) {
        switch (op) {
        case QNetworkAccessManager::HeadOperation: return "HEAD";
        case QNetworkAccessManager::GetOperation: return "GET";
        case QNetworkAccessManager::PutOperation: return "PUT";
        case QNetworkAccessManager::PostOperation: return "POST";
        case QNetworkAccessManager::DeleteOperation: return "DELETE";
        default: return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        }
    }

    void start() {
        if (isFinished()) return;
        if (m_verb.isEmpty()) {
            fail(QNetworkReply::ProtocolInvalidOperationError, QStringLiteral("no request method"));
            return;
        }
        if (!prepareBody()) return;
        if (QAbstractSocket *idle = m_client ? m_client->takeIdle(m_key) : nullptr) {
            m_reused = true;
            attach(idle);
            send();
            return;
        }
        connectFresh();
    }

    bool prepareBody() {
        m_bodyLength = 0;
        if (!m_body) return true;
        const QVariant declared = request().header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid()) {
            m_bodyLength = declared.toLongLong();
        } else if (!m_body->isSequential()) {
            m_bodyLength = m_body->size() - m_body->pos();
        } else {
            // A stream of unknown length: read it whole so it can be framed.
            auto *buffer = new QBuffer(this);
            buffer->setData(m_body->readAll());
            buffer->open(QIODevice::ReadOnly);
            m_body = buffer;
            m_bodyLength = buffer->size();
        }
        m_bodyStart = m_body->isSequential() ? 0 : m_body->pos();
        return true;
    }

    void connectFresh() {
        const QUrl url = request().url();
        const bool tls = url.scheme() == QLatin1String("https");
        QAbstractSocket *socket = nullptr;
        if (tls) {
            auto *ssl = new QSslSocket;
            socket = ssl;
            attach(socket);
            connect(ssl, &QSslSocket::encrypted, this, [this] { send(); });
            ssl->connectToHostEncrypted(url.host(), quint16(url.port(443)));
        } else {
            socket = new QTcpSocket;
            attach(socket);
            connect(socket, &QAbstractSocket::connected, this, [this] { send(); });
            socket->connectToHost(url.host(), quint16(url.port(80)));
        }
        touch();
    }

    void attach(QAbstractSocket *socket) {
        m_socket = socket;
        socket->setParent(this);
        connect(socket, &QAbstractSocket::readyRead, this, [this] { onReadable(); });
        connect(socket, &QAbstractSocket::bytesWritten, this, [this] {
            m_wroteAny = true;
            writeBody();
        });
        connect(socket, &QAbstractSocket::disconnected, this, [this] { onClosed(QAbstractSocket::RemoteHostClosedError); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) { onClosed(e); });
    }

    void detach() {
        if (!m_socket) return;
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->setParent(nullptr);
        QAbstractSocket *s = m_socket;
        m_socket = nullptr;
        if (m_client) {
            m_client->putIdle(m_key, s);
        } else {
            s->deleteLater();
        }
    }

    void dropSocket() {
        if (!m_socket) return;
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }

    QByteArray head() const {
        const QUrl url = request().url();
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) target = "/";
        if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':')) host = '[' + host + ']';
        if (url.port() != -1) host += ':' + QByteArray::number(url.port());

        QByteArray out = m_verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const QByteArray &name : request().rawHeaderList()) {
            const QByteArray lower = name.toLower();
            // Framing is ours; MIME-Version is what Qt adds to multipart bodies, for mail.
            if (lower == "host" || lower == "content-length" || lower == "connection" ||
                lower == "transfer-encoding" || lower == "mime-version")
                continue;
            out += name + ": " + request().rawHeader(name) + "\r\n";
        }
        const bool bodyVerb = m_verb == "POST" || m_verb == "PUT" || m_verb == "PATCH";
        if (m_body || bodyVerb) out += "Content-Length: " + QByteArray::number(m_bodyLength) + "\r\n";
        out += "\r\n";
        return out;
    }

    void send() {
        if (!m_socket || isFinished()) return;
        m_sent = 0;
        m_socket->write(head());
        writeBody();
        touch();
    }

    void writeBody() {
        touch();
        if (!m_socket || !m_body || isFinished()) return;
        while (m_sent < m_bodyLength && m_socket->bytesToWrite() < kWriteAhead) {
            const QByteArray chunk = m_body->read(std::min(kWriteChunk, m_bodyLength - m_sent));
            if (chunk.isEmpty()) {
                // A body that ends before its length would leave the server waiting for ever.
                fail(QNetworkReply::UnknownNetworkError, QStringLiteral("the request body ended early"));
                return;
            }
            m_socket->write(chunk);
            m_sent += chunk.size();
            emit uploadProgress(m_sent, m_bodyLength);
        }
    }

    void touch() {
        if (m_idleTimer.interval() > 0 && !isFinished()) m_idleTimer.start();
    }

    // A line of the head or of the chunk framing, ended by CR LF. A line feed without its
    // carriage return fails the reply: waiting for a CR LF that never comes would end as a
    // lost connection, though the server did answer.
    bool takeLine(QByteArray &line) {
        const qsizetype end = m_in.indexOf('\n', m_inPos);
        if (end < 0) return false;
        if (end == m_inPos || m_in.at(end - 1) != '\r') {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("line without CR LF in the reply"));
            return false;
        }
        line = m_in.mid(m_inPos, end - 1 - m_inPos);
        m_inPos = end + 1;
        return true;
    }

    // A line of the head (status, header, trailer), counted against its limits; false when
    // none is complete yet or the reply has failed.
    bool takeHeadLine(QByteArray &line) {
        if (!takeLine(line)) {
            if (!isFinished()) headTooLong();
            return false;
        }
        m_headBytes += line.size() + 2;
        if (++m_headLines > kMaxHeadLines || m_headBytes > kMaxHeadBytes) {
            fail(QNetworkReply::ProtocolFailure, QStringLiteral("reply head too long"));
            return false;
        }
        return true;
    }

    void onReadable() {
        if (!m_socket || isFinished()) return;
        compact();  // what was parsed goes, also between chunks, so the input holds only the rest
        if (m_stage == Stage::Body && m_in.isEmpty() && !readBodyDirect()) return;
        m_in += m_socket->readAll();
        m_gotBytes = true;
        touch();
        parse();
    }

    void parse() {
        bool grew = false;
        while (!isFinished()) {
            QByteArray line;
            switch (m_stage) {
            case Stage::Status: {
                if (!takeHeadLine(line)) return;
                const QList<QByteArray> parts = line.split(' ');
                bool ok = false;
                const int status = parts.size() >= 2 ? parts[1].toInt(&ok) : 0;
                if (!line.startsWith("HTTP/1.") || !ok || status < 100 || status > 999)
                    return fail(QNetworkReply::ProtocolFailure, QStringLiteral("not an HTTP reply"));
                m_status = status;
                m_keepAlive = line.startsWith("HTTP/1.1");
                m_reason = line.mid(parts[0].size() + parts[1].size() + 2);
                m_stage = Stage::Headers;
                m_headers.clear();
                break;
            }
            case Stage::Headers: {
                if (!takeHeadLine(line)) return;
                if (!line.isEmpty()) {
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0) return fail(QNetworkReply::ProtocolFailure, QStringLiteral("malformed header"));
                    m_headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                    break;
                }
                if (m_status < 200) {  // an interim reply: the real one follows
                    m_stage = Stage::Status;
                    break;
                }
                if (!headersDone()) return;
                break;
            }
            case Stage::Body: {
                const qint64 take = m_length < 0 ? m_in.size() - m_inPos : std::min<qint64>(m_length - m_got, m_in.size() - m_inPos);
                if (wouldHoldTooMuch(take)) return;
                if (take > 0) {
                    m_out.append(m_in.constData() + m_inPos, take);
                    m_inPos += take;
                    m_got += take;
                    grew = true;
                }
                if (m_length >= 0 && m_got == m_length) {
                    m_stage = Stage::Done;
                    break;
                }
                compact();
                if (grew) emit readyRead();
                return;
            }
            case Stage::ChunkSize: {
                if (!takeLine(line)) {
                    if (!isFinished()) headTooLong();
                    return;
                }
                QByteArray size = line;
                if (const qsizetype semi = size.indexOf(';'); semi >= 0) size.truncate(semi);
                size = size.trimmed();
                if (!isHex(size)) return fail(QNetworkReply::ProtocolFailure, QStringLiteral("broken chunked body"));
                m_chunkLeft = size.toLongLong(nullptr, 16);
                // No server writes a chunk of this size; it is broken framing, not data to wait for.
                if (m_chunkLeft > kMaxChunk) return fail(QNetworkReply::ProtocolFailure, QStringLiteral("broken chunked body"));
                m_stage = m_chunkLeft == 0 ? Stage::Trailers : Stage::ChunkData;
                break;
            }
            case Stage::ChunkData: {
                const qint64 take = std::min<qint64>(m_chunkLeft, m_in.size() - m_inPos);
                if (wouldHoldTooMuch(take)) return;
                if (take > 0) {
                    m_out.append(m_in.constData() + m_inPos, take);
                    m_inPos += take;
                    m_chunkLeft -= take;
                    grew = true;
                }
                if (m_chunkLeft > 0) {
                    compact();
                    if (grew) emit readyRead();
                    return;
                }
                m_stage = Stage::ChunkEnd;
                break;
            }
            case Stage::ChunkEnd: {
                if (m_in.size() - m_inPos < 2) {
                    if (grew) emit readyRead();
                    return;
                }
                if (m_in.mid(m_inPos, 2) != "\r\n")
                    return fail(QNetworkReply::ProtocolFailure, QStringLiteral("broken chunked body"));
                m_inPos += 2;
                m_stage = Stage::ChunkSize;
                break;
            }
            case Stage::Trailers: {
                if (!takeHeadLine(line)) return;
                if (line.isEmpty()) m_stage = Stage::Done;
                break;
            }
            case Stage::Done:
                if (grew) emit readyRead();
                complete();
                return;
            }
        }
    }

    // A body framed by its length or by the close goes from the socket straight to where the
    // reader takes it: through the input buffer it was copied twice more, and large replies are
    // read on the interface thread. False when the reply ended here (finished or failed).
    bool readBodyDirect() {
        const qint64 available = m_socket->bytesAvailable();
        const qint64 take = m_length < 0 ? available : std::min(available, m_length - m_got);
        if (take <= 0) return true;
        if (wouldHoldTooMuch(take)) return false;
        const qsizetype had = m_out.size();
        m_out.resize(had + take);
        const qint64 n = m_socket->read(m_out.data() + had, take);
        m_out.resize(had + std::max<qint64>(n, 0));
        if (n <= 0) return true;
        m_got += n;
        m_gotBytes = true;
        touch();
        if (m_length >= 0 && m_got == m_length) m_stage = Stage::Done;
        emit readyRead();
        if (m_stage == Stage::Done && !isFinished()) complete();
        return !isFinished();
    }

    // Fails the reply before the body it holds unread outgrows the limit.
    bool wouldHoldTooMuch(qint64 more) {
        if (m_out.size() - m_outPos + more <= HttpClient::kMaxHeldBody) return false;
        setAttribute(HttpClient::TooLargeAttribute, true);
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("reply body too large"));
        return true;
    }

    // The line not yet ended counts too: a head that never ends fails as soon as it passes.
    void headTooLong() {
        if (m_headBytes + (m_in.size() - m_inPos) > kMaxHeadBytes) fail(QNetworkReply::ProtocolFailure, QStringLiteral("reply head too long"));
    }

    void compact() {
        if (m_inPos > 0) {
            m_in.remove(0, m_inPos);
            m_inPos = 0;
        }
    }

    // The status and headers are in: publish them and choose how the body is framed.
    bool headersDone() {
        QByteArray transfer, length;
        for (const auto &[name, value] : m_headers) {
            const QByteArray lower = name.toLower();
            if (lower == "transfer-encoding") transfer = value.toLower();
            else if (lower == "content-length") length = value;
            else if (lower == "connection") {
                const QByteArray v = value.toLower();
                if (v.contains("close")) m_keepAlive = false;
                if (v.contains("keep-alive")) m_keepAlive = true;
            }
            setRawHeader(name, value);
        }
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reason);
        emit metaDataChanged();
        const bool noBody = m_verb == "HEAD" || m_status == 204 || m_status == 304;
        if (noBody) {
            m_stage = Stage::Done;
        } else if (!transfer.isEmpty()) {
            if (!transfer.endsWith("chunked")) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("unknown transfer coding"));
                return false;
            }
            m_stage = Stage::ChunkSize;
        } else if (!length.isEmpty()) {
            bool ok = false;
            m_length = length.toLongLong(&ok);
            if (!ok || m_length < 0) {
                fail(QNetworkReply::ProtocolFailure, QStringLiteral("bad Content-Length"));
                return false;
            }
            m_stage = m_length == 0 ? Stage::Done : Stage::Body;
            // One allocation for a body that is read whole; untouched pages cost nothing.
            if (m_length > 0 && m_outPos == 0 && m_out.isEmpty()) m_out.reserve(qsizetype(std::min(m_length, HttpClient::kMaxHeldBody)));
        } else {
            m_length = -1;  // until the server closes the connection
            m_keepAlive = false;
            m_stage = Stage::Body;
        }
        return true;
    }

    void onClosed(QAbstractSocket::SocketError e) {
        if (isFinished()) return;
        if (m_socket && m_socket->bytesAvailable() > 0) {
            m_in += m_socket->readAll();
            m_gotBytes = true;
        }
        // A kept-alive connection found closed before any byte of the request went out: once
        // more on a fresh one. Once something was written the server may have acted on it (a
        // POST twice is worse than a failure), so the caller's own rule decides; a GET or HEAD
        // changes nothing on the server and goes once more all the same.
        const bool safeVerb = m_verb == "GET" || m_verb == "HEAD";
        if (m_reused && (!m_wroteAny || safeVerb) && !m_gotBytes && (!m_body || (m_bodyStart == 0 ? m_body->reset() : m_body->seek(m_bodyStart)))) {
            m_reused = false;
            dropSocket();
            connectFresh();
            return;
        }
        if (m_stage == Stage::Body && m_length < 0) {
            parse();
            if (!isFinished()) {
                m_stage = Stage::Done;
                parse();
            }
            return;
        }
        parse();
        if (isFinished()) return;
        fail(socketError(e == QAbstractSocket::UnknownSocketError ? QAbstractSocket::RemoteHostClosedError : e),
             m_socket ? m_socket->errorString() : QStringLiteral("connection closed"));
    }

    void complete() {
        m_idleTimer.stop();
        // Reused only when both sides are at a message boundary: a reply that came before its
        // request body was all sent leaves the server reading the rest as a new request, and
        // bytes past the body (still in the socket when the body was read from it directly)
        // would be taken for the next reply.
        if (m_keepAlive && m_inPos == m_in.size() && m_sent == m_bodyLength && m_socket &&
            m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
            detach();
        else
            dropSocket();
        const NetworkError e = HttpClient::statusError(m_status);
        setFinished(true);
        if (e != NoError) {
            setError(e, QString::fromLatin1(m_reason));
            emit errorOccurred(e);
        }
        emit finished();
    }

    void fail(NetworkError e, const QString &text) {
        if (isFinished()) return;
        m_idleTimer.stop();
        dropSocket();
        setError(e, text);
        setFinished(true);
        emit errorOccurred(e);
        emit finished();
    }

public:
    // The unread body, handed over without a copy.
    QByteArray takeUnread() {
        QByteArray rest = m_outPos == 0 ? std::move(m_out) : m_out.mid(m_outPos);
        m_out = QByteArray();
        m_outPos = 0;
        return rest;
    }

private:
    QPointer<HttpClient> m_client;
    QPointer<QIODevice> m_body;
    QAbstractSocket *m_socket = nullptr;
    QString m_key;
    QByteArray m_verb;
    QTimer m_idleTimer;
    qint64 m_bodyLength = 0, m_bodyStart = 0, m_sent = 0;
    bool m_reused = false, m_wroteAny = false, m_gotBytes = false, m_keepAlive = true;

    Stage m_stage = Stage::Status;
    QByteArray m_in;
    qsizetype m_inPos = 0;
    int m_status = 0;
    qint64 m_headBytes = 0;
    int m_headLines = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    qint64 m_length = -1, m_got = 0, m_chunkLeft = 0;

    QByteArray m_out;
    qsizetype m_outPos = 0;
};

}  // namespace

QNetworkReply::NetworkError HttpClient::statusError(int status) {
    switch (status) {
    case 400:
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default:
        if (status > 500) return QNetworkReply::UnknownServerError;
        if (status >= 400) return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

QByteArray HttpClient::readAllOf(QNetworkReply *reply) {
    if (auto *ours = dynamic_cast<Http1Reply *>(reply)) return ours->takeUnread();
    return reply->readAll();
}

QNetworkReply *HttpClient::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) {
    const QString scheme = request.url().scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    return new Http1Reply(this, op, request, outgoingData);
}

namespace {
// The server closed (or wrote on) the idle connection, and the event loop has not seen it yet.
bool peerClosedOrSpoke(QAbstractSocket *s) {
    const qintptr fd = s->socketDescriptor();
    if (fd < 0) return false;
    char c = 0;
#ifdef Q_OS_WIN
    const int n = ::recv(SOCKET(fd), &c, 1, MSG_PEEK);
    return n >= 0 || WSAGetLastError() != WSAEWOULDBLOCK;
#else
    const ssize_t n = ::recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
#endif
}
}  // namespace

QAbstractSocket *HttpClient::takeIdle(const QString &key) {
    auto it = m_idle.find(key);
    if (it == m_idle.end()) return nullptr;
    while (!it->isEmpty()) {
        QPointer<QAbstractSocket> s = it->takeLast();
        if (!s) continue;
        disconnect(s, nullptr, this, nullptr);
        // Anything the server sent while idle (or its close) makes the connection unusable.
        if (s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() == 0 && !peerClosedOrSpoke(s)) return s;
        s->deleteLater();
    }
    return nullptr;
}

void HttpClient::putIdle(const QString &key, QAbstractSocket *socket) {
    auto &list = m_idle[key];
    list.removeAll(nullptr);
    if (list.size() >= kMaxIdlePerOrigin) {
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    const QPointer<QAbstractSocket> guard(socket);
    connect(socket, &QAbstractSocket::disconnected, this, [this, key, guard] {
        if (!guard) return;
        m_idle[key].removeAll(guard);
        guard->deleteLater();
    });
    list.append(guard);
}
