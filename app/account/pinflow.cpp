/*
 * Drives a PIN screen through three text steps held in m_step: "verify" (the current PIN),
 * "create" (a new PIN) and "confirm" (the new PIN again). setMode picks the first step and forgets
 * any earlier entry; done then acts on the current step and moves to the next one with go, which
 * emits changed so every title is read again. The awaited AppLock calls can resume after the
 * screen is gone, so done keeps its own copy of m_alive, which the destructor sets to false, and
 * checks it before touching any member.
 */
#include "app/account/pinflow.h"

#include "app/account/applock.h"
#include "app/core/i18n.h"

PinFlow::PinFlow(QObject *parent) : QObject(parent) {}

PinFlow::~PinFlow() { *m_alive = false; }

void PinFlow::setMode(PinMode mode) {
    m_mode = mode;
    m_first.clear();
    // Setup has no current PIN to check, so it starts at "create"; Change and Off start at
    // "verify".
    m_step = mode == Setup ? QStringLiteral("create") : QStringLiteral("verify");
    emit changed();
}

void PinFlow::go(const QString &step) {
    m_step = step;
    emit changed();
}

QString PinFlow::screenTitle() const {
    switch (m_mode) {
    case Setup: return tx(QStringLiteral("pin_setup_title"));
    case Change: return tx(QStringLiteral("pin_change"));
    case Off: return tx(QStringLiteral("pin_off"));
    }
    // Reached only for a value outside the three enum values, which gives an empty title.
    return {};
}

QString PinFlow::padTitle() const {
    if (m_step == QLatin1String("verify")) return tx(QStringLiteral("pin_current"));
    if (m_step == QLatin1String("confirm")) return tx(QStringLiteral("pin_confirm"));
    return m_mode == Setup ? tx(QStringLiteral("pin_new")) : tx(QStringLiteral("pin_new_change"));
}

QString PinFlow::padSubtitle() const {
    return m_mode == Setup && m_step == QLatin1String("create") ? tx(QStringLiteral("pin_setup_hint")) : QString();
}

QCoro::Task<QString> PinFlow::done(QString pin) {
    auto alive = m_alive;
    auto &lock = AppLock::i();
    if (m_step == QLatin1String("verify")) {
        // The lambda reads waitSec each time it is called, so the text shows the wait as it stands
        // at that moment.
        const auto wait = [&lock] { return tx(QStringLiteral("pin_wait"), {{QStringLiteral("s"), lock.waitSec()}}); };
        // Checked before verify, so no entry is tried while a wait is running.
        if (lock.waitSec() >= 1) co_return wait();
        if (lock.broken()) co_return tx(QStringLiteral("app_lock_broken"));
        const bool ok = co_await lock.verify(pin);
        if (!*alive) co_return QString();
        if (!ok) {
            if (lock.waitSec() < 1)
                co_return tx(QStringLiteral("pin_wrong"), {{QStringLiteral("n"), qMax(0, 5 - lock.fails())}});
            co_return wait();
        }
        if (m_mode == Off) {
            const bool removed = co_await lock.turnOff();
            if (!*alive) co_return QString();
            // The lock stays on, and says so: at the next start the stored PIN would lock.
            if (!removed) co_return tx(QStringLiteral("pin_off_failed"));
            emit finished();
            co_return QString();
        }
        // Only Change reaches this line, and it goes on to pick the new PIN.
        go(QStringLiteral("create"));
        co_return QString();
    }
    if (m_step == QLatin1String("create")) {
        // Kept until the "confirm" step compares the second entry with it.
        m_first = pin;
        go(QStringLiteral("confirm"));
        co_return QString();
    }
    // confirm
    if (pin != m_first) {
        m_first.clear();
        go(QStringLiteral("create"));
        co_return tx(QStringLiteral("pin_mismatch"));
    }
    const bool stored = co_await lock.setPin(pin);
    if (!*alive) co_return QString();
    // The first entry is dropped whether or not the PIN was stored, so a failed save starts again
    // from a fresh "create".
    m_first.clear();
    if (!stored) {
        go(QStringLiteral("create"));
        co_return tx(QStringLiteral("pin_save_failed"));
    }
    emit finished();
    co_return QString();
}
