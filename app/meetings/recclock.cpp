/*
 * Gives recording code one time source: a replaceable process-wide clock with one-shot callbacks
 * named by integer ids, and an awaitable sleep built on them. QtRecClock gives each callback its
 * own single-shot QTimer owned by the clock. ManualRecClock keeps callbacks in a time-ordered
 * multimap and runs them only inside advance. ClockTimer holds one id, so restarting, retargeting
 * or destroying it cancels the pending callback.
 */
#include "app/meetings/recclock.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <QTimer>

namespace {
std::shared_ptr<RecClock> &slot() {
    static std::shared_ptr<RecClock> clock;
    return clock;
}
}  // namespace

RecClock &RecClock::i() {
    if (!slot()) slot() = std::make_shared<QtRecClock>();
    return *slot();
}

void RecClock::setInstance(std::shared_ptr<RecClock> clock) { slot() = std::move(clock); }

QCoro::Task<> RecClock::sleep(qint64 ms) {
    RecWaker waker;
    const QPointer<RecWaker> w(&waker);
    const QPointer<RecClock> clock(this);
    // The callback holds only a guarded pointer to the waker, so a firing after the coroutine
    // frame is gone does nothing.
    const int id = after(ms, [w] {
        if (w) emit w->fired();
    });
    // Gone before it fired (the waiting task was dropped): nothing may call into it later.
    struct Cancel {
        QPointer<RecClock> clock;
        int id;
        ~Cancel() {
            if (clock) clock->cancel(id);
        }
    } cancel{clock, id};
    co_await qCoro(&waker, &RecWaker::fired);
}

QtRecClock::QtRecClock() { m_start.start(); }

int QtRecClock::after(qint64 ms, std::function<void()> fn) {
    const int id = ++m_next;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // The id is removed before fn runs, so a cancel from inside fn is a no-op; deleteLater is
    // needed because the timer is still emitting.
    connect(timer, &QTimer::timeout, this, [this, id, timer, fn = std::move(fn)] {
        m_timers.remove(id);
        timer->deleteLater();
        fn();
    });
    m_timers.insert(id, timer);
    timer->start(int(ms));
    return id;
}

void QtRecClock::cancel(int id) {
    if (QObject *t = m_timers.take(id)) {
        static_cast<QTimer *>(t)->stop();
        t->deleteLater();
    }
}

int ManualRecClock::after(qint64 ms, std::function<void()> fn) {
    const int id = ++m_next;
    // Negative delays clamp to now, so after(-5, f) at time 100 is due at 100; equal due times run
    // in the order they were added.
    m_due.emplace(m_now + std::max<qint64>(0, ms), std::make_pair(id, std::move(fn)));
    return id;
}

void ManualRecClock::cancel(int id) {
    for (auto it = m_due.begin(); it != m_due.end(); ++it)
        if (it->second.first == id) {
            m_due.erase(it);
            return;
        }
}

void ManualRecClock::advance(qint64 ms) {
    const qint64 end = m_now + ms;
    QCoreApplication::processEvents();
    while (!m_due.empty() && m_due.begin()->first <= end) {
        auto it = m_due.begin();
        m_now = std::max(m_now, it->first);
        auto fn = std::move(it->second.second);
        m_due.erase(it);
        fn();
        QCoreApplication::processEvents();
    }
    // Example: from 0, with callbacks due at 20 and 70, advance(50) runs the first at time 20,
    // keeps the second and ends at 50.
    m_now = end;
    QCoreApplication::processEvents();
}

void ClockTimer::start(qint64 ms, std::function<void()> fn) {
    stop();
    if (!m_clock) return;
    // The handle forgets its id before fn runs, so fn may start it again.
    m_id = m_clock->after(ms, [this, fn = std::move(fn)] {
        m_id = -1;
        fn();
    });
}

void ClockTimer::stop() {
    if (m_id >= 0 && m_clock) m_clock->cancel(m_id);
    m_id = -1;
}
