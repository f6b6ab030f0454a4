/*
 * Holds the process-wide registry. Facilities sit in an ordered list of name and pointer pairs
 * searched one by one. A credential store is made on first request, and a hash of channel handlers
 * is used by invoke().
 */
#include "platform/platform.h"

namespace plat {

Platform::Platform() = default;

Platform &Platform::i() {
    static Platform instance;
    return instance;
}

// Installing under a name already present replaces the pointer in place, so installed() keeps the
// order of first installation.
void Platform::installRaw(const QString &name, std::shared_ptr<Facility> impl) {
    for (auto &entry : m_facilities) {
        if (entry.first == name) {
            entry.second = std::move(impl);
            return;
        }
    }
    m_facilities.append({name, std::move(impl)});
}

void Platform::uninstallRaw(const QString &name) {
    // Removes every entry with that name; installRaw keeps names unique, so that is at most one.
    m_facilities.removeIf([&](const auto &e) { return e.first == name; });
}

Facility *Platform::getRaw(const QString &name) const {
    for (const auto &entry : m_facilities)
        if (entry.first == name) return entry.second.get();
    return nullptr;
}

QStringList Platform::installed() const {
    QStringList names;
    for (const auto &entry : m_facilities) names << entry.first;
    return names;
}

CredentialStore &Platform::credentials() {
    // The default store is made only when none is set, so setCredentials(nullptr) leads to a fresh
    // default on the next call.
    if (!m_credentials) m_credentials = std::make_shared<KeychainStore>();
    return *m_credentials;
}

void Platform::setCredentials(std::shared_ptr<CredentialStore> store) { m_credentials = std::move(store); }

KeyValueStore &Platform::kv() { return m_kv; }

void Platform::setChannelHandler(const QString &channel, ChannelHandler handler) {
    // An empty handler unregisters the channel instead of storing a handler that cannot be called.
    if (handler)
        m_channels.insert(channel, std::move(handler));
    else
        m_channels.remove(channel);
}

QCoro::Task<QVariant> Platform::invoke(QString channel, QString method, QVariant arg) {
    const auto it = m_channels.constFind(channel);
    if (it == m_channels.constEnd())
        throw PlatformError(QStringLiteral("no handler for channel ") + channel);
    // Copied before awaiting, so replacing or removing the channel while the call is suspended
    // does not destroy the handler that is running.
    ChannelHandler handler = it.value();
    co_return co_await handler(method, arg);
}

}  // namespace plat
