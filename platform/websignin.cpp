/*
 * Runs the loopback browser sign-in. authenticate starts a per-attempt QTcpServer on localhost,
 * opens the sign-in address, and waits for the attempt's ended signal. serve reads each accepted
 * socket under a size limit and a time limit, and accepts only a GET to /auth that carries a token
 * or an error. The accepted socket is wrapped in a HeldCallback and the attempt ends. end is the
 * one place that stops the deadline, closes the server, drops the sockets still being read and
 * clears m_attempt. The file also holds the HTTP reply helpers, the result pages and the window
 * raising.
 */
#include "platform/websignin.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWindow>
#include <optional>

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/socketend.h"

namespace plat {

namespace {
// A callback request larger than this is not a browser coming back from the sign-in page.
constexpr qsizetype kMaxRequest = 16 * 1024;

QByteArray reply(int status, const QByteArray &reason, const QByteArray &type, const QByteArray &body) {
    // Every reply closes the connection and forbids caching. Content-Length is the body's byte
    // count: plain(404, "Not Found") sends the 9-byte body Not Found.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

QByteArray plain(int status, const QByteArray &reason) { return reply(status, reason, "text/plain", reason); }

using sockets::answerAndClose;
using sockets::drop;
}  // namespace

QByteArray signInDonePage() {
    return QByteArrayLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Access Granted</title></head>"
        "<body><p>This page should automatically close.</p>"
        "<p>You may also close this page manually now.</p>"
        "<script>window.close();</script></body></html>");
}

QByteArray signInFailedPage() {
    return QByteArrayLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign-in Failed</title></head>"
        "<body><p>The sign-in did not complete.</p>"
        "<p>Close this page and try again in the application.</p></body></html>");
}

WebCallback::~WebCallback() = default;

namespace {
// The held connection of the callback request.
class HeldCallback : public QObject, public WebCallback {
public:
    // Takes the socket over as its own child, so the attempt's reading() no longer counts it and
    // end() will not drop it. The readyRead handler and the idle timer set up by serve() are
    // disabled, so the held connection is neither parsed again nor dropped as idle.
    HeldCallback(QTcpSocket *socket, QUrl url, std::chrono::milliseconds hold) : m_socket(socket), m_url(std::move(url)) {
        socket->setParent(this);
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        for (QTimer *t : socket->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) t->stop();
        m_hold.setSingleShot(true);
        QObject::connect(&m_hold, &QTimer::timeout, this, [this] { answer(false); });
        m_hold.start(hold);
    }
    // Destroying an unanswered callback sends the failure page; after an answer m_socket is null
    // and this does nothing.
    ~HeldCallback() override { answer(false); }

    QUrl url() const override { return m_url; }
    void answer(bool accepted) override {
        m_hold.stop();
        // m_socket is a QPointer, so a socket already deleted reads as null. Clearing it before
        // answering turns every later answer into a no-op.
        if (!m_socket) return;
        QTcpSocket *s = m_socket;
        m_socket = nullptr;
        // A browser that already disconnected cannot be written to, so its socket is only
        // discarded.
        if (s->state() != QAbstractSocket::ConnectedState) {
            drop(s);
            return;
        }
        answerAndClose(s, accepted ? reply(200, "OK", "text/html; charset=utf-8", signInDonePage())
                                   : reply(403, "Forbidden", "text/html; charset=utf-8", signInFailedPage()));
    }

private:
    QPointer<QTcpSocket> m_socket;
    QUrl m_url;
    QTimer m_hold;
};
}  // namespace

// One attempt's state. The sockets still being read are its direct QTcpSocket children, which is
// what reading() counts, and ended is emitted once, from end().
class WebSignInAttempt : public QObject {
    Q_OBJECT
public:
    QTcpServer server;
    QTimer deadline;
    std::unique_ptr<WebCallback> result;
    bool done = false;
    int port = 0;

    QList<QTcpSocket *> reading() const { return findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly); }
signals:
    void ended();
};

struct LoopbackWebSignIn::Attempt : WebSignInAttempt {};

LoopbackWebSignIn::LoopbackWebSignIn() = default;

LoopbackWebSignIn::~LoopbackWebSignIn() {
    // Ending here closes the listener and drops the unread sockets; a waiting authenticate resumes
    // and fails as cancelled.
    if (m_attempt) end(m_attempt);
}

bool LoopbackWebSignIn::listening() const { return m_attempt && m_attempt->server.isListening(); }

int LoopbackWebSignIn::openConnections() const { return m_attempt ? int(m_attempt->reading().size()) : 0; }

void LoopbackWebSignIn::cancel() {
    if (m_attempt) end(m_attempt);
}

void LoopbackWebSignIn::end(std::shared_ptr<Attempt> attempt) {
    // done lets end run only once. The deadline, cancel(), a newer attempt and an accepted
    // callback can all reach it, and only the first has any effect.
    if (attempt->done) return;
    attempt->done = true;
    attempt->deadline.stop();
    attempt->server.close();
    for (QTcpSocket *s : attempt->reading()) drop(s);
    // m_attempt is cleared only while it is still this attempt, so ending an older attempt never
    // clears a newer one. The by-value parameter keeps the attempt alive past this reset until
    // ended is emitted.
    if (m_attempt == attempt) m_attempt.reset();
    // Emitting ended resumes the authenticate coroutine that waits on this attempt.
    emit attempt->ended();
}

void LoopbackWebSignIn::serve(QTcpSocket *socket, const std::shared_ptr<Attempt> &attempt) {
    // As a child of the attempt the socket appears in reading() and counts toward kMaxConnections.
    socket->setParent(attempt.get());
    // A connection that does not deliver its request in time is dropped, so idle or slow
    // connections cannot pile up.
    auto *idle = new QTimer(socket);
    idle->setSingleShot(true);
    QObject::connect(idle, &QTimer::timeout, socket, [socket] { drop(socket); });
    idle->start(m_requestTimeout);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket] {
        // Acts only while the socket still belongs to an attempt; once answerAndClose or
        // HeldCallback has reparented it, this does nothing.
        if (socket->parent() && qobject_cast<WebSignInAttempt *>(socket->parent())) drop(socket);
    });

    // The buffer gathers bytes across readyRead calls. weak keeps the handler from holding the
    // attempt alive.
    auto buffer = std::make_shared<QByteArray>();
    std::weak_ptr<Attempt> weak = attempt;
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, weak] {
        buffer->append(socket->readAll());
        // Checked before the header end is searched, so even a complete request over 16384 bytes
        // gets 431.
        if (buffer->size() > kMaxRequest) {
            answerAndClose(socket, plain(431, "Request Header Fields Too Large"));
            return;
        }
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        // The request is parsed only once the blank line ending the headers has arrived; any body
        // is ignored.
        if (headEnd < 0) return;
        // "GET /auth?token=abc HTTP/1.1" gives method GET, target /auth?token=abc and path /auth.
        // value() yields an empty array for missing parts, and a line with extra spaces fails the
        // size check.
        const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const QByteArray method = line.value(0);
        const QByteArray target = line.value(1);
        const qsizetype q = target.indexOf('?');
        const QByteArray path = q < 0 ? target : target.left(q);
        auto attempt = weak.lock();
        // Only the browser's return to the callback counts; a favicon fetch, a preflight or
        // another program's request is refused and the wait goes on.
        if (!attempt || attempt->done || method != "GET" || path != "/auth" || line.size() != 3 ||
            !line.value(2).startsWith("HTTP/1.")) {
            answerAndClose(socket, plain(404, "Not Found"));
            return;
        }
        const QUrl url(QStringLiteral("http://localhost:%1").arg(attempt->port) + QString::fromLatin1(target),
                       QUrl::StrictMode);
        const QUrlQuery query(url);
        // A probe that brings neither a token nor an error does not end the attempt.
        if (!url.isValid() ||
            !(query.hasQueryItem(QStringLiteral("token")) || query.hasQueryItem(QStringLiteral("error")))) {
            answerAndClose(socket, plain(400, "Bad Request"));
            return;
        }
        // The socket moves into the callback and is held for up to m_holdTimeout. end() no longer
        // finds it among reading() and leaves it open.
        attempt->result = std::make_unique<HeldCallback>(socket, url, m_holdTimeout);
        end(attempt);
    });
}

QCoro::Task<std::unique_ptr<WebCallback>> LoopbackWebSignIn::authenticate(QUrl url, int port, OpenedFn onOpened) {
    // One attempt at a time: an earlier one still waiting ends as cancelled.
    if (m_attempt) end(m_attempt);
    // Deleted later: the attempt may end inside one of its own sockets' signals.
    std::shared_ptr<Attempt> attempt(new Attempt, [](Attempt *a) { a->deleteLater(); });
    attempt->port = port;
    m_attempt = attempt;
    // Binds to the loopback address only. When the port is in use, the attempt is ended before the
    // throw, so m_attempt does not keep a dead attempt.
    if (!attempt->server.listen(QHostAddress::LocalHost, quint16(port))) {
        end(attempt);
        throw PlatformError(QStringLiteral("web sign-in: cannot listen on port %1").arg(port));
    }
    QObject::connect(&attempt->server, &QTcpServer::newConnection, attempt.get(), [this, raw = attempt.get()] {
        while (QTcpSocket *s = raw->server.nextPendingConnection()) {
            // Connections that reach an attempt which is no longer current, or arrive while
            // kMaxConnections are already being read, are dropped on arrival.
            if (m_attempt.get() != raw || raw->reading().size() >= kMaxConnections)
                drop(s);
            else
                serve(s, m_attempt);
        }
    });
    attempt->deadline.setSingleShot(true);
    // The timer holds only a weak reference, so it never keeps an ended attempt alive.
    QObject::connect(&attempt->deadline, &QTimer::timeout, attempt.get(), [this, weak = std::weak_ptr(attempt)] {
        if (auto a = weak.lock()) end(a);
    });
    // The default m_timeout of 300000 ms gives the user five minutes.
    attempt->deadline.start(m_timeout);

    auto *opener = Platform::i().get<UrlOpener>();
    bool opened = false;
    // Without a UrlOpener facility, opened stays false and onOpened reports that.
    if (opener) opened = co_await opener->open(url);
    // The address can still be opened by hand: the listener keeps waiting either way.
    if (onOpened && !attempt->done) onOpened(opened);
    // The attempt may already have ended while the browser was being opened, so ended is awaited
    // only if it has not. The local shared_ptr keeps the attempt alive until its result is taken.
    if (!attempt->done) co_await qCoro(attempt.get(), &WebSignInAttempt::ended);
    if (attempt->result) co_return std::move(attempt->result);
    // The deadline, cancel(), a newer attempt and destruction all end the attempt without a result
    // and arrive here.
    throw PlatformError(QStringLiteral("web sign-in: CANCELED"));
}

void WindowBringToFront::bringToFront() {
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible()) continue;
        // Only the minimized flag is cleared; other states, such as maximized, are kept.
        if (w->windowState() & Qt::WindowMinimized) w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
        w->raise();
        w->requestActivate();
    }
}

}  // namespace plat

#include "websignin.moc"
