#pragma once
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

#include "app/core/json.h"

class QNetworkReply;

// The one failure of backend requests. status is 0 for connection failures and time-outs.
struct ApiError : std::exception {
    ApiError(int status, QString code);
    int status = 0;
    QString code;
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
    QCoro::Task<> _save();
    QCoro::Task<> logout();
    QCoro::Task<> _session(QVariant reply);
    QCoro::Task<> useToken(QString token);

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

    QNetworkAccessManager m_http;
    QString m_base;
    std::optional<QString> m_token;
    std::optional<QVariantMap> m_user;
    std::optional<ms> m_timeoutCap;
};

// Interface text for any failure: "err_<code>", "err_network", else "err_generic".
QString errText(const std::exception_ptr &error);
QString errText(const std::exception &error);

// Seconds as a clock text (05:07, 1:02:03) and back.
QString fmtTs(double seconds);
qint64 parseTs(const QString &text);

// QML access to the shared formatting routines.
class Fmt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString ts(double seconds) const { return fmtTs(seconds); }
    Q_INVOKABLE int parse(const QString &text) const { return int(parseTs(text)); }
};
