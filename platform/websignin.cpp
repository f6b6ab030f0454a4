#include "platform/websignin.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWindow>

#include "platform/errors.h"
#include "platform/platform.h"

namespace plat {

namespace {
// A callback request larger than this is not a browser coming back from the sign-in page.
constexpr qsizetype kMaxRequest = 16 * 1024;

QByteArray reply(int status, const QByteArray &reason, const QByteArray &type, const QByteArray &body) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

// Lets the socket finish sending before it goes; it no longer belongs to the listener.
void answerAndClose(QTcpSocket *socket, const QByteArray &bytes) {
    socket->setParent(nullptr);
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(bytes);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
}
}  // namespace

QByteArray signInDonePage() {
    return QByteArrayLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Access Granted</title></head>"
        "<body><p>This page should automatically close.</p>"
        "<p>You may also close this page manually now.</p>"
        "<script>window.close();</script></body></html>");
}

class WebSignInAttempt : public QObject {
    Q_OBJECT
public:
    QTcpServer server;
    QTimer deadline;
    QMetaObject::Connection resumed;
    std::optional<QUrl> result;
    bool done = false;
    int port = 0;
signals:
    void ended();
};

struct LoopbackWebSignIn::Attempt : WebSignInAttempt {};

LoopbackWebSignIn::LoopbackWebSignIn() = default;

LoopbackWebSignIn::~LoopbackWebSignIn() {
    if (m_attempt) end(m_attempt);
}

bool LoopbackWebSignIn::listening() const { return m_attempt && m_attempt->server.isListening(); }

void LoopbackWebSignIn::cancel() {
    if (m_attempt) end(m_attempt);
}

void LoopbackWebSignIn::end(std::shared_ptr<Attempt> attempt) {
    if (attempt->done) return;
    attempt->done = true;
    attempt->deadline.stop();
    attempt->server.close();
    QObject::disconnect(attempt->resumed);
    if (m_attempt == attempt) m_attempt.reset();
    emit attempt->ended();
}

void LoopbackWebSignIn::serve(QTcpSocket *socket, const std::shared_ptr<Attempt> &attempt) {
    auto buffer = std::make_shared<QByteArray>();
    std::weak_ptr<Attempt> weak = attempt;
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, weak] {
        buffer->append(socket->readAll());
        if (buffer->size() > kMaxRequest) {
            answerAndClose(socket, reply(431, "Request Header Fields Too Large", "text/plain", "Too large"));
            return;
        }
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const QByteArray method = line.value(0);
        const QByteArray target = line.value(1);
        const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
        auto attempt = weak.lock();
        // Only the browser's return to the callback ends the attempt; a favicon fetch, a
        // preflight or another local program's request is refused and the wait goes on.
        if (!attempt || attempt->done || method != "GET" || path != "/auth" || line.size() != 3) {
            answerAndClose(socket, reply(404, "Not Found", "text/plain", "Not found"));
            return;
        }
        const QUrl url(QStringLiteral("http://localhost:%1").arg(attempt->port) + QString::fromLatin1(target),
                       QUrl::StrictMode);
        if (!url.isValid()) {
            answerAndClose(socket, reply(400, "Bad Request", "text/plain", "Bad request"));
            return;
        }
        answerAndClose(socket, reply(200, "OK", "text/html; charset=utf-8", signInDonePage()));
        attempt->result = url;
        end(attempt);
    });
}

QCoro::Task<QUrl> LoopbackWebSignIn::authenticate(QUrl url, int port) {
    // One attempt at a time: an earlier one still waiting ends as cancelled.
    if (m_attempt) end(m_attempt);
    auto attempt = std::make_shared<Attempt>();
    attempt->port = port;
    m_attempt = attempt;
    if (!attempt->server.listen(QHostAddress::LocalHost, quint16(port))) {
        end(attempt);
        throw PlatformError(QStringLiteral("web sign-in: cannot listen on port %1").arg(port));
    }
    QObject::connect(&attempt->server, &QTcpServer::newConnection, attempt.get(), [this, raw = attempt.get()] {
        while (QTcpSocket *s = raw->server.nextPendingConnection()) {
            if (m_attempt.get() == raw)
                serve(s, m_attempt);
            else
                answerAndClose(s, reply(404, "Not Found", "text/plain", "Not found"));
        }
    });
    attempt->deadline.setSingleShot(true);
    QObject::connect(&attempt->deadline, &QTimer::timeout, attempt.get(), [this, weak = std::weak_ptr(attempt)] {
        if (auto a = weak.lock()) end(a);
    });
    attempt->deadline.start(m_timeout);
    // Coming back to the application without the browser having called back means the
    // user gave up on the sign-in page.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        attempt->resumed = QObject::connect(app, &QGuiApplication::applicationStateChanged, attempt.get(),
                                            [this, weak = std::weak_ptr(attempt)](Qt::ApplicationState state) {
                                                auto a = weak.lock();
                                                if (a && state == Qt::ApplicationActive) end(a);
                                            });
    }

    auto *opener = Platform::i().get<UrlOpener>();
    bool opened = false;
    if (opener) opened = co_await opener->open(url);
    if (!opened && !attempt->done) {
        end(attempt);
        throw PlatformError(QStringLiteral("web sign-in: the browser could not be opened"));
    }
    if (!attempt->done) co_await qCoro(attempt.get(), &WebSignInAttempt::ended);
    if (attempt->result) co_return *attempt->result;
    throw PlatformError(QStringLiteral("web sign-in: CANCELED"));
}

void WindowBringToFront::bringToFront() {
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (!w->isVisible()) continue;
        if (w->windowState() & Qt::WindowMinimized) w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
        w->raise();
        w->requestActivate();
    }
}

}  // namespace plat

#include "websignin.moc"
