#pragma once
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>

// Push messaging. Only phones have a push client; this desktop build has none, so Push is
// never set up: status() yields nothing, request() false, and register/unregister send
// nothing because no device token is ever known.
class Push : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Push &i();
    static Push *create(QQmlEngine *, QJSEngine *);

    bool ready() const { return m_ready; }
    QCoro::Task<std::optional<QString>> status();
    QCoro::Task<bool> request();
    QCoro::Task<> registerDevice();
    QCoro::Task<> unregister();

private:
    explicit Push(QObject *parent = nullptr) : QObject(parent) {}
    bool m_ready = false;               // set only by the phone set-up, which this build lacks
    std::optional<QString> m_token;     // the device token; no desktop source gives one
};
