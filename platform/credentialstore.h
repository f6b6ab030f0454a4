#pragma once
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "platform/export.h"

namespace plat {

// Protected storage for secrets of the signed-in OS user (one text per name).
// read() yields nothing when the name holds no entry and throws PlatformError when the
// store itself cannot be reached.
class PLATFORM_EXPORT CredentialStore {
public:
    virtual ~CredentialStore();
    virtual QCoro::Task<std::optional<QString>> read(QString name) = 0;
    virtual QCoro::Task<> write(QString name, QString value) = 0;
    virtual QCoro::Task<> remove(QString name) = 0;
    // Starts reading these entries at once, so that the first read() of each finds its answer
    // (value, absence or failure) ready or on its way; a write or removal in between drops it.
    // Nothing by default.
    virtual void prefetch(const QStringList &names);
};

// The Secret Service (Linux) / Credential Manager (Windows) through QtKeychain, service
// "Tovimbra". There is deliberately no plaintext fallback.
class PLATFORM_EXPORT KeychainStore : public CredentialStore {
public:
    explicit KeychainStore(QString service = QStringLiteral("Tovimbra"));
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString value) override;
    QCoro::Task<> remove(QString name) override;
    // The program asks for the entries its start-up reads before it builds its window.
    void prefetch(const QStringList &names) override;

private:
    QCoro::Task<std::optional<QString>> fetch(QString name);
    QString m_service;
    std::map<QString, QCoro::Task<std::optional<QString>>> m_ahead;
};

}  // namespace plat
