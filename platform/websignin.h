#pragma once
// Browser sign-in in its loopback form: an HTTP listener on 127.0.0.1 that the backend's
// sign-in page redirects the browser to.
#include <QCoroTask>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/export.h"
#include "platform/facilities.h"

class QTcpSocket;

namespace plat {

// The browser's return to the callback address. Its connection is held open until the
// sign-in has checked what it brought, so the browser is told the truth.
class PLATFORM_EXPORT WebCallback {
public:
    virtual ~WebCallback();
    // The full address of the request, with its query.
    virtual QUrl url() const = 0;
    // Sends the done page (accepted) or the failure page and closes; only the first answer
    // counts. A callback dropped unanswered, or held too long, gets the failure page.
    virtual void answer(bool accepted) = 0;
};

class PLATFORM_EXPORT WebSignIn : public Facility {
public:
    static constexpr const char *kName = "web_auth";
    // Called once the browser was asked to open the address: false when it could not be
    // opened (the listener keeps waiting, so the address can be opened by hand).
    using OpenedFn = std::function<void(bool opened)>;
    // Listens on 127.0.0.1:port, opens `url` in the browser and yields the first callback
    // that carries `token` or `error`. Fails with a PlatformError whose text contains
    // "CANCELED" when the attempt is given up (time-out, cancel(), a newer attempt).
    virtual QCoro::Task<std::unique_ptr<WebCallback>> authenticate(QUrl url, int port, OpenedFn onOpened = {}) = 0;
    // Gives up the attempt that is running, if any.
    virtual void cancel() = 0;
};

class PLATFORM_EXPORT LoopbackWebSignIn : public WebSignIn {
public:
    using ms = std::chrono::milliseconds;
    static constexpr ms kDefaultTimeout{300000};
    // A connection must deliver its whole request within this time.
    static constexpr ms kDefaultRequestTimeout{10000};
    // Bound on holding the browser's connection while the token is checked.
    static constexpr ms kDefaultHoldTimeout{90000};
    // Connections being read at once; more are closed on arrival.
    static constexpr int kMaxConnections = 16;

    LoopbackWebSignIn();
    ~LoopbackWebSignIn() override;

    QCoro::Task<std::unique_ptr<WebCallback>> authenticate(QUrl url, int port, OpenedFn onOpened = {}) override;
    void cancel() override;

    // Tests use short ones.
    void setTimeout(ms timeout) { m_timeout = timeout; }
    void setRequestTimeout(ms timeout) { m_requestTimeout = timeout; }
    void setHoldTimeout(ms timeout) { m_holdTimeout = timeout; }
    bool listening() const;
    // Connections of the running attempt that are still being read.
    int openConnections() const;

private:
    struct Attempt;
    void serve(QTcpSocket *socket, const std::shared_ptr<Attempt> &attempt);
    void end(std::shared_ptr<Attempt> attempt);  // by value: it may be m_attempt itself

    ms m_timeout = kDefaultTimeout;
    ms m_requestTimeout = kDefaultRequestTimeout;
    ms m_holdTimeout = kDefaultHoldTimeout;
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

// The page the browser shows after an accepted callback: it closes itself.
PLATFORM_EXPORT QByteArray signInDonePage();
// The page of a rejected or failed callback.
PLATFORM_EXPORT QByteArray signInFailedPage();

}  // namespace plat
