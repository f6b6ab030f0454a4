#include "app/notifications/push.h"

#include "app/core/api.h"

Push &Push::i() {
    static Push *instance = new Push;
    return *instance;
}

Push *Push::create(QQmlEngine *, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&i(), QQmlEngine::CppOwnership);
    return &i();
}

QCoro::Task<std::optional<QString>> Push::status() {
    // Only the phone set-up makes Push ready; the desktop has no permission to report.
    co_return std::nullopt;
}

QCoro::Task<bool> Push::request() { co_return false; }

QCoro::Task<> Push::registerDevice() {
    // Without a set-up there is no permission and no device token to send.
    co_return;
}

QCoro::Task<> Push::unregister() {
    if (!m_token || !Api::i().signedIn()) co_return;
    try {
        json::Body b{{"token", m_token->toStdString()}};
        co_await Api::i().post(QStringLiteral("/m/push/unregister"), std::move(b));
    } catch (...) {
        // a withdrawal that fails changes nothing for the user
    }
}
