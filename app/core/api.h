#pragma once
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QThreadPool>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "app/core/httpclient.h"
#include "app/core/json.h"

class QNetworkReply;

// The one failure of backend requests. status is 0 for connection failures and time-outs.
struct ApiError : std::exception {
    ApiError(int status, QString code);
    // ApiError(0, "network"); noAnswer tells a backend that never answered in time from one
    // that could not be reached, for the text shown to the user.
    static ApiError network(bool noAnswer = false);
    // ApiError(0, "bad_reply"): the server answered, but with something that is no HTTP reply
    // the client can read (a broken status line, head, length or chunk framing).
    static ApiError badReply();
    int status = 0;
    QString code;
    bool noAnswer = false;
    // The backend's reply named the code itself; false when the client made it up for a reply
    // that named none or could not be read.
    bool named = false;
    QString toString() const;  // "ApiError(500, boom)"
    const char *what() const noexcept override;

private:
    std::string m_what;
};

// The backend client: builds addresses and headers, applies time-outs, decodes replies,
// maps failures to ApiError and signs out on a 401. Keeps the session token (credential
// store) and the signed-in user record (key-value store).
class Api : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY sessionChanged)
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY sessionChanged)

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using ms = std::chrono::milliseconds;
    // Starts one HTTP exchange on the client and returns its reply (owned by the caller).
    using Exchange = std::function<QNetworkReply *(QNetworkAccessManager &)>;
    enum class Access { Bearer, Open, Bare };
    static constexpr ms kDefaultTimeout{60000};

    static Api &i();
    static Api *create(QQmlEngine *, QJSEngine *);

    // Base origin: built in, overridden by TOVIMBRA_API_BASE.
    QString base() const { return m_base; }
    void setBase(const QString &origin);
    // The origin a TOVIMBRA_API_BASE value may set: https to any host, http only to this
    // machine (127.0.0.0/8, localhost, [::1]), so the bearer token never crosses a network in
    // the clear. Anything else yields nothing.
    static std::optional<QString> acceptedBase(const QString &value);
    // The base for the process: the built-in one unless the variable holds an accepted origin;
    // a refused value is reported with one line on stderr.
    static QString baseFromEnvironment(const QByteArray &value);
    static QString builtInBase();

    // Every token taken from a reply, the browser or the store passes this before it is kept
    // or sent: visible ASCII without spaces (it goes into a header), at most 8 KiB.
    static constexpr qsizetype kMaxTokenLength = 8192;
    static bool acceptableToken(const QString &token);
    // The longest stored user record restore() reads, in characters of its JSON text. A real
    // one is a few hundred; one far longer is taken for absent.
    static constexpr qsizetype kMaxStoredUser = 256 * 1024;

    QNetworkAccessManager &http() { return m_http; }

    Headers _h() const;
    QUrl _u(const QString &path) const;
    // A request for _u(path) with the headers of the access kind (and the JSON content type
    // when withJsonBody), in their order.
    QNetworkRequest request(const QString &path, Access access, bool withJsonBody) const;
    QCoro::Task<QVariant> _send(Exchange exchange, bool auth = true, ms timeout = kDefaultTimeout);

    QCoro::Task<QVariant> get(QString path);
    QCoro::Task<QVariant> post(QString path, std::optional<json::Body> body = std::nullopt);
    QCoro::Task<QVariant> put(QString path, json::Body body);
    QCoro::Task<QVariant> patch(QString path, json::Body body);
    QCoro::Task<QVariant> del(QString path);
    // One JSON exchange of any verb and access kind; the named requests are built on it.
    QCoro::Task<QVariant> call(QByteArray verb, QString path, std::optional<json::Body> body,
                               Access access = Access::Bearer, ms timeout = kDefaultTimeout);
    QCoro::Task<QByteArray> bytes(QString path);
    Q_INVOKABLE QString absUrl(const QString &address) const;

    // Sign-in state.
    const std::optional<QString> &token() const { return m_token; }
    const std::optional<QVariantMap> &user() const { return m_user; }
    bool signedIn() const { return m_token.has_value(); }
    QVariantMap userMap() const { return m_user.value_or(QVariantMap{}); }

    QCoro::Task<> restore();
    // True when restore() could not read the credential store (locked or unavailable);
    // nothing stored was removed. Cleared once the store takes a token again.
    bool credentialsUnavailable() const { return m_credentialsUnavailable; }
    QCoro::Task<> _save();
    QCoro::Task<> logout();
    QCoro::Task<> _session(QVariant reply);
    QCoro::Task<> useToken(QString token);

    // ---- named requests (api_catalog.cpp) ----------------------------------------------
    // Ids go into paths as the backend sent them (json::idText); "none" is an invalid or null
    // QVariant. Methods that sign in finish writing the store before they complete.
    struct RegisterOutcome {
        bool signedIn = false;
        std::optional<QString> org;  // set while the account waits for approval
        bool orgPending = false;
    };
    // A query component: UTF-8, everything but letters, digits and "-_.~" percent-encoded,
    // a space as "+".
    static QString encodeQuery(const QString &value);

    QCoro::Task<QVariant> authConfig();
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<QVariant> registerStart(QString name, QString email, QString password, QString orgName, QString type);
    QCoro::Task<RegisterOutcome> registerVerify(QString email, QString code);
    QCoro::Task<QVariant> forgotStart(QString email);
    QCoro::Task<bool> forgotVerify(QString email, QString code, QString newPassword);
    QCoro::Task<QVariant> socialLogin(QString idToken);
    QCoro::Task<> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<> updateProfile(QString name);
    QCoro::Task<> deleteAccount(json::Body body);

    QCoro::Task<QVariant> events();
    QCoro::Task<QVariant> createEvent(json::Body body);
    QCoro::Task<QVariant> updateEvent(QVariant id, json::Body body);
    QCoro::Task<QVariant> deleteEvent(QVariant id);
    QCoro::Task<QVariant> sessions(QVariant eventId);
    QCoro::Task<QVariant> startLive(QVariant eventId, json::Body body);
    QCoro::Task<QVariant> createSession(QVariant eventId, json::Body body);
    QCoro::Task<QVariant> summarizeEvent(QVariant id);
    QCoro::Task<QVariant> parseEventText(QString text);
    QCoro::Task<QVariant> session(QVariant id);
    QCoro::Task<QVariant> startSession(QVariant id);
    QCoro::Task<QVariant> finish(QVariant id, double durationSec);
    QCoro::Task<QVariant> updateSession(QVariant id, json::Body body);
    QCoro::Task<QVariant> deleteSession(QVariant id);
    QCoro::Task<QVariant> toggleTodo(QVariant id, int index, bool done);
    QCoro::Task<QVariant> resummarize(QVariant id, std::optional<QString> style);
    QCoro::Task<QVariant> ask(QVariant id, QString q);
    QCoro::Task<QVariant> ttsState(QVariant id);
    QCoro::Task<QVariant> ttsStart(QVariant id);
    QCoro::Task<QByteArray> sessionPdf(QVariant id);

    QCoro::Task<QVariant> tasks(QVariant eventId = {});
    QCoro::Task<QVariant> taskPage(QString direction, QVariant eventId, int page, int pageSize, QString sort,
                                   QString status, QString who);
    QCoro::Task<QVariant> taskCatalog(QVariant eventId);
    QCoro::Task<QVariant> taskMembers();
    QCoro::Task<qint64> createTasks(QVariant eventId, QString source, json::Body items, QVariant sessionId);
    QCoro::Task<QVariant> updateTask(QVariant id, json::Body body);
    QCoro::Task<QVariant> deleteTask(QVariant id);

    QCoro::Task<QVariant> home();
    QCoro::Task<QVariant> notifications();
    QCoro::Task<qint64> unreadCount();
    QCoro::Task<QVariant> readNotifs(bool all, json::Body ids = json::Body::array());
    QCoro::Task<QVariant> deleteNotif(QVariant id);
    QCoro::Task<QVariant> search(QString q);
    QCoro::Task<QVariant> suggestUsers(QString q);
    QCoro::Task<QVariant> usersPage(QString direction, int page, int pageSize, QString sort);
    QCoro::Task<QVariant> createUser(json::Body body);
    QCoro::Task<QVariant> deleteUser(QVariant id);

    QCoro::Task<QVariant> docs(QVariant eventId = {});
    QCoro::Task<QVariant> files(QString scope, QString q, qint64 offset);
    QCoro::Task<QVariant> importDoc(QVariant eventId, QString url, json::Body extra = json::Body::object());
    QCoro::Task<QVariant> deleteDoc(QVariant id);
    QCoro::Task<QString> googleConnectUrl();

    // ---- uploads (api_uploads.cpp) -------------------------------------------------------
    static constexpr qint64 kPartSize = 41943040;  // 40 MiB, one after another, each streamed from disk
    static constexpr int kMaxPartFailures = 5;     // retries; the sixth failure in a row ends it
    using Progress = std::function<void(double)>;
    // Waits between part retries; tests replace it so they need not wait.
    std::function<QCoro::Task<>(ms)> sleeper;

    // A recording file as a new session of an event / into an existing session; yields the
    // session object of the set-up reply once the completion has been accepted.
    QCoro::Task<QVariantMap> uploadChunked(QVariant eventId, QString file, QString filename, json::Body extra,
                                           Progress onProgress = {});
    QCoro::Task<QVariantMap> uploadIntoSession(QVariant sessionId, QString file, QString filename,
                                               Progress onProgress = {});
    QCoro::Task<QVariantMap> _sendParts(QVariantMap session, QString file, qint64 size, Progress onProgress);
    // How much of the file the backend holds; nothing when the probe gave no usable offset.
    QCoro::Task<std::optional<qint64>> probe(QString sid);

    QCoro::Task<> chunk(QVariant sessionId, int idx, qint64 start, QString file);
    QCoro::Task<QVariant> uploadDoc(QVariant eventId, QString file, QString filename, QVariantMap opts);
    QCoro::Task<QVariant> parseEventVoice(QString file);
    static QString _mimeOf(const QString &filename);
    // A quote or a line break would end the header early: %22, %0D, %0A; the rest as UTF-8.
    static QByteArray multipartFileName(const QString &name);
    struct FilePart {
        QByteArray field;
        QString path;
        QString filename;
        QByteArray contentType;
    };
    // Text fields in order, then the file streamed from its path, through _send.
    QCoro::Task<QVariant> sendMultipart(QString path, QList<QPair<QByteArray, QByteArray>> fields, FilePart file,
                                        ms timeout);

    std::function<void()> onUnauthorized;

    // Caps every time-out (tests use a short one instead of waiting a minute).
    void setTimeoutCap(std::optional<ms> cap) { m_timeoutCap = cap; }
    ms effective(ms timeout) const;

signals:
    void sessionChanged();

private:
    explicit Api(QObject *parent = nullptr);
    void setState(std::optional<QString> token, std::optional<QVariantMap> user);
    QCoro::Task<> unauthorized(std::optional<QString> sentToken);
    // Waits for the whole reply at most `timeout` and aborts it on expiry; yields the HTTP
    // status. Anything short of a complete reply (no connection, a body cut off or broken,
    // the time running out) throws ApiError(0, "network"). A body over the client's cap
    // throws ApiError(0, "reply_too_large"), unless `bodyRefused` is given: then a reply whose
    // status came yields that status and sets *bodyRefused, and the caller decides by it.
    QCoro::Task<int> finishWithin(QNetworkReply *reply, ms timeout, bool *bodyRefused = nullptr);
    // A reply body as variants, decoded on a worker thread unless it is small: the interface
    // thread never waits on a decode whose cost the server decides. A document of more values
    // than json::kMaxValues throws ApiError(0, "reply_too_large").
    QCoro::Task<QVariant> decode(QByteArray bytes);
    // The plain-text token of an older build, once the protected store holds the session:
    // removed, and the removal checked on disk.
    void dropPlainToken();

    HttpClient m_http;
    QThreadPool m_decoders;
    QString m_base;
    std::optional<QString> m_token;
    std::optional<QVariantMap> m_user;
    std::optional<ms> m_timeoutCap;
    bool m_credentialsUnavailable = false;
    // The key-value file whose plain token was refused this run (protected store unreachable):
    // that entry is left alone and not read again.
    QString m_refusedPlainIn;
};

// Interface text for any failure: "err_<code>", "err_network", else "err_generic".
QString errText(const std::exception_ptr &error);
QString errText(const std::exception &error);
