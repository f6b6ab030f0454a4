#pragma once
// Web sign-in through the system browser, for builds without a web engine: the authorisation
// page opens in the browser, which ends on an address of the callback scheme; the system
// starts a second copy of the program with that address (the scheme is registered for the
// user), and that copy hands it to this one over a local socket (handOverCallback).
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>

#include "platform/embeddedsignin.h"
#include "platform/export.h"

namespace plat {

// The local socket the running client listens on while a sign-in waits: one name per user
// (a named pipe on Windows, a socket file in the user's runtime folder elsewhere). Both ends
// check that the other runs as the same user before an address crosses.
PLATFORM_EXPORT QString callbackServerName();

class PLATFORM_EXPORT BrowserWebSignIn : public EmbeddedWebSignIn {
public:
    using ms = std::chrono::milliseconds;
    static constexpr ms kDefaultTimeout{300000};
    // A connection must deliver its whole message within this time.
    static constexpr ms kDefaultReadTimeout{5000};
    // The longest address accepted; a callback address is a few hundred bytes.
    static constexpr qsizetype kMaxMessage = 8192;

    explicit BrowserWebSignIn(QString serverName = callbackServerName());
    ~BrowserWebSignIn() override;

    // Opens `url` in the browser and yields the first valid address of `scheme` handed over.
    // Fails with a PlatformError whose text contains "CANCELED" on time-out, cancel() or a
    // newer attempt; with another PlatformError when the browser cannot be opened or the
    // socket cannot be listened on.
    QCoro::Task<QUrl> authenticate(QUrl url, QString scheme) override;
    void cancel();
    bool showsThePage() const override { return false; }
    void cancelWaiting() override { cancel(); }

    void setTimeout(ms timeout) { m_timeout = timeout; }
    void setReadTimeout(ms timeout) { m_readTimeout = timeout; }
    bool listening() const;
    QString serverName() const { return m_name; }

private:
    struct Attempt;
    void end(std::shared_ptr<Attempt> attempt);  // by value: it may be m_attempt itself
    void serve(const std::shared_ptr<Attempt> &attempt);

    QString m_name;
    ms m_timeout = kDefaultTimeout;
    ms m_readTimeout = kDefaultReadTimeout;
    std::shared_ptr<Attempt> m_attempt;
};

// What the second program ends with: exit code 0 when the running client took the address,
// 1 otherwise, with the line to print in that case (without the program's name).
struct HandOver {
    int exitCode = 1;
    QString line;
};

// Hands `address` to the client waiting on `serverName` and waits for its answer. Blocking;
// makes the Qt core application it needs when there is none yet. On Windows it first lets
// that client's process, and no other, take the foreground (the browser started this program,
// so the system would keep the client's window from rising).
PLATFORM_EXPORT HandOver handOverCallback(const QString &address, const QString &serverName = callbackServerName(),
                                          std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

#ifdef Q_OS_WIN
// The system call behind that permission (AllowSetForegroundWindow, given the process id);
// replaceable so tests can see whom it lets.
using ForegroundGrant = int(__stdcall *)(unsigned long processId);
PLATFORM_EXPORT ForegroundGrant &foregroundGrant();
#endif

}  // namespace plat
