#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <memory>

class BrowserDecision;

// The sign-in screen's state: e-mail and password sign-in, the browser sign-in on the
// loopback callback, the sign-in options that show the reset and sign-up links.
class LoginState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool showForgot READ showForgot NOTIFY optionsChanged)
    Q_PROPERTY(bool showRegister READ showRegister NOTIFY optionsChanged)
    // Browser sign-in: waiting for the browser to come back; the browser could not be
    // opened (the address is offered for copying); the account the browser signed in to,
    // waiting for the user to continue or cancel.
    Q_PROPERTY(bool browserWaiting READ browserWaiting NOTIFY browserChanged)
    Q_PROPERTY(bool browserOpenFailed READ browserOpenFailed NOTIFY browserChanged)
    Q_PROPERTY(QString browserLink READ browserLink CONSTANT)
    Q_PROPERTY(bool confirming READ confirming NOTIFY browserChanged)
    Q_PROPERTY(QString candidateName READ candidateName NOTIFY browserChanged)
    Q_PROPERTY(QString candidateEmail READ candidateEmail NOTIFY browserChanged)

public:
    static constexpr int kCallbackPort = 43823;
    static constexpr int kMaxTokenLength = 8192;

    explicit LoginState(QObject *parent = nullptr);
    ~LoginState() override;

    QString email() const { return m_email; }
    void setEmail(const QString &v);
    QString password() const { return m_password; }
    void setPassword(const QString &v);
    bool passwordHidden() const { return m_passwordHidden; }
    void setPasswordHidden(bool v);
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool showForgot() const { return m_options.value(QStringLiteral("forgot")).toBool(); }
    bool showRegister() const { return m_options.value(QStringLiteral("register")).toBool(); }
    bool browserWaiting() const { return m_browserWaiting; }
    bool browserOpenFailed() const { return m_browserOpenFailed; }
    QString browserLink() const { return browserAddress().toString(QUrl::FullyEncoded); }
    bool confirming() const { return m_confirming; }
    QString candidateName() const { return m_candidate.value(QStringLiteral("name")).toString(); }
    QString candidateEmail() const { return m_candidate.value(QStringLiteral("email")).toString(); }

    // The address the browser is sent to, with the loopback callback as `cb`.
    static QUrl browserAddress();
    // A token goes into a request header: visible ASCII only, no spaces, at most 8 KiB.
    static bool usableToken(const QString &token);

    // Each runs to its end; QML starts them and forgets them.
    QCoro::Task<> loadOptions();
    QCoro::Task<> signIn();
    QCoro::Task<> signInWithBrowser();

    Q_INVOKABLE void start();
    // For the view's asynchronous buttons: they spin until the attempt has ended.
    Q_INVOKABLE QCoro::QmlTask submit() { return signIn(); }
    Q_INVOKABLE QCoro::QmlTask browser() { return signInWithBrowser(); }
    // The waiting panel's cancel: gives up the browser sign-in, storing nothing.
    Q_INVOKABLE void cancelBrowser();
    // The answer to "continue as ...?": only true signs in.
    Q_INVOKABLE void confirmAccount(bool yes);
    // Puts the browser address on the clipboard, for a browser that could not be opened.
    Q_INVOKABLE void copyBrowserLink() const;

signals:
    void emailChanged();
    void passwordChanged();
    void passwordHiddenChanged();
    void errorChanged();
    void busyChanged();
    void optionsChanged();
    void browserChanged();

private:
    void setError(const QString &v);
    void setBusy(bool v);
    void setBrowser(bool waiting, bool openFailed, bool confirming, QVariantMap candidate = {});
    // The user record /auth/me gives for a token, without adopting it: nothing is stored and
    // a rejected token signs nobody out.
    static QCoro::Task<QVariantMap> accountOf(QString token);

    QString m_email, m_password, m_error;
    bool m_passwordHidden = true;
    bool m_busy = false;
    bool m_browserWaiting = false;
    bool m_browserOpenFailed = false;
    bool m_confirming = false;
    QVariantMap m_candidate;
    std::shared_ptr<BrowserDecision> m_decision;
    QVariantMap m_options;
    // False once the screen has gone; awaited steps check it before touching the state.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
