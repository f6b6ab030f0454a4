#pragma once
// Holds stand-in replies until the test lets them go, so tests decide which of two
// overlapping requests is answered first without waiting on a clock.
#include <condition_variable>
#include <mutex>

#include <QCoroTask>

#include "app/core/api.h"
#include "testserver.h"

namespace testenv {

class Gate {
public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Waits for open(), on whichever thread calls it (a stand-in handler's).
    void wait() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }
    // A handler that waits for open() (on the server's connection thread), then answers.
    devserver::Handler hold(devserver::Response reply) {
        return [this, reply](const devserver::Request &) {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_open; });
            ++m_served;
            return reply;
        };
    }
    // Replies let go so far (their handlers have returned).
    int served() {
        std::lock_guard lock(m_mutex);
        return m_served;
    }
    ~Gate() { open(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    int m_served = 0;
};

// One more exchange with the stand-in, answered at once: a reply sent before it was asked
// for has been taken in by the client when it completes.
inline QCoro::Task<> roundTrip(devserver::TestServer &srv) {
    srv.on("GET", "/api/round-trip", devserver::Response::json(200, "{}"));
    co_await Api::i().get(QStringLiteral("/round-trip"));
}

}  // namespace testenv
