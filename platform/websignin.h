#pragma once
// Browser sign-in in its loopback form: a one-shot HTTP listener on 127.0.0.1 that the
// backend's sign-in page redirects the browser to.
#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <chrono>
#include <memory>

#include "platform/export.h"
#include "platform/facilities.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace plat {

class PLATFORM_EXPORT WebSignIn : public Facility {
public:
    static constexpr const char *kName = "web_auth";
    // Listens on 127.0.0.1:port, opens `url` in the browser and yields the full address of
    // the callback request (with its query). Fails with a PlatformError whose text contains
    // "CANCELED" when the attempt is given up (time-out, application resumed, cancel()).
    virtual QCoro::Task<QUrl> authenticate(QUrl url, int port) = 0;
    // Gives up the attempt that is running, if any.
    virtual void cancel() = 0;
};

class PLATFORM_EXPORT LoopbackWebSignIn : public WebSignIn {
public:
    using ms = std::chrono::milliseconds;
    static constexpr ms kDefaultTimeout{300000};

    LoopbackWebSignIn();
    ~LoopbackWebSignIn() override;

    QCoro::Task<QUrl> authenticate(QUrl url, int port) override;
    void cancel() override;

    // How long an attempt waits for the callback (tests use a short one).
    void setTimeout(ms timeout) { m_timeout = timeout; }
    bool listening() const;

private:
    struct Attempt;
    void serve(QTcpSocket *socket, const std::shared_ptr<Attempt> &attempt);
    void end(std::shared_ptr<Attempt> attempt);  // by value: it may be m_attempt itself

    ms m_timeout = kDefaultTimeout;
    std::shared_ptr<Attempt> m_attempt;
};

// Raises the application's window and gives it the keyboard focus.
class PLATFORM_EXPORT BringToFront : public Facility {
public:
    static constexpr const char *kName = "bring_to_front";
    virtual void bringToFront() = 0;
};

class PLATFORM_EXPORT WindowBringToFront : public BringToFront {
public:
    void bringToFront() override;
};

// The page the browser shows after the callback: it closes itself.
PLATFORM_EXPORT QByteArray signInDonePage();

}  // namespace plat
