/*
 * Drives the sign-in screen: a password sign-in through Api::login, and a browser sign-in where a
 * local callback delivers a token, the account it belongs to is fetched and shown, and only the
 * user's confirmation stores the session. Each coroutine keeps its own copy of the shared m_alive
 * flag and checks it after every await, because the screen can be destroyed while it waits. The
 * destructor clears that flag, cancels a browser sign-in still waiting and answers an open
 * question with no. m_busy keeps a second sign-in from starting, and each attempt ends in
 * navigation or an error text.
 */
#include "app/account/loginstate.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "app/account/registration.h"
#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "platform/platform.h"
#include "platform/errors.h"
#include "platform/websignin.h"

// The user's answer to "continue as ...?", outliving the screen that asks it.
class BrowserDecision : public QObject {
    Q_OBJECT
signals:
    // Emitted by confirmAccount, or with false by the destructor; signInWithBrowser waits on it to
    // learn the answer.
    void decided(bool yes);
};

LoginState::LoginState(QObject *parent) : QObject(parent) {
    // A locked or unreachable keyring looks like being signed out: say what it is.
    if (Api::i().credentialsUnavailable()) m_error = tx(QStringLiteral("err_keyring"));
}

// Clearing the shared flag first means every suspended coroutine sees that the screen is gone when
// it resumes and returns without touching members.
LoginState::~LoginState() {
    *m_alive = false;
    // Leaving the screen gives up a browser sign-in that is still waiting (the port closes)
    // or still asking whether to continue (nothing is stored).
    if (m_browserWaiting)
        if (auto *web = plat::Platform::i().get<plat::WebSignIn>()) web->cancel();
    // Answering no lets a sign-in waiting for the question resume; it then finds the flag cleared
    // and ends without storing the session.
    if (m_decision) emit m_decision->decided(false);
}

// These setters emit only when the value really changes, so writes of the same value from QML
// notify nothing.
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

// The whole callback address is percent-encoded into the cb parameter; a port of 5000, for
// example, gives cb=http%3A%2F%2Flocalhost%3A5000%2Fauth. StrictMode makes a malformed base an
// invalid URL rather than a silently corrected one.
QUrl LoginState::browserAddress() {
    const QString callback = QStringLiteral("http://localhost:%1/auth").arg(kCallbackPort);
    return QUrl(Api::i().base() + QStringLiteral("/api/auth/desktop?cb=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(callback)),
                QUrl::StrictMode);
}

// Only non-empty tokens of at most kMaxTokenLength characters, each printable ASCII (0x21 to
// 0x7e), pass, so no space, control or non-ASCII character reaches the Authorization header built
// in accountOf.
bool LoginState::usableToken(const QString &token) {
    if (token.isEmpty() || token.size() > kMaxTokenLength) return false;
    for (const QChar c : token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) return false;
    return true;
}

// Runs without being awaited; a failure only leaves the options unset.
void LoginState::start() { detached(loadOptions()); }

QCoro::Task<> LoginState::loadOptions() {
    auto alive = m_alive;
    QVariant reply;
    try {
        reply = co_await Api::i().authConfig();
    } catch (...) {
        co_return;  // the links stay hidden
    }
    // A reply that comes after the screen closed, or one that is not a map, leaves the options as
    // they were.
    if (!*alive || reply.typeId() != QMetaType::QVariantMap) co_return;
    m_options = reply.toMap();
    emit optionsChanged();
}

QCoro::Task<> LoginState::signIn() {
    // A second tap while a sign-in runs is ignored.
    if (m_busy) co_return;
    auto alive = m_alive;
    setBusy(true);
    setError({});
    QString failure;
    bool pending = false;
    try {
        // The address is trimmed and lower-cased, so the same email typed with spaces or capitals
        // signs in alike.
        co_await Api::i().login(m_email.trimmed().toLower(), m_password);
    } catch (const ApiError &e) {
        // Awaiting approval is not shown as an error: it leads to the pending screen instead.
        if (e.code == QLatin1String("pending_approval"))
            pending = true;
        else if (e.code == QLatin1String("invalid_credentials"))
            failure = tx(QStringLiteral("err_login"));
        else if (e.code == QLatin1String("too_many_attempts"))
            failure = tx(QStringLiteral("err_too_many"));
        else
            failure = errText(e);
    } catch (const plat::PlatformError &) {
        // The credential store refused the token: nothing was kept.
        failure = tx(QStringLiteral("err_keyring"));
    } catch (const std::exception &e) {
        failure = errText(e);
    }
    // The screen may have closed during login; its members must not be touched then.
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

// The four browser fields change together, with a single browserChanged when any of them differs.
void LoginState::setBrowser(bool waiting, bool openFailed, bool confirming, QVariantMap candidate) {
    if (waiting == m_browserWaiting && openFailed == m_browserOpenFailed && confirming == m_confirming &&
        candidate == m_candidate)
        return;
    m_browserWaiting = waiting;
    m_browserOpenFailed = openFailed;
    m_confirming = confirming;
    m_candidate = std::move(candidate);
    emit browserChanged();
}

// While waiting, the platform attempt is cancelled; while asking, it counts as the answer no.
void LoginState::cancelBrowser() {
    if (m_browserWaiting) {
        if (auto *web = plat::Platform::i().get<plat::WebSignIn>()) web->cancel();
    } else if (m_confirming) {
        confirmAccount(false);
    }
}

void LoginState::confirmAccount(bool yes) {
    if (!m_confirming || !m_decision) return;
    const auto decision = m_decision;  // the answer may end the attempt and drop the member
    emit decision->decided(yes);
}

void LoginState::copyBrowserLink() const {
    if (auto *clip = QGuiApplication::clipboard()) clip->setText(browserLink());
}

// The token under test is the bearer, and every other usual header is copied, so the check looks
// like a normal request of the client without using the stored session.
QCoro::Task<QVariantMap> LoginState::accountOf(QString token) {
    Api &api = Api::i();
    QNetworkRequest req(api._u(QStringLiteral("/auth/me")));
    // The client's usual headers, with this token as the bearer.
    req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    for (const auto &[name, value] : api._h())
        if (name != "Authorization") req.setRawHeader(name, value);
    Api::Exchange exchange = [req](QNetworkAccessManager &http) { return http.get(req); };
    const QVariant reply = co_await api._send(std::move(exchange), /*auth=*/false);
    const QVariant user = reply.toMap().value(QStringLiteral("user"));
    // A reply without a user map counts as a failed request even though the server answered.
    if (reply.typeId() != QMetaType::QVariantMap || user.typeId() != QMetaType::QVariantMap)
        throw ApiError(200, QStringLiteral("request_failed"));
    co_return user.toMap();
}

QCoro::Task<> LoginState::signInWithBrowser() {
    // The same guard as signIn: one attempt at a time.
    if (m_busy) co_return;
    auto alive = m_alive;
    setBusy(true);
    setError({});
    // Failed is the starting value, so any exception not recognised as a cancellation ends in the
    // generic sign-in error.
    enum class Outcome { SignedIn, Quiet, Failed, Keyring } outcome = Outcome::Failed;
    try {
        auto *web = plat::Platform::i().get<plat::WebSignIn>();
        if (!web) throw plat::PlatformError(QStringLiteral("web sign-in: not available"));
        setBrowser(true, false, false);
        // Locals, not temporaries inside co_await (g++ 12 destroys those twice).
        plat::WebSignIn::OpenedFn onOpened = [this, alive](bool opened) {
            // Only a still-waiting attempt is updated; opened false marks that the browser could
            // not be started, leaving the link to copy.
            if (*alive && m_browserWaiting) setBrowser(true, !opened, false);
        };
        const QUrl address = browserAddress();
        std::unique_ptr<plat::WebCallback> callback =
            co_await web->authenticate(address, kCallbackPort, std::move(onOpened));
        if (!*alive) co_return;  // the callback goes with the failure page
        setBrowser(false, false, false);
        if (auto *front = plat::Platform::i().get<plat::BringToFront>()) front->bringToFront();

        const QUrlQuery query(callback->url());
        const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        // A callback with no token, or an unusable one, tells the browser it failed before the
        // attempt ends as Failed.
        if (!query.hasQueryItem(QStringLiteral("token")) || !usableToken(token)) {
            callback->answer(false);
            throw plat::PlatformError(QStringLiteral("web sign-in: no usable token"));
        }
        QVariantMap user;
        try {
            user = co_await accountOf(token);
        } catch (...) {
            // The browser hears of the failure too before the error goes on to the outer handler.
            callback->answer(false);
            throw;
        }
        // The screen may have gone meanwhile: then nothing is kept, and the browser is told.
        if (!*alive) co_return;
        callback->answer(true);

        // Anyone on this machine, or any web page, can call the callback first: the user
        // sees whose account it is before anything is kept.
        auto decision = std::make_shared<BrowserDecision>();
        m_decision = decision;
        setBrowser(false, false, true, user);
        const std::optional<bool> answer = co_await qCoro(decision.get(), &BrowserDecision::decided);
        if (!*alive) co_return;
        m_decision.reset();
        setBrowser(false, false, false);
        // An empty answer is treated as no: nothing is stored and no error is shown.
        if (!answer.value_or(false)) {
            outcome = Outcome::Quiet;
        } else {
            try {
                QVariantMap session;
                session.insert(QStringLiteral("token"), token);
                session.insert(QStringLiteral("user"), user);
                co_await Api::i()._session(session);
                outcome = Outcome::SignedIn;
            } catch (const plat::PlatformError &) {
                // The store refused the session, which is reported as a keyring problem rather
                // than a sign-in failure.
                outcome = Outcome::Keyring;
            }
        }
    } catch (const std::exception &e) {
        // A cancelled attempt, whose error text contains CANCELED, ends quietly without an error.
        if (QString::fromUtf8(e.what()).contains(QLatin1String("CANCELED"))) outcome = Outcome::Quiet;
    }
    if (!*alive) co_return;
    // Reset on every path, so a later confirmAccount cannot reach the decision of a finished
    // attempt.
    m_decision.reset();
    setBrowser(false, false, false);
    setBusy(false);
    switch (outcome) {
    case Outcome::SignedIn: goHome(); break;
    case Outcome::Quiet: break;
    case Outcome::Failed: setError(tx(QStringLiteral("err_social"))); break;
    case Outcome::Keyring: setError(tx(QStringLiteral("err_keyring"))); break;
    }
}

#include "loginstate.moc"
