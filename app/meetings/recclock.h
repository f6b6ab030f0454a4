#pragma once
// Time for the recorder and the voice sheet: a monotonic clock, one-shot callbacks and awaited
// waits. The real one runs on QTimers; tests drive a manual one so minutes pass at once.
#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class RecClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual qint64 nowMs() const = 0;
    // Calls fn once after ms; the id cancels it. Callbacks die with the clock.
    virtual int after(qint64 ms, std::function<void()> fn) = 0;
    virtual void cancel(int id) = 0;
    QCoro::Task<> sleep(qint64 ms);

    // The process-wide real clock, unless a test put its own in place.
    static RecClock &i();
    static void setInstance(std::shared_ptr<RecClock> clock);

signals:
    void woke(int id);
};

class QtRecClock : public RecClock {
public:
    QtRecClock();
    qint64 nowMs() const override { return m_start.elapsed(); }
    int after(qint64 ms, std::function<void()> fn) override;
    void cancel(int id) override;

private:
    QElapsedTimer m_start;
    QHash<int, QObject *> m_timers;
    int m_next = 0;
};

// Time moves only when the test says so; due callbacks run in time order.
class ManualRecClock : public RecClock {
public:
    qint64 nowMs() const override { return m_now; }
    int after(qint64 ms, std::function<void()> fn) override;
    void cancel(int id) override;
    // Moves time forward by ms, running every callback that falls due (and the event loop
    // after each, so awaited steps go on in order).
    void advance(qint64 ms);
    int pending() const { return int(m_due.size()); }

private:
    qint64 m_now = 0;
    int m_next = 0;
    std::multimap<qint64, std::pair<int, std::function<void()>>> m_due;
};

// What an awaited wait waits on.
class RecWaker : public QObject {
    Q_OBJECT
signals:
    void fired();
};

// A one-shot timer handle of a RecClock that cancels itself when it goes away.
class ClockTimer {
public:
    explicit ClockTimer(RecClock *clock = nullptr) : m_clock(clock) {}
    ~ClockTimer() { stop(); }
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;
    void setClock(RecClock *clock) { stop(); m_clock = clock; }
    void start(qint64 ms, std::function<void()> fn);
    void stop();
    bool active() const { return m_id >= 0; }

private:
    QPointer<RecClock> m_clock;
    int m_id = -1;
};
