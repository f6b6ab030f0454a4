#include "app/core/api.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPromise>
#include <QTimer>
#include <cmath>
#include <stdexcept>

#include "app/core/globals.h"
#include "app/core/i18n.h"
#include "app/core/platformflags.h"
#include "platform/platform.h"

namespace {
const QString kTokenKey = QStringLiteral("token");
const QString kUserKey = QStringLiteral("user");
const QString kBuiltInBase = QStringLiteral("https://api.tovimbra.app");

// An API client keeps no cookies: the bearer token is the only credential.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

struct ReplyDeleter {
    void operator()(QNetworkReply *r) const {
        if (r) r->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

QString errorCode(const QVariant &body) {
    if (body.typeId() != QMetaType::QVariantMap) return QStringLiteral("request_failed");
    const QVariant e = body.toMap().value(QStringLiteral("error"));
    if (!e.isValid() || e.isNull()) return QStringLiteral("request_failed");
    // A code that is not text is not something the screens can name.
    if (e.typeId() != QMetaType::QString) return QStringLiteral("request_failed");
    return e.toString();
}
}  // namespace

// ---- ApiError --------------------------------------------------------------------------

ApiError::ApiError(int s, QString c) : status(s), code(std::move(c)) { m_what = toString().toStdString(); }

QString ApiError::toString() const {
    return QStringLiteral("ApiError(") + QString::number(status) + QStringLiteral(", ") + code + QStringLiteral(")");
}

const char *ApiError::what() const noexcept { return m_what.c_str(); }

ApiError ApiError::network(bool noAnswer) {
    ApiError e(0, QStringLiteral("network"));
    e.noAnswer = noAnswer;
    return e;
}

ApiError ApiError::badReply() { return ApiError(0, QStringLiteral("bad_reply")); }

// ---- Api -------------------------------------------------------------------------------

Api::Api(QObject *parent) : QObject(parent) {
    m_http.setCookieJar(new NoCookies(&m_http));
    m_decoders.setMaxThreadCount(2);
    // No redirect is followed (HttpClient): an Authorization header never goes to another host.
    setBase(baseFromEnvironment(qgetenv("TOVIMBRA_API_BASE")));
}

QString Api::builtInBase() { return kBuiltInBase; }

std::optional<QString> Api::acceptedBase(const QString &value) {
    const QString text = value.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return text;
    if (scheme != QLatin1String("http")) return std::nullopt;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return text;
    QHostAddress address;
    if (address.setAddress(host) && address.isLoopback()) return text;
    return std::nullopt;
}

QString Api::baseFromEnvironment(const QByteArray &value) {
    if (value.isEmpty()) return kBuiltInBase;
    if (const auto accepted = acceptedBase(QString::fromUtf8(value))) return *accepted;
    qWarning("tovimbra: TOVIMBRA_API_BASE ignored: only https, or http to this machine; using the built-in address");
    return kBuiltInBase;
}

bool Api::acceptableToken(const QString &token) {
    if (token.isEmpty() || token.size() > kMaxTokenLength) return false;
    for (const QChar c : token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    return true;
}

Api &Api::i() {
    static Api *instance = new Api;  // lives for the process; QML never owns it
    return *instance;
}

Api *Api::create(QQmlEngine *, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&i(), QQmlEngine::CppOwnership);
    return &i();
}

void Api::setBase(const QString &origin) {
    m_base = origin;
    while (m_base.endsWith(QLatin1Char('/'))) m_base.chop(1);
}

Api::ms Api::effective(ms timeout) const {
    if (m_timeoutCap && *m_timeoutCap < timeout) return *m_timeoutCap;
    return timeout;
}

Api::Headers Api::_h() const {
    Headers h;
    if (m_token) h.append({"Authorization", "Bearer " + m_token->toUtf8()});
    h.append({"X-Timezone", timeZoneId().toUtf8()});
    h.append({"X-Lang", I18n::instance().lang().toUtf8()});
    return h;
}

QUrl Api::_u(const QString &path) const {
    QUrl url(m_base + QStringLiteral("/api") + path, QUrl::TolerantMode);
    if (!url.isValid()) throw std::invalid_argument("invalid request address: " + path.toStdString());
    return url;
}

QNetworkRequest Api::request(const QString &path, Access access, bool withJsonBody) const {
    QNetworkRequest req(_u(path));
    if (access == Access::Bearer)
        for (const auto &[name, value] : _h()) req.setRawHeader(name, value);
    if (withJsonBody && access != Access::Bare) req.setRawHeader("Content-Type", "application/json");
    return req;
}

QCoro::Task<int> Api::finishWithin(QNetworkReply *reply, ms timeout, bool *bodyRefused) {
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // Abort on expiry so the connection slot and any open upload file are released.
    QObject::connect(&deadline, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(effective(timeout));
    if (!reply->isFinished()) co_await qCoro(reply).waitForFinished();
    deadline.stop();
    // A reply far larger than any the backend sends is refused, not buffered. Its status
    // still counts: a 401 signs out, and an error stays that error.
    if (reply->attribute(HttpClient::TooLargeAttribute).toBool()) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!bodyRefused || !status.isValid()) throw ApiError(0, QStringLiteral("reply_too_large"));
        *bodyRefused = true;
        co_return status.toInt();
    }
    const QNetworkReply::NetworkError error = reply->error();
    // The server answered, but not with anything the client could read.
    if (!timedOut && error == QNetworkReply::ProtocolFailure) throw ApiError::badReply();
    // Our deadline, or the client's own inactivity limit on a transfer.
    if (timedOut || error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
        throw ApiError::network(true);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw ApiError::network();
    // A status line alone is not a reply: a body cut off or broken is a failed exchange too.
    if (error != QNetworkReply::NoError && error != HttpClient::statusError(status.toInt())) throw ApiError::network();
    co_return status.toInt();
}

QCoro::Task<QVariant> Api::_send(Exchange exchange, bool auth, ms timeout) {
    // The token this request carries: its headers are built synchronously below.
    const std::optional<QString> sentToken = m_token;
    ReplyPtr reply(exchange(m_http));
    if (!reply) throw ApiError::network();

    // The status decides first; a body that is too much (in bytes or in values) is refused
    // on its own, so a 401 still signs out and a 500 stays a 500.
    bool tooLarge = false;
    const int status = co_await finishWithin(reply.get(), timeout, &tooLarge);
    QByteArray bytes = tooLarge ? QByteArray() : HttpClient::readAllOf(reply.get());
    reply.reset();
    QVariant body;
    if (!tooLarge) {
        try {
            body = co_await decode(std::move(bytes));
        } catch (const ApiError &e) {
            if (e.code != QLatin1String("reply_too_large")) throw;
            tooLarge = true;
        }
    }

    if (status == 401 && auth) {
        co_await unauthorized(sentToken);
    }
    if (status >= 200 && status <= 299) {
        if (tooLarge) throw ApiError(0, QStringLiteral("reply_too_large"));
        co_return body;
    }
    ApiError error(status, errorCode(body));
    error.named = body.toMap().value(QStringLiteral("error")).typeId() == QMetaType::QString;
    throw error;
}

QCoro::Task<QVariant> Api::decode(QByteArray bytes) {
    // Below this a decode takes well under a millisecond: not worth a thread's round trip.
    constexpr qsizetype kDecodeInline = 64 * 1024;
    bool tooMany = false;
    QVariant body;
    if (bytes.size() <= kDecodeInline) {
        body = json::decodeStrict(bytes, &tooMany);
    } else {
        struct Decoded {
            QVariant body;
            bool tooMany = false;
        };
        // The tree comes back in a holder of its own, not through the future's result store:
        // the store lives until the watcher is deleted, and the last reference to a large reply
        // would then be freed there, on the interface thread, after the caller let go of it.
        auto out = std::make_shared<Decoded>();
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> done = promise->future();
        m_decoders.start([promise, out, bytes = std::move(bytes)]() mutable {
            promise->start();
            out->body = json::decodeStrict(bytes, &out->tooMany);
            bytes = QByteArray();
            promise->finish();
        });
        co_await done;
        body = std::move(out->body);
        tooMany = out->tooMany;
    }
    if (tooMany) throw ApiError(0, QStringLiteral("reply_too_large"));
    co_return body;
}

QCoro::Task<> Api::unauthorized(std::optional<QString> sentToken) {
    // A late 401 for a request that carried an older token must not end a newer session.
    if (sentToken != m_token) co_return;
    try {
        co_await logout();
    } catch (...) {
        // The backend refused the token: left in the store, it signs nobody in again.
        setState(std::nullopt, std::nullopt);
    }
    if (onUnauthorized) onUnauthorized();
}

QCoro::Task<QVariant> Api::call(QByteArray verb, QString path, std::optional<json::Body> body, Access access,
                                ms timeout) {
    const bool hasBody = body.has_value();
    QNetworkRequest req = request(path, access, hasBody);
    QByteArray payload = hasBody ? json::dump(*body) : QByteArray();
    Exchange ex = [req, verb, payload, hasBody](QNetworkAccessManager &http) -> QNetworkReply * {
        if (verb == "GET") return http.get(req);
        if (verb == "POST") return http.post(req, payload);
        if (verb == "PUT") return http.put(req, payload);
        if (verb == "DELETE" && !hasBody) return http.deleteResource(req);
        return http.sendCustomRequest(req, verb, payload);
    };
    co_return co_await _send(std::move(ex), access == Access::Bearer, timeout);
}

QCoro::Task<QVariant> Api::get(QString path) { co_return co_await call("GET", path, std::nullopt); }

QCoro::Task<QVariant> Api::post(QString path, std::optional<json::Body> body) {
    // (No conditional expression inside the co_await: g++ 12 destroys its temporary twice.)
    std::optional<json::Body> payload(json::Body::object());
    if (body) payload = std::move(body);
    co_return co_await call("POST", std::move(path), std::move(payload));
}

QCoro::Task<QVariant> Api::put(QString path, json::Body body) { co_return co_await call("PUT", path, std::move(body)); }

QCoro::Task<QVariant> Api::patch(QString path, json::Body body) {
    co_return co_await call("PATCH", path, std::move(body));
}

QCoro::Task<QVariant> Api::del(QString path) { co_return co_await call("DELETE", path, std::nullopt); }

QCoro::Task<QByteArray> Api::bytes(QString path) {
    const std::optional<QString> sentToken = m_token;
    const QNetworkRequest req = request(path, Access::Bearer, false);
    ReplyPtr reply(m_http.get(req));
    bool tooLarge = false;
    const int status = co_await finishWithin(reply.get(), kDefaultTimeout, &tooLarge);
    QByteArray body = tooLarge ? QByteArray() : HttpClient::readAllOf(reply.get());
    reply.reset();
    if (status == 401) co_await unauthorized(sentToken);
    if (status >= 200 && status <= 299) {
        if (tooLarge) throw ApiError(0, QStringLiteral("reply_too_large"));
        co_return body;
    }
    throw ApiError(status, QStringLiteral("request_failed"));
}

QString Api::absUrl(const QString &address) const {
    if (address.startsWith(QLatin1String("http"))) return address;
    return m_base + address;
}

// ---- sign-in state ---------------------------------------------------------------------

void Api::setState(std::optional<QString> token, std::optional<QVariantMap> user) {
    const bool changed = token != m_token || user != m_user;
    m_token = std::move(token);
    m_user = std::move(user);
    if (changed) emit sessionChanged();
}

QCoro::Task<> Api::restore() {
    auto &platform = plat::Platform::i();
    auto &kv = platform.kv();
    std::optional<QString> token;
    m_credentialsUnavailable = false;
    try {
        token = co_await platform.credentials().read(kTokenKey);
        if (token) {
            if (!acceptableToken(*token)) token.reset();  // unusable in a header: signed out
            else dropPlainToken();
        } else if (m_refusedPlainIn != kv.fileName()) {
            // An older build kept the token in the plain store: move it to the protected one.
            if (const auto legacy = kv.string(kTokenKey); legacy && acceptableToken(*legacy)) {
                co_await platform.credentials().write(kTokenKey, *legacy);
                token = legacy;
                dropPlainToken();
            }
        }
    } catch (const plat::PlatformError &) {
        // The protected store cannot be reached: start signed out for this run rather than
        // fall back to the token in the clear, which stays where it is, unread from now on.
        m_credentialsUnavailable = true;
        m_refusedPlainIn = kv.fileName();
        setState(std::nullopt, std::nullopt);
        co_return;
    }
    std::optional<QVariantMap> user;
    // A record far larger than any the backend sends (a damaged or planted settings file) is
    // no record: the start-up check of the token fetches the user again.
    if (const auto text = kv.string(kUserKey); text && text->size() <= kMaxStoredUser) {
        const QVariant v = json::decodeStrict(text->toUtf8());
        if (v.typeId() == QMetaType::QVariantMap) user = v.toMap();
    }
    setState(token, user);
}

void Api::dropPlainToken() {
    auto &kv = plat::Platform::i().kv();
    if (!kv.contains(kTokenKey)) return;
    // remove() syncs and reports whether the file was written.
    if (!kv.remove(kTokenKey))
        qWarning("tovimbra: the old plain-text session entry could not be removed from %s", qPrintable(kv.fileName()));
}

QCoro::Task<> Api::_save() {
    auto &platform = plat::Platform::i();
    auto &kv = platform.kv();
    if (!m_token) {
        co_await platform.credentials().remove(kTokenKey);
        kv.remove(kUserKey);
        co_return;
    }
    co_await platform.credentials().write(kTokenKey, *m_token);
    m_credentialsUnavailable = false;
    dropPlainToken();
    if (m_user)
        kv.setString(kUserKey, QString::fromUtf8(json::dump(json::fromVariant(*m_user))));
    else
        kv.remove(kUserKey);
}

QCoro::Task<> Api::logout() {
    // Signed out only once the stored token is gone: a token left in the store would sign the
    // user in again at the next start. A store that cannot remove it keeps the session as it
    // is and throws.
    auto &platform = plat::Platform::i();
    co_await platform.credentials().remove(kTokenKey);
    setState(std::nullopt, std::nullopt);
    platform.kv().remove(kUserKey);
}

QCoro::Task<> Api::_session(QVariant reply) {
    const QVariantMap m = reply.toMap();
    const QVariant token = m.value(QStringLiteral("token"));
    const QVariant user = m.value(QStringLiteral("user"));
    // A sign-in reply without a token or a user record is not a sign-in: keep what we have.
    if (reply.typeId() != QMetaType::QVariantMap || token.typeId() != QMetaType::QString ||
        !acceptableToken(token.toString()) || user.typeId() != QMetaType::QVariantMap)
        throw ApiError(200, QStringLiteral("request_failed"));
    const auto prevToken = m_token;
    const auto prevUser = m_user;
    setState(token.toString(), user.toMap());
    try {
        co_await _save();
    } catch (...) {
        setState(prevToken, prevUser);
        throw;
    }
}

QCoro::Task<> Api::useToken(QString token) {
    // Checked before it is held or sent: a line break would add a header to the request.
    if (!acceptableToken(token)) throw ApiError(200, QStringLiteral("request_failed"));
    const auto prevToken = m_token;
    const auto prevUser = m_user;
    setState(token, m_user);
    QVariant reply;
    try {
        reply = co_await get(QStringLiteral("/auth/me"));
    } catch (...) {
        // An unchecked token must not stay behind; unless something (a 401 sign-out, another
        // sign-in) has changed the state meanwhile, put the previous state back.
        if (m_token == token) setState(prevToken, prevUser);
        throw;
    }
    // Signed out or signed in anew while waiting: this reply belongs to nobody now.
    if (m_token != token) co_return;
    const QVariant user = reply.toMap().value(QStringLiteral("user"));
    if (user.typeId() != QMetaType::QVariantMap) {
        setState(prevToken, prevUser);
        throw ApiError(200, QStringLiteral("request_failed"));
    }
    setState(token, user.toMap());
    co_await _save();
}

// ---- shared routines -------------------------------------------------------------------

QString errText(const std::exception &error) {
    if (const auto *api = dynamic_cast<const ApiError *>(&error)) {
        QString key = QStringLiteral("err_") + api->code;
        if (api->code == QLatin1String("network"))
            key = api->noAnswer ? QStringLiteral("err_no_answer") : QStringLiteral("err_network");
        auto &t = I18n::instance();
        if constexpr (flags::isApple) {
            const QString ios = key + QStringLiteral("_ios");
            const QString text = t.t(ios);
            if (text != ios) return text;
        }
        const QString text = t.t(key);
        if (text != key) return text;
    }
    return I18n::instance().t(QStringLiteral("err_generic"));
}

QString errText(const std::exception_ptr &error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errText(e);
    } catch (...) {
    }
    return I18n::instance().t(QStringLiteral("err_generic"));
}
