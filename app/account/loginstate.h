#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <memory>

#include "app/core/json.h"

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

public:
    static constexpr int kCallbackPort = 43823;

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
    bool showForgot() const { return json::flag(m_options, QStringLiteral("forgot")); }
    bool showRegister() const { return json::flag(m_options, QStringLiteral("register")); }

    // The address the browser is sent to, with the loopback callback as `cb`.
    static QUrl browserAddress();
    // A token goes into a request header: visible ASCII only, no spaces.
    static bool usableToken(const QString &token);

    // Each runs to its end; QML starts them and forgets them.
    QCoro::Task<> loadOptions();
    QCoro::Task<> signIn();
    QCoro::Task<> signInWithBrowser();

    Q_INVOKABLE void start();
    // For the view's asynchronous buttons: they spin until the attempt has ended.
    Q_INVOKABLE QCoro::QmlTask submit() { return signIn(); }
    Q_INVOKABLE QCoro::QmlTask browser() { return signInWithBrowser(); }

signals:
    void emailChanged();
    void passwordChanged();
    void passwordHiddenChanged();
    void errorChanged();
    void busyChanged();
    void optionsChanged();

private:
    void setError(const QString &v);
    void setBusy(bool v);

    QString m_email, m_password, m_error;
    bool m_passwordHidden = true;
    bool m_busy = false;
    bool m_browserWaiting = false;
    QVariantMap m_options;
    // False once the screen has gone; awaited steps check it before touching the state.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
