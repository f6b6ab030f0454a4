#include "platform/credentialstore.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>
#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <memory>
#endif

#include "platform/errors.h"

namespace plat {

CredentialStore::~CredentialStore() = default;

KeychainStore::KeychainStore(QString service) : m_service(std::move(service)) {}

namespace {
template <typename Job>
Job *makeJob(const QString &service, const QString &name) {
    auto *job = new Job(service);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(name);
    return job;
}

#ifdef Q_OS_LINUX
// The Secret Service answers for a locked entry as for a missing one once its unlock prompt
// is dismissed or cannot be shown. Its search still lists locked entries (by their
// attributes, without their secrets): that tells the two apart.
QCoro::Task<bool> lockedEntryExists(QString service, QString name) {
    using Attributes = QMap<QString, QString>;
    static const int registered = (qDBusRegisterMetaType<Attributes>(), 0);
    Q_UNUSED(registered);
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                    QStringLiteral("/org/freedesktop/secrets"),
                                                    QStringLiteral("org.freedesktop.Secret.Service"),
                                                    QStringLiteral("SearchItems"));
    // The attributes QtKeychain files its entries under.
    m << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), name}});
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(QDBusConnection::sessionBus().asyncCall(m, 5000));
    if (!watcher->isFinished()) co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = *watcher;
    co_return reply.isValid() && !reply.argumentAt<1>().isEmpty();
}
#endif

}  // namespace

QCoro::Task<std::optional<QString>> KeychainStore::read(QString name) {
    auto *job = makeJob<QKeychain::ReadPasswordJob>(m_service, name);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto err = job->error();
    const QString text = job->textData();
    const QString msg = job->errorString();
    job->deleteLater();
    if (err == QKeychain::EntryNotFound) {
#ifdef Q_OS_LINUX
        if (co_await lockedEntryExists(m_service, name))
            throw PlatformError(QStringLiteral("credential store: the keyring is locked"));
#endif
        co_return std::nullopt;
    }
    if (err != QKeychain::NoError) throw PlatformError(QStringLiteral("credential store: ") + msg);
    co_return text;
}

QCoro::Task<> KeychainStore::write(QString name, QString value) {
    auto *job = makeJob<QKeychain::WritePasswordJob>(m_service, name);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto err = job->error();
    const QString msg = job->errorString();
    job->deleteLater();
    if (err != QKeychain::NoError) throw PlatformError(QStringLiteral("credential store: ") + msg);
}

QCoro::Task<> KeychainStore::remove(QString name) {
    auto *job = makeJob<QKeychain::DeletePasswordJob>(m_service, name);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto err = job->error();
    const QString msg = job->errorString();
    job->deleteLater();
    if (err != QKeychain::NoError && err != QKeychain::EntryNotFound)
        throw PlatformError(QStringLiteral("credential store: ") + msg);
}

}  // namespace plat
