/*
 * Helpers and request flows for the sign-up and password-reset screens. Each request coroutine
 * keeps its own copy of m_alive, holds a Running guard so busy stays true until it ends, and turns
 * any exception into interface text. Only after checking alive does it act on the result: it goes
 * home, emits pending, or sets an error tied to a field through refuse. Both sendCode methods
 * first check their fields locally and then hand the request to mailCode, which shows the code
 * step when the request succeeds.
 */
#include "app/account/registration.h"

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"

void goHome() { Navigator::i().resetTo(QStringLiteral("MainShell")); }

QString otpDigits(const QString &text) {
    QString out;
    for (const QChar c : text) {
        // Only ASCII digits are kept and the loop stops at the sixth one, so "12a34 5678" becomes
        // "123456".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
        if (out.size() == 6) break;
    }
    return out;
}

QString pendingNotice(const QString &org, bool orgRequest) {
    // An organisation that is itself waiting takes precedence over a plain organisation name.
    if (orgRequest) return tx(QStringLiteral("pending_text_org_request"), {{QStringLiteral("o"), org}});
    if (!org.isEmpty()) return tx(QStringLiteral("pending_text_org"), {{QStringLiteral("o"), org}});
    return tx(QStringLiteral("pending_text"));
}

QString authFailureText(const std::exception &e) {
    // A successful reply that is not a session (no token) is no sign-in, but no named
    // backend failure either.
    if (const auto *api = dynamic_cast<const ApiError *>(&e); api && api->status >= 200 && api->status < 300)
        return tx(QStringLiteral("err_generic"));
    return errText(e);
}

// ---- both flows ------------------------------------------------------------------------

QCoro::Task<> AuthFormState::mailCode(QCoro::Task<QVariant> request) {
    auto alive = m_alive;
    // Declared after the alive copy. Its destructor runs when the coroutine ends, whether it
    // returns or throws, and it checks its own alive copy.
    Running running(this);
    QString failure;
    try {
        // The reply's value is not used; only whether the request throws decides the outcome.
        co_await std::move(request);
    } catch (const std::exception &e) {
        failure = authFailureText(e);
    }
    if (!*alive) co_return;
    if (failure.isEmpty())
        setCodeSent(true);  // a resend leaves the code step shown
    else
        setError(failure);
}

// ---- sign-up ---------------------------------------------------------------------------

QCoro::Task<> RegisterState::sendCode() {
    setError({});
    // The name is checked before the e-mail, so when both are bad the keyboard goes to "name". The
    // e-mail only has to contain '@'.
    if (m_name.trimmed().isEmpty() || !mail().contains(QLatin1Char('@'))) {
        refuse(tx(QStringLiteral("err_invalid_input")),
               m_name.trimmed().isEmpty() ? QStringLiteral("name") : QStringLiteral("email"));
        co_return;
    }
    // Only the first failing check is reported: name or e-mail first, then the organisation name,
    // then the password.
    if (m_type == QLatin1String("org") && m_orgName.trimmed().isEmpty()) {
        refuse(tx(QStringLiteral("err_org_name_required")), QStringLiteral("orgName"));
        co_return;
    }
    // size counts UTF-16 code units, not characters.
    if (m_password.size() < 8) {
        refuse(tx(QStringLiteral("err_password_too_short")), QStringLiteral("password"));
        co_return;
    }
    // The organisation name goes along for both types, as the backend expects.
    co_await mailCode(Api::i().registerStart(m_name.trimmed(), mail(), m_password, m_orgName.trimmed(), m_type));
}

QCoro::Task<> RegisterState::verifyCode() {
    auto alive = m_alive;
    setError({});
    Running running(this);
    QString failure;
    Api::RegisterOutcome outcome;
    try {
        outcome = co_await Api::i().registerVerify(mail(), m_code.trimmed());
    } catch (const std::exception &e) {
        failure = authFailureText(e);
    }
    if (!*alive) co_return;
    if (!failure.isEmpty()) {
        refuse(failure, QStringLiteral("otp"));
    } else if (outcome.signedIn) {
        goHome();
    } else {
        // An absent organisation becomes an empty name, which pendingNotice shows as the plain
        // notice when orgPending is false.
        emit pending(outcome.org.value_or(QString()), outcome.orgPending);
    }
}

// ---- password reset --------------------------------------------------------------------

QCoro::Task<> ForgotState::sendCode() {
    setError({});
    if (!mail().contains(QLatin1Char('@'))) {
        refuse(tx(QStringLiteral("err_invalid_input")), QStringLiteral("email"));
        co_return;
    }
    co_await mailCode(Api::i().forgotStart(mail()));
}

QCoro::Task<> ForgotState::resetPassword() {
    auto alive = m_alive;
    setError({});
    // Checked before the Running guard, so a refused password never makes the screen busy.
    if (m_newPassword.size() < 8) {
        refuse(tx(QStringLiteral("err_password_too_short")), QStringLiteral("newPassword"));
        co_return;
    }
    Running running(this);
    QString failure;
    bool signedIn = false;
    try {
        signedIn = co_await Api::i().forgotVerify(mail(), m_code.trimmed(), m_newPassword);
    } catch (const std::exception &e) {
        failure = authFailureText(e);
    }
    if (!*alive) co_return;
    if (!failure.isEmpty())
        refuse(failure, QStringLiteral("otp"));
    else if (signedIn)
        goHome();
    else
        emit pending(QString(), false);
}
