#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <memory>

// Ends every successful sign-in: the main shell becomes the only screen.
void goHome();
// The code field's text: digits only, at most six ("123 456" pasted becomes "123456").
QString otpDigits(const QString &text);
// The pending-approval notice for an organisation name (empty: none) and whether the
// organisation itself waits.
QString pendingNotice(const QString &org, bool orgRequest);
// Interface text of a failed sign-up or reset request.
QString authFailureText(const std::exception &e);

// QML access to the shared pieces of the sign-in flows.
class AuthFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void goHome() const { ::goHome(); }
    Q_INVOKABLE QString otpDigits(const QString &text) const { return ::otpDigits(text); }
    Q_INVOKABLE QString pendingNotice(const QString &org, bool orgRequest) const {
        return ::pendingNotice(org, orgRequest);
    }
};

// Shared by the sign-up and reset screens: the e-mail as it is sent, the code step, the
// error banner.
class AuthFormState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString mail READ mail NOTIFY changed)
    Q_PROPERTY(bool codeSent READ codeSent NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    using QObject::QObject;
    // True while a request of this screen runs (the main button shows its spinner).
    bool busy() const { return m_running > 0; }
    ~AuthFormState() override { *m_alive = false; }

    QString email() const { return m_email; }
    void setEmail(const QString &v) { set(m_email, v); }
    QString code() const { return m_code; }
    void setCode(const QString &v) { set(m_code, otpDigits(v)); }
    // The e-mail trimmed and lower-cased: what every request and text uses.
    QString mail() const { return m_email.trimmed().toLower(); }
    bool codeSent() const { return m_codeSent; }
    QString error() const { return m_error; }

signals:
    void changed();
    // The account waits for approval: the screen is replaced by the notice.
    void pending(const QString &org, bool orgRequest);
    // An error was set that belongs to one field ("name", "email", "orgName", "password",
    // "newPassword", "otp"): the screen puts the keyboard there.
    void fieldRefused(const QString &field);

protected:
    void set(QString &field, const QString &v) {
        if (field == v) return;
        field = v;
        emit changed();
    }
    void setCodeSent(bool v) {
        if (m_codeSent == v) return;
        m_codeSent = v;
        emit changed();
    }
    void setError(const QString &v) { set(m_error, v); }
    void refuse(const QString &text, const QString &field) {
        setError(text);
        emit fieldRefused(field);
    }
    // Awaits a request that mails a code: the code step shows on success, the failure's
    // text otherwise.
    QCoro::Task<> mailCode(QCoro::Task<QVariant> request);

    // Counts a running request for as long as it lives, whichever way it ends.
    struct Running {
        explicit Running(AuthFormState *s) : state(s), alive(s->m_alive) {
            ++state->m_running;
            emit state->changed();
        }
        ~Running() {
            if (!*alive) return;
            --state->m_running;
            emit state->changed();
        }
        AuthFormState *state;
        std::shared_ptr<bool> alive;
    };

    QString m_email, m_code, m_error;
    bool m_codeSent = false;
    int m_running = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class RegisterState : public AuthFormState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString orgName READ orgName WRITE setOrgName NOTIFY changed)

public:
    using AuthFormState::AuthFormState;
    QString type() const { return m_type; }
    void setType(const QString &v) { set(m_type, v == QLatin1String("org") ? v : QStringLiteral("personal")); }
    QString name() const { return m_name; }
    void setName(const QString &v) { set(m_name, v); }
    QString password() const { return m_password; }
    void setPassword(const QString &v) { set(m_password, v); }
    QString orgName() const { return m_orgName; }
    void setOrgName(const QString &v) { set(m_orgName, v); }

    QCoro::Task<> sendCode();
    QCoro::Task<> verifyCode();
    Q_INVOKABLE QCoro::QmlTask start() { return sendCode(); }
    Q_INVOKABLE QCoro::QmlTask verify() { return verifyCode(); }

private:
    QString m_type = QStringLiteral("personal");
    QString m_name, m_password, m_orgName;
};

class ForgotState : public AuthFormState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)

public:
    using AuthFormState::AuthFormState;
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &v) { set(m_newPassword, v); }

    QCoro::Task<> sendCode();
    QCoro::Task<> resetPassword();
    Q_INVOKABLE QCoro::QmlTask start() { return sendCode(); }
    Q_INVOKABLE QCoro::QmlTask reset() { return resetPassword(); }

private:
    QString m_newPassword;
};
