#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <optional>

// The optional PIN lock of the client. The PIN is kept only as a salted, iterated hash (the
// record) in the protected credential store; the biometric switch, the auto-lock delay, the
// failure count and the end of the current back-off live in the key-value store. The lock
// engages at start-up, after a period without pointer activity and on return from being
// minimised or hidden; the root lays the lock screen over everything while it is engaged.
class AppLock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(bool broken READ broken NOTIFY changed)
    Q_PROPERTY(bool bio READ bio NOTIFY changed)
    Q_PROPERTY(int autoMinutes READ autoMinutes NOTIFY changed)
    // Whole seconds left of the running back-off (0 when none runs); counts down by itself.
    Q_PROPERTY(int waitLeft READ waitSec NOTIFY waitChanged)

public:
    // Milliseconds since 1970-01-01 UTC.
    using Clock = std::function<qint64()>;
    static constexpr int kRounds = 5000;
    static constexpr int kFreeTries = 5;
    static constexpr qint64 kMaxWaitMs = 300000;

    static AppLock &i();
    static AppLock *create(QQmlEngine *, QJSEngine *);

    // "<b64 salt>:<b64 digest>" of a new random salt.
    static QString makeRecord(const QString &pin);
    // The digest text of a PIN with a salt text.
    static QString digest(const QString &salt, const QString &pin);
    // Seconds of back-off after the n-th consecutive failure.
    static int backoffSec(int fails);
    static bool wellFormed(const QString &record);
    static bool isPin(const QString &pin);

    QCoro::Task<> init();
    // Restarts the idle timer (or only stops it when there is no PIN, while locked and
    // without a delay).
    void touch();
    QCoro::Task<bool> verify(QString pin);
    QCoro::Task<bool> unlockWithPin(QString pin);
    QCoro::Task<> unlockWithBio();
    // False, and nothing changed, when the PIN is not six digits or could not be stored.
    QCoro::Task<bool> setPin(QString pin);
    QCoro::Task<bool> setBio(bool on);
    QCoro::Task<> setAutolock(int minutes);
    QCoro::Task<> clear();
    // Turning the lock off from the settings: the stored record goes first. False, and the
    // lock kept as it was, when the store could not remove it (the PIN would be back at the
    // next start).
    QCoro::Task<bool> turnOff();
    QCoro::Task<bool> bioAvailable();
    // Application lifecycle: minimised or hidden, and back.
    void paused();
    void resumed();

    // The lock screen's entry of six digits: an error text, or nothing when it unlocked.
    QCoro::Task<QString> submit(QString pin);

    // Watches a window: pointer activity anywhere in it, and its being minimised or hidden.
    Q_INVOKABLE void watch(QWindow *window);
    Q_INVOKABLE QCoro::QmlTask submitPin(const QString &pin) { return submit(pin); }
    Q_INVOKABLE void bioUnlock();
    // Runs the give-up hook; ends when it has, with an error text when it failed.
    QCoro::Task<QString> giveUp();
    Q_INVOKABLE QCoro::QmlTask forgot() { return giveUp(); }

    std::function<QCoro::Task<>()> onForgot;

    const std::optional<QString> &pinRecord() const { return m_pin; }
    bool hasPin() const { return m_pin.has_value(); }
    // A stored record this code cannot read: no PIN opens it, only giving up does.
    bool broken() const { return m_pin && !wellFormed(*m_pin); }
    bool locked() const { return m_locked; }
    bool bio() const { return m_bio; }
    int autoMinutes() const { return m_auto; }
    bool bioPromptUp() const { return m_bioPromptUp; }
    std::optional<qint64> pausedAt() const { return m_pausedAt; }
    int fails() const;
    int triesLeft() const { return qMax(0, kFreeTries - fails()); }
    // Whole seconds left of the back-off, rounded up; 0 when none runs.
    int waitSec();

    void setClock(Clock clock) { m_clock = std::move(clock); }
    qint64 now() const;
    QTimer &idleTimer() { return m_idle; }

signals:
    void changed();
    void waitChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppLock(QObject *parent = nullptr);
    bool check(const QString &pin) const;
    void engage();
    void activity();
    QCoro::Task<bool> bioAuth(QString reason);
    // Wakes when the whole seconds of the back-off change next.
    void scheduleTick(qint64 left);
    // Everything but the stored record: memory, timers and the key-value entries.
    void forget();

    std::optional<QString> m_pin;
    bool m_bio = false;
    int m_auto = 1;
    bool m_locked = false;
    bool m_bioPromptUp = false;
    std::optional<qint64> m_pausedAt;
    // Wall-clock time the idle timer was last started: the timer does not run while the
    // machine sleeps, the wall clock does.
    std::optional<qint64> m_idleSince;
    QTimer m_idle;
    QTimer m_tick;
    Clock m_clock;
    QPointer<QWindow> m_window;
    bool m_windowAway = false;
    // Counts clear()s and PIN writes, so a write that ends after a clear (a 401 or a sign-out
    // while the PIN was being saved) knows it lost, and a later write is not undone by it.
    quint64 m_clears = 0;
    quint64 m_writes = 0;
};
