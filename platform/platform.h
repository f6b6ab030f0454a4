#pragma once
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "platform/credentialstore.h"
#include "platform/errors.h"
#include "platform/export.h"
#include "platform/facilities.h"
#include "platform/kvstore.h"

namespace plat {

// A handler of a named native channel: takes a method name and an argument.
using ChannelHandler = std::function<QCoro::Task<QVariant>(QString method, QVariant arg)>;

// The registry of native extensions. The host registers the real facilities at start, in
// its fixed order; tests register fakes. Facilities are looked up by their interface's kName.
class PLATFORM_EXPORT Platform {
public:
    static Platform &i();

    template <typename T>
    void install(std::shared_ptr<T> impl) {
        installRaw(QString::fromLatin1(T::kName), std::static_pointer_cast<Facility>(std::move(impl)));
    }
    template <typename T>
    T *get() const {
        return static_cast<T *>(getRaw(QString::fromLatin1(T::kName)));
    }
    template <typename T>
    void uninstall() {
        uninstallRaw(QString::fromLatin1(T::kName));
    }
    // Names of the installed facilities, in the order they were first installed.
    QStringList installed() const;

    // The protected credential storage; the Secret Service unless a test replaced it.
    CredentialStore &credentials();
    void setCredentials(std::shared_ptr<CredentialStore> store);

    KeyValueStore &kv();

    // Named native channels. invoke() throws PlatformError when nothing answers the channel.
    void setChannelHandler(const QString &channel, ChannelHandler handler);
    QCoro::Task<QVariant> invoke(QString channel, QString method, QVariant arg);
    bool hasChannelHandler(const QString &channel) const { return m_channels.contains(channel); }

private:
    Platform();
    void installRaw(const QString &name, std::shared_ptr<Facility> impl);
    void uninstallRaw(const QString &name);
    Facility *getRaw(const QString &name) const;

    QList<QPair<QString, std::shared_ptr<Facility>>> m_facilities;
    std::shared_ptr<CredentialStore> m_credentials;
    KeyValueStore m_kv;
    QHash<QString, ChannelHandler> m_channels;
};

}  // namespace plat
