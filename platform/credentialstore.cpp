#include "platform/credentialstore.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <qt6keychain/keychain.h>
#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#endif

#include "platform/errors.h"

namespace plat {

CredentialStore::~CredentialStore() = default;

void CredentialStore::prefetch(const QStringList &) {}

KeychainStore::KeychainStore(QString service) : m_service(std::move(service)) {}

namespace {
// Every QtKeychain job runs on one thread of its own, for all stores of the process (QtKeychain
// queues its jobs in one object, which lives in the thread that used it first). Its Secret
// Service round trips then go on while the window and the engine are being made, before the
// event loop turns, and never wait for a busy interface thread.
QThread *keychainThread() {
    static QThread *thread = [] {
        auto *t = new QThread;  // lives as long as the process
        t->setObjectName(QStringLiteral("keychain"));
        t->start();
        qAddPostRoutine([] {
            keychainThread()->quit();
            keychainThread()->wait(2000);
        });
        return t;
    }();
    return thread;
}

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString text;
    QString message;
    bool locked = false;  // not found, but the Secret Service lists it: the keyring is locked
};

#ifdef Q_OS_LINUX
// The Secret Service answers for a locked entry as for a missing one once its unlock prompt
// is dismissed or cannot be shown. Its search still lists locked entries (by their
// attributes, without their secrets): that tells the two apart. Blocking, on the keychain
// thread.
bool lockedEntryExists(const QString &service, const QString &name) {
    using Attributes = QMap<QString, QString>;
    static const int registered = (qDBusRegisterMetaType<Attributes>(), 0);
    Q_UNUSED(registered);
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                    QStringLiteral("/org/freedesktop/secrets"),
                                                    QStringLiteral("org.freedesktop.Secret.Service"),
                                                    QStringLiteral("SearchItems"));
    // The attributes QtKeychain files its entries under.
    m << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), name}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return false;
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    return !locked.isEmpty();
}
#endif

enum class Op { Read, Write, Remove };

// Runs one job on the keychain thread; the future ends with its outcome.
QFuture<Outcome> runJob(Op op, QString service, QString name, QString value = {}) {
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    auto *anchor = new QObject;
    anchor->moveToThread(keychainThread());
    QMetaObject::invokeMethod(anchor, [=] {
        anchor->deleteLater();
        QKeychain::Job *job = nullptr;
        if (op == Op::Read) job = new QKeychain::ReadPasswordJob(service);
        else if (op == Op::Write) job = new QKeychain::WritePasswordJob(service);
        else job = new QKeychain::DeletePasswordJob(service);
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        job->setKey(name);
        if (op == Op::Write) static_cast<QKeychain::WritePasswordJob *>(job)->setTextData(value);
        QObject::connect(job, &QKeychain::Job::finished, job, [=] {
            Outcome o;
            o.error = job->error();
            o.message = job->errorString();
            if (op == Op::Read) {
                o.text = static_cast<QKeychain::ReadPasswordJob *>(job)->textData();
#ifdef Q_OS_LINUX
                if (o.error == QKeychain::EntryNotFound) o.locked = lockedEntryExists(service, name);
#endif
            }
            job->deleteLater();
            promise->addResult(o);
            promise->finish();
        });
        job->start();
    });
    return future;
}
}  // namespace

void KeychainStore::prefetch(const QStringList &names) {
    // Tasks run eagerly up to their first wait: the requests are on their way from here.
    for (const QString &name : names)
        if (!m_ahead.count(name)) m_ahead.emplace(name, fetch(name));
}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString name) {
    if (auto it = m_ahead.find(name); it != m_ahead.end()) {
        auto ahead = std::move(it->second);
        m_ahead.erase(it);
        co_return co_await ahead;
    }
    co_return co_await fetch(name);
}

QCoro::Task<std::optional<QString>> KeychainStore::fetch(QString name) {
    const Outcome o = co_await runJob(Op::Read, m_service, name);
    if (o.error == QKeychain::EntryNotFound) {
        if (o.locked) throw PlatformError(QStringLiteral("credential store: the keyring is locked"));
        co_return std::nullopt;
    }
    if (o.error != QKeychain::NoError) throw PlatformError(QStringLiteral("credential store: ") + o.message);
    co_return o.text;
}

QCoro::Task<> KeychainStore::write(QString name, QString value) {
    m_ahead.erase(name);  // read ahead of this write: stale
    const Outcome o = co_await runJob(Op::Write, m_service, name, value);
    if (o.error != QKeychain::NoError) throw PlatformError(QStringLiteral("credential store: ") + o.message);
}

QCoro::Task<> KeychainStore::remove(QString name) {
    m_ahead.erase(name);
    const Outcome o = co_await runJob(Op::Remove, m_service, name);
    if (o.error != QKeychain::NoError && o.error != QKeychain::EntryNotFound)
        throw PlatformError(QStringLiteral("credential store: ") + o.message);
}

}  // namespace plat
