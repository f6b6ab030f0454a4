#include "platform/credentialstore.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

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

}  // namespace

QCoro::Task<std::optional<QString>> KeychainStore::read(QString name) {
    auto *job = makeJob<QKeychain::ReadPasswordJob>(m_service, name);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const auto err = job->error();
    const QString text = job->textData();
    const QString msg = job->errorString();
    job->deleteLater();
    if (err == QKeychain::EntryNotFound) co_return std::nullopt;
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
