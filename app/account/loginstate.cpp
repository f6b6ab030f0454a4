#include "app/account/loginstate.h"

#include <QUrlQuery>

#include "app/account/registration.h"
#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "platform/platform.h"
#include "platform/websignin.h"

LoginState::LoginState(QObject *parent) : QObject(parent) {}

LoginState::~LoginState() {
    *m_alive = false;
    // Leaving the screen gives up a browser sign-in that is still waiting: the port closes.
    if (m_browserWaiting)
        if (auto *web = plat::Platform::i().get<plat::WebSignIn>()) web->cancel();
}

void LoginState::setEmail(const QString &v) {
    if (v == m_email) return;
    m_email = v;
    emit emailChanged();
}

void LoginState::setPassword(const QString &v) {
    if (v == m_password) return;
    m_password = v;
    emit passwordChanged();
}

void LoginState::setPasswordHidden(bool v) {
    if (v == m_passwordHidden) return;
    m_passwordHidden = v;
    emit passwordHiddenChanged();
}

void LoginState::setError(const QString &v) {
    if (v == m_error) return;
    m_error = v;
    emit errorChanged();
}

void LoginState::setBusy(bool v) {
    if (v == m_busy) return;
    m_busy = v;
    emit busyChanged();
}

QUrl LoginState::browserAddress() {
    const QString callback = QStringLiteral("http://localhost:%1/auth").arg(kCallbackPort);
    return QUrl(Api::i().base() + QStringLiteral("/api/auth/desktop?cb=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(callback)),
                QUrl::StrictMode);
}

bool LoginState::usableToken(const QString &token) {
    if (token.isEmpty()) return false;
    for (const QChar c : token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    return true;
}

void LoginState::start() { detached(loadOptions()); }

QCoro::Task<> LoginState::loadOptions() {
    auto alive = m_alive;
    QVariant reply;
    try {
        reply = co_await Api::i().authConfig();
    } catch (...) {
        co_return;  // the links stay hidden
    }
    if (!*alive || reply.typeId() != QMetaType::QVariantMap) co_return;
    m_options = reply.toMap();
    emit optionsChanged();
}

QCoro::Task<> LoginState::signIn() {
    if (m_busy) co_return;
    // Nothing to check against the backend: say so here, without a request.
    if (m_email.trimmed().isEmpty() || m_password.isEmpty()) {
        setError(tx(QStringLiteral("err_login_empty")));
        co_return;
    }
    auto alive = m_alive;
    setBusy(true);
    setError({});
    QString failure;
    bool pending = false;
    try {
        co_await Api::i().login(m_email.trimmed().toLower(), m_password);
    } catch (const ApiError &e) {
        if (e.code == QLatin1String("pending_approval"))
            pending = true;
        else if (e.code == QLatin1String("invalid_credentials"))
            failure = tx(QStringLiteral("err_login"));
        else if (e.code == QLatin1String("too_many_attempts"))
            failure = tx(QStringLiteral("err_too_many"));
        else
            failure = errText(e);
    } catch (const std::exception &e) {
        // The credential store or anything else: still tell the user it did not work.
        failure = errText(e);
    }
    if (!*alive) co_return;
    setBusy(false);
    if (pending) {
        Navigator::i().push(QStringLiteral("PendingScreen"));
    } else if (!failure.isEmpty()) {
        setError(failure);
    } else {
        goHome();
    }
}

QCoro::Task<> LoginState::signInWithBrowser() {
    if (m_busy) co_return;
    auto alive = m_alive;
    setBusy(true);
    setError({});
    bool cancelled = false;
    bool ok = false;
    try {
        auto *web = plat::Platform::i().get<plat::WebSignIn>();
        if (!web) throw plat::PlatformError(QStringLiteral("web sign-in: not available"));
        m_browserWaiting = true;
        const QUrl result = co_await web->authenticate(browserAddress(), kCallbackPort);
        if (!*alive) co_return;
        m_browserWaiting = false;
        if (auto *front = plat::Platform::i().get<plat::BringToFront>()) front->bringToFront();
        const QString token = QUrlQuery(result).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        if (!usableToken(token)) throw plat::PlatformError(QStringLiteral("no token"));
        // useToken puts the previous sign-in state back when /auth/me fails.
        co_await Api::i().useToken(token);
        ok = true;
    } catch (const std::exception &e) {
        cancelled = QString::fromUtf8(e.what()).contains(QLatin1String("CANCELED"));
    }
    if (!*alive) co_return;
    m_browserWaiting = false;
    setBusy(false);
    if (ok)
        goHome();
    else if (!cancelled)
        setError(tx(QStringLiteral("err_social")));
}
