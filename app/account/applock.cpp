#include "app/account/applock.h"
#include "app/account/lockgate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QRandomGenerator>

#include "app/core/activity.h"
#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/lockhooks.h"
#include "platform/filedialogs.h"
#include "platform/platform.h"
#include "platform/userverification.h"

namespace {
const QString kPin = QStringLiteral("lock_pin");
const QString kBio = QStringLiteral("lock_bio");
const QString kAuto = QStringLiteral("lock_auto");
const QString kFails = QStringLiteral("lock_fails");
const QString kUntil = QStringLiteral("lock_until");

plat::KeyValueStore &kv() { return plat::Platform::i().kv(); }
plat::CredentialStore &vault() { return plat::Platform::i().credentials(); }

// Start-up and the sign-out paths live on the ground floor; they reach the lock through these.
const bool kRegistered = [] {
    auto &h = lockHooks();
    h.init = [] { return AppLock::i().init(); };
    h.clear = [] { return AppLock::i().clear(); };
    h.setOnForgot = [](std::function<QCoro::Task<>()> hook) { AppLock::i().onForgot = std::move(hook); };
    return true;
}();

// Equal texts, in a time that does not depend on where they differ.
bool sameText(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype k = 0; k < a.size(); ++k) diff |= static_cast<unsigned char>(a[k] ^ b[k]);
    return diff == 0;
}
}  // namespace

AppLock::AppLock(QObject *parent) : QObject(parent) {
    Q_UNUSED(kRegistered);
    // Connected first, so accessibility clients are shut out before anything else hears of it.
    connect(this, &AppLock::changed, this, [this] { LockGate::i().setLocked(m_locked); });
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_pin && !m_locked) engage();
    });
    connect(&ActivityMonitor::i(), &ActivityMonitor::activity, this, &AppLock::activity);
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    // waitSec() sets the next tick while a wait runs.
    connect(&m_tick, &QTimer::timeout, this, &AppLock::waitChanged);
}

AppLock &AppLock::i() {
    static AppLock *inst = new AppLock;
    return *inst;
}

AppLock *AppLock::create(QQmlEngine *, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&i(), QQmlEngine::CppOwnership);
    return &i();
}

qint64 AppLock::now() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

// ---- the record -------------------------------------------------------------------------

QString AppLock::digest(const QString &salt, const QString &pin) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData((salt + QLatin1Char(':') + pin).toUtf8());
    QByteArray d = h.result();
    for (int k = 2; k <= kRounds; ++k) {
        h.reset();
        h.addData(d);
        d = h.result();
    }
    return QString::fromLatin1(d.toBase64());
}

QString AppLock::makeRecord(const QString &pin) {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray raw(reinterpret_cast<const char *>(words), sizeof words);
    const QString salt = QString::fromLatin1(raw.toBase64());
    return salt + QLatin1Char(':') + digest(salt, pin);
}

bool AppLock::wellFormed(const QString &record) {
    const qsizetype colon = record.indexOf(QLatin1Char(':'));
    if (colon <= 0) return false;
    const auto d = QByteArray::fromBase64Encoding(record.mid(colon + 1).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    return d && d.decoded.size() == 32;
}

bool AppLock::isPin(const QString &pin) {
    if (pin.size() != 6) return false;
    for (const QChar c : pin)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool AppLock::check(const QString &pin) const {
    if (!m_pin) return true;
    if (!wellFormed(*m_pin)) return false;
    const qsizetype colon = m_pin->indexOf(QLatin1Char(':'));
    return sameText(digest(m_pin->left(colon), pin).toLatin1(), m_pin->mid(colon + 1).toLatin1());
}

// ---- counts and back-off ----------------------------------------------------------------

int AppLock::backoffSec(int fails) {
    if (fails < kFreeTries) return 0;
    return qMin(30 << qMin(fails - kFreeTries, 4), 300);
}

int AppLock::fails() const {
    const qint64 n = kv().integer(kFails).value_or(0);
    return n < 0 ? 0 : static_cast<int>(qMin<qint64>(n, 1000000));
}

int AppLock::waitSec() {
    const qint64 t = now();
    qint64 until = kv().integer(kUntil).value_or(0);
    // A deadline further ahead than the longest wait means the clock was set back; it would
    // otherwise keep the user out for as long as the clock was moved.
    if (until - t > kMaxWaitMs) {
        until = t + kMaxWaitMs;
        kv().setInteger(kUntil, until);
    }
    const qint64 left = until - t;
    scheduleTick(left);
    if (left < 1) return 0;
    return static_cast<int>((left + 999) / 1000);
}

void AppLock::scheduleTick(qint64 left) {
    if (left < 1) {
        m_tick.stop();
        return;
    }
    // The rounded-up seconds drop when the time left reaches the next whole second.
    const qint64 next = left - ((left - 1) / 1000) * 1000;
    if (!m_tick.isActive() || m_tick.remainingTime() > next) m_tick.start(static_cast<int>(next));
}

QCoro::Task<bool> AppLock::verify(QString pin) {
    if (waitSec() >= 1) co_return false;
    if (broken()) co_return false;
    if (!m_pin) {
        kv().remove(kFails);
        kv().remove(kUntil);
        co_return true;
    }
    // The failure is counted and on disk before the comparison, so ending the program after
    // a wrong PIN keeps it; a correct PIN takes it back. A count that cannot be kept makes
    // the attempt a wrong one.
    const int n = fails() + 1;
    bool kept = kv().setInteger(kFails, n);
    if (n >= kFreeTries) kept = kv().setInteger(kUntil, now() + qint64(backoffSec(n)) * 1000) && kept;
    if (!kept || !check(pin)) {
        if (n >= kFreeTries) emit waitChanged();
        co_return false;
    }
    kv().remove(kFails);
    kv().remove(kUntil);
    emit waitChanged();
    co_return true;
}

// ---- locking ----------------------------------------------------------------------------

QCoro::Task<> AppLock::init() {
    m_bio = kv().boolean(kBio).value_or(false);
    m_auto = static_cast<int>(qBound<qint64>(0, kv().integer(kAuto).value_or(1), 24 * 60LL));
    std::optional<QString> record;
    try {
        record = co_await vault().read(kPin);
    } catch (...) {
        // Whether a PIN is set cannot be told: stay locked with nothing that opens it.
        record = QString();
    }
    m_pin = record;
    if (m_pin && !Api::i().token()) co_await clear();
    m_locked = m_pin.has_value();
    m_pausedAt.reset();
    emit changed();
    touch();
}

void AppLock::engage() {
    m_idle.stop();
    m_idleSince.reset();
    if (m_locked) return;
    m_locked = true;
    // The client's other windows (the cloud-drive sign-in, ...) would stay usable beside the
    // lock: they close, which ends what they were for as if the user had closed them.
    if (m_window) {
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow *w : windows)
            if (w != m_window && w->isVisible()) w->close();
    }
    // So do the file choosers other programs show for it (the desktop portal's); a file chosen
    // there is not acted on.
    if (auto *dialogs = plat::Platform::i().get<plat::FileDialogs>()) dialogs->closeOpen();
    emit changed();
}

void AppLock::touch() {
    m_idle.stop();
    m_idleSince.reset();
    if (!m_pin || m_locked || m_auto <= 0) return;
    m_idle.start(m_auto * 60 * 1000);
    m_idleSince = now();
}

void AppLock::activity() {
    // After the machine slept the timer has not counted the sleep; the wall clock has.
    if (m_idleSince && m_pin && !m_locked && m_auto > 0 && now() - *m_idleSince >= qint64(m_auto) * 60 * 1000) {
        engage();
        return;
    }
    touch();
}

void AppLock::paused() {
    if (!m_pin || m_bioPromptUp) return;
    if (!m_pausedAt) m_pausedAt = now();
}

void AppLock::resumed() {
    if (!m_pin || m_bioPromptUp) return;
    const auto at = m_pausedAt;
    m_pausedAt.reset();
    if (at && !m_locked && (now() - *at) / 1000 >= qint64(m_auto) * 60) {
        engage();
        return;
    }
    touch();
}

void AppLock::watch(QWindow *window) {
    if (!window || m_window == window) return;
    if (m_window) {
        disconnect(m_window, nullptr, this, nullptr);
        m_window->removeEventFilter(this);
    }
    m_window = window;
    m_windowAway = false;
    ActivityMonitor::i().watch(window);
    // Typing is activity too: someone working with the keyboard alone is not away.
    window->installEventFilter(this);
    // Away is minimised or hidden. Losing the focus is not: a file dialog or another
    // program in front must not lock the app.
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility v) {
        const bool away = v == QWindow::Minimized || v == QWindow::Hidden;
        if (away == m_windowAway) return;
        m_windowAway = away;
        if (away)
            paused();
        else
            resumed();
    });
}

bool AppLock::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && watched == m_window) activity();
    return QObject::eventFilter(watched, event);  // never consumed
}

QCoro::Task<bool> AppLock::unlockWithPin(QString pin) {
    if (!(co_await verify(pin))) co_return false;
    if (m_locked) {
        m_locked = false;
        emit changed();
    }
    touch();
    co_return true;
}

QCoro::Task<QString> AppLock::submit(QString pin) {
    if (broken()) co_return tx(QStringLiteral("app_lock_broken"));
    if (waitSec() < 1) {
        if (co_await unlockWithPin(pin)) co_return QString();
        if (waitSec() < 1) co_return tx(QStringLiteral("pin_wrong"), {{QStringLiteral("n"), triesLeft()}});
    }
    co_return tx(QStringLiteral("pin_wait"), {{QStringLiteral("s"), waitSec()}});
}

QCoro::Task<QString> AppLock::giveUp() {
    if (!onForgot) co_return QString();
    auto hook = onForgot;
    try {
        co_await hook();
    } catch (...) {
        // Still signed in (the stored token could not be removed): the lock stays, and says so.
        co_return tx(QStringLiteral("err_signout_store"));
    }
    co_return QString();
}

// ---- biometrics -------------------------------------------------------------------------

QCoro::Task<bool> AppLock::bioAuth(QString reason) {
    auto *verifier = plat::Platform::i().get<plat::UserVerification>();
    if (!verifier) co_return false;
    m_bioPromptUp = true;
    bool ok = false;
    try {
        plat::VerifyOptions options;
        options.biometricOnly = true;
        options.errorDialogs = false;
        options.sensitive = true;
        options.keepAcrossBackground = false;
        ok = co_await verifier->authenticate(reason, options);
    } catch (...) {
        ok = false;
    }
    m_bioPromptUp = false;
    co_return ok;
}

QCoro::Task<bool> AppLock::bioAvailable() {
    auto *verifier = plat::Platform::i().get<plat::UserVerification>();
    if (!verifier) co_return false;
    try {
        const bool supported = co_await verifier->isDeviceSupported();
        const bool biometrics = co_await verifier->canCheckBiometrics();
        co_return supported && biometrics;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> AppLock::unlockWithBio() {
    if (!m_bio || !m_locked || waitSec() >= 1) co_return;
    const bool ok = co_await bioAuth(tx(QStringLiteral("app_lock_reason")));
    if (!ok || !m_locked) co_return;
    m_locked = false;
    emit changed();
    touch();
}

void AppLock::bioUnlock() { detached(unlockWithBio()); }

QCoro::Task<bool> AppLock::setBio(bool on) {
    if (on && !(co_await bioAuth(tx(QStringLiteral("app_lock_enable_reason"))))) co_return false;
    m_bio = on;
    kv().setBool(kBio, on);
    emit changed();
    co_return true;
}

// ---- settings ---------------------------------------------------------------------------

QCoro::Task<bool> AppLock::setPin(QString pin) {
    if (!isPin(pin)) co_return false;
    const QString record = makeRecord(pin);
    const quint64 clears = m_clears;
    const quint64 write = ++m_writes;
    try {
        co_await vault().write(kPin, record);
    } catch (...) {
        // A PIN that is not stored would be gone at the next start: report it, change nothing.
        co_return false;
    }
    if (m_clears != clears) {
        // Cleared while the record was on its way: the user who set it is gone. The record may
        // have landed after the clear's removal, so it goes once more, unless a newer PIN was
        // written since.
        if (write == m_writes) {
            try {
                co_await vault().remove(kPin);
            } catch (...) {
                // without a session it is cleared again at the next start
            }
        }
        co_return false;
    }
    m_pin = record;
    kv().remove(kFails);
    kv().remove(kUntil);
    emit changed();
    emit waitChanged();
    touch();
    co_return true;
}

QCoro::Task<> AppLock::setAutolock(int minutes) {
    m_auto = qBound(0, minutes, 24 * 60);
    kv().setInteger(kAuto, m_auto);
    emit changed();
    touch();
    co_return;
}

void AppLock::forget() {
    m_idle.stop();
    m_idleSince.reset();
    m_pin.reset();
    m_bio = false;
    m_locked = false;
    m_pausedAt.reset();
    kv().remove(kBio);
    kv().remove(kFails);
    kv().remove(kUntil);
    emit changed();
    emit waitChanged();
}

QCoro::Task<> AppLock::clear() {
    ++m_clears;
    // The overlay goes at once, also for the sign-out path that does not wait for the store.
    forget();
    try {
        co_await vault().remove(kPin);
    } catch (...) {
        // Unreachable store: the record may stay there; without a session it is cleared
        // again at the next start.
    }
}

QCoro::Task<bool> AppLock::turnOff() {
    try {
        co_await vault().remove(kPin);
    } catch (...) {
        co_return false;
    }
    ++m_clears;
    forget();
    co_return true;
}
