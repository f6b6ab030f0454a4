#include "platform/browsersignin.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <optional>

#include "platform/errors.h"
#include "platform/platform.h"
#include "platform/socketend.h"
#include "platform/websignin.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace plat {

namespace {
constexpr char kAccepted[] = "ok\n";
constexpr char kRefused[] = "refused\n";

// The address a message carries, when it is one line of UTF-8 text, a valid address of
// `scheme` (strict parsing refuses control characters and spaces).
std::optional<QUrl> addressIn(const QByteArray &line, const QString &scheme) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(line);
    if (utf8.hasError() || text.isEmpty()) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0) return std::nullopt;
    return url;
}

// What a log line may say of a message: never its query or fragment (the callback carries a
// code), nor anything that is not an address.
QString describe(const QByteArray &line) {
    const QUrl url(QString::fromUtf8(line), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return QStringLiteral("%1 bytes that are no address").arg(line.size());
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

using sockets::answerAndClose;
using sockets::drop;

enum class Peer { server, client };

#ifdef Q_OS_WIN
// The user a process runs as, copied out of its access token.
std::optional<QByteArray> userOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), Qt::Uninitialized);
    std::optional<QByteArray> sid;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const PSID user = reinterpret_cast<const TOKEN_USER *>(buffer.constData())->User.Sid;
        if (IsValidSid(user)) sid = QByteArray(static_cast<const char *>(user), qsizetype(GetLengthSid(user)));
    }
    CloseHandle(token);
    return sid;
}

// The process at the other end of a connected named pipe.
std::optional<ULONG> processAt(const QLocalSocket &socket, Peer peer) {
    const auto pipe = reinterpret_cast<HANDLE>(socket.socketDescriptor());
    ULONG pid = 0;
    const BOOL known = peer == Peer::server ? GetNamedPipeServerProcessId(pipe, &pid) : GetNamedPipeClientProcessId(pipe, &pid);
    if (!known || !pid) return std::nullopt;
    return pid;
}
#endif

// Whether the other end of a connected local socket runs as this same user. The socket's name
// is one anybody on the machine can work out: a program of another user that took it first
// must get no address, nor hand one in.
bool sameUser(const QLocalSocket &socket, Peer peer) {
#ifdef Q_OS_WIN
    const std::optional<ULONG> pid = processAt(socket, peer);
    if (!pid) return false;
    HANDLE other = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid);
    if (!other) return false;
    const auto theirs = userOf(other);
    CloseHandle(other);
    const auto mine = userOf(GetCurrentProcess());
    return theirs && mine && *theirs == *mine;
#else
    Q_UNUSED(peer);
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred)
        return false;
    return cred.uid == geteuid();
#endif
}
}  // namespace

QString callbackServerName() {
#ifndef Q_OS_WIN
    // The user's own runtime folder, which nobody else can write to (Qt makes a private one
    // when the session has none), rather than the shared temporary folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return runtime + QStringLiteral("/tovimbra-signin");
#endif
    // The home folder is the user's own on every desktop; its hash keeps the name short and
    // free of path characters.
    const QByteArray home = QDir::homePath().toUtf8();
    return QStringLiteral("tovimbra-signin-") +
           QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16));
}

class BrowserSignInAttempt : public QObject {
    Q_OBJECT
public:
    QLocalServer server;
    QTimer deadline;
    QString scheme;
    QPointer<QLocalSocket> reading;  // the one connection being read
    QUrl result;
    bool done = false;
signals:
    void ended();
};

struct BrowserWebSignIn::Attempt : BrowserSignInAttempt {};

BrowserWebSignIn::BrowserWebSignIn(QString serverName) : m_name(std::move(serverName)) {}

BrowserWebSignIn::~BrowserWebSignIn() {
    if (m_attempt) end(m_attempt);
}

bool BrowserWebSignIn::listening() const { return m_attempt && m_attempt->server.isListening(); }

void BrowserWebSignIn::cancel() {
    if (m_attempt) end(m_attempt);
}

void BrowserWebSignIn::end(std::shared_ptr<Attempt> attempt) {
    if (attempt->done) return;
    attempt->done = true;
    attempt->deadline.stop();
    attempt->server.close();
    if (attempt->reading) drop(attempt->reading.data());
    if (m_attempt == attempt) m_attempt.reset();
    emit attempt->ended();
}

void BrowserWebSignIn::serve(const std::shared_ptr<Attempt> &attempt) {
    while (QLocalSocket *socket = attempt->server.nextPendingConnection()) {
        // One connection at a time: a second one while the first is read is closed at once.
        if (attempt->done || attempt->reading) {
            qInfo("web sign-in: a second connection to the callback socket was closed");
            drop(socket);
            continue;
        }
        if (!sameUser(*socket, Peer::client)) {
            qInfo("web sign-in: closed a connection from a program of another user");
            drop(socket);
            continue;
        }
        socket->setParent(attempt.get());
        attempt->reading = socket;
        // A connection that does not deliver its message in time is dropped, so an idle one
        // cannot hold the socket.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        std::weak_ptr<Attempt> weak = attempt;
        // The socket is done with: the next connection may be read.
        auto release = [socket, weak] {
            if (auto a = weak.lock(); a && a->reading == socket) a->reading = nullptr;
        };
        QObject::connect(idle, &QTimer::timeout, socket, [socket, release] {
            qInfo("web sign-in: a connection to the callback socket sent nothing in time");
            release();
            drop(socket);
        });
        idle->start(m_readTimeout);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket, release] {
            release();
            drop(socket);
        });

        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, weak, release] {
            buffer->append(socket->read(kMaxMessage + 2 - buffer->size()));
            const qsizetype newline = buffer->indexOf('\n');
            if (newline < 0) {
                if (buffer->size() > kMaxMessage) {
                    qInfo("web sign-in: ignored a message of more than %lld bytes", static_cast<long long>(kMaxMessage));
                    release();
                    answerAndClose(socket, kRefused);
                }
                return;
            }
            QByteArray line = buffer->left(newline);
            if (line.endsWith('\r')) line.chop(1);
            release();
            auto attempt = weak.lock();
            if (!attempt || attempt->done) {
                answerAndClose(socket, kRefused);
                return;
            }
            const std::optional<QUrl> address = line.size() <= kMaxMessage ? addressIn(line, attempt->scheme) : std::nullopt;
            if (!address) {
                qInfo("web sign-in: ignored a message that is not a %s: address: %s", qPrintable(attempt->scheme),
                      qPrintable(describe(line)));
                answerAndClose(socket, kRefused);
                return;
            }
            attempt->result = *address;
            answerAndClose(socket, kAccepted);
            end(attempt);
        });
        // Bytes that came with the connection itself.
        if (socket->bytesAvailable() > 0) QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
    }
}

QCoro::Task<QUrl> BrowserWebSignIn::authenticate(QUrl url, QString scheme) {
    // One attempt at a time: an earlier one still waiting ends as cancelled.
    if (m_attempt) end(m_attempt);
    // Deleted later: the attempt may end inside one of its own sockets' signals.
    std::shared_ptr<Attempt> attempt(new Attempt, [](Attempt *a) { a->deleteLater(); });
    attempt->scheme = scheme.toLower();
    m_attempt = attempt;

    // Only this user may connect (on Windows the named pipe's access list says so).
    attempt->server.setSocketOptions(QLocalServer::UserAccessOption);
    bool listening = attempt->server.listen(m_name);
    if (!listening && attempt->server.serverError() == QAbstractSocket::AddressInUseError) {
        // A socket file left by a client that ended without closing it: nothing answers it.
        QLocalSocket probe;
        probe.connectToServer(m_name);
        const bool answered = probe.waitForConnected(500);
        probe.abort();
        if (!answered) {
            QLocalServer::removeServer(m_name);
            listening = attempt->server.listen(m_name);
        }
    }
    if (!listening) {
        const QString why = attempt->server.errorString();
        end(attempt);
        throw PlatformError(QStringLiteral("web sign-in: cannot listen for the callback: ") + why);
    }
    QObject::connect(&attempt->server, &QLocalServer::newConnection, attempt.get(),
                     [this, weak = std::weak_ptr(attempt)] {
                         if (auto a = weak.lock()) serve(a);
                     });
    attempt->deadline.setSingleShot(true);
    QObject::connect(&attempt->deadline, &QTimer::timeout, attempt.get(), [this, weak = std::weak_ptr(attempt)] {
        if (auto a = weak.lock()) end(a);
    });
    attempt->deadline.start(m_timeout);

    auto *opener = Platform::i().get<UrlOpener>();
    bool opened = false;
    if (opener) {
        try {
            opened = co_await opener->open(url);
        } catch (...) {
            opened = false;
        }
    }
    // Nobody could open the page by hand: no address is shown anywhere.
    if (!opened && !attempt->done) {
        end(attempt);
        throw PlatformError(QStringLiteral("web sign-in: the browser could not be opened"));
    }
    if (!attempt->done) co_await qCoro(attempt.get(), &BrowserSignInAttempt::ended);
    if (attempt->result.isEmpty()) throw PlatformError(QStringLiteral("web sign-in: CANCELED"));
    // The browser has the focus now; the sign-in goes on in this window.
    if (auto *front = Platform::i().get<BringToFront>()) front->bringToFront();
    co_return attempt->result;
}

#ifdef Q_OS_WIN
ForegroundGrant &foregroundGrant() {
    static ForegroundGrant grant = AllowSetForegroundWindow;
    return grant;
}
#endif

HandOver handOverCallback(const QString &address, const QString &serverName, std::chrono::milliseconds timeout) {
    const QByteArray bytes = address.toUtf8();
    if (bytes.isEmpty() || bytes.size() > BrowserWebSignIn::kMaxMessage || bytes.contains('\n') || bytes.contains('\r'))
        return {1, QStringLiteral("the address is not one a sign-in waits for")};
    // The second program starts with nothing: the socket needs Qt's core application.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "ostrelin";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const int wait = int(timeout.count());
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(wait))
        return {1, QStringLiteral("no running Tovimbra is waiting for a sign-in")};
    if (!sameUser(socket, Peer::server))
        return {1, QStringLiteral("the program waiting for the sign-in belongs to another user; the address was not handed over")};
#ifdef Q_OS_WIN
    // Before the address crosses: the client raises its window as soon as it has it.
    if (const std::optional<ULONG> client = processAt(socket, Peer::server)) foregroundGrant()(*client);
#endif
    socket.write(bytes + '\n');
    if (!socket.waitForBytesWritten(wait) && socket.bytesToWrite() > 0)
        return {1, QStringLiteral("the address could not be handed to the running Tovimbra")};
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 64) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(wait)) break;
        answer += socket.readAll();
    }
    if (answer == kAccepted) return {0, {}};
    return {1, QStringLiteral("the running Tovimbra did not take the address")};
}

}  // namespace plat

#include "browsersignin.moc"
