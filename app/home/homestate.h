#pragma once
#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>
#include <memory>

#include "app/home/activelist.h"

// The dashboard's state: the three loads, the figure tiles, the lists derived from them and
// the 8-second reload while a session is in progress. Each property has its own signal and
// a reply equal to what is shown emits none of them, so an idle poll draws nothing.
class HomeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(ActiveList *active READ activeList CONSTANT)
    Q_PROPERTY(QVariantList upcoming READ upcoming NOTIFY upcomingChanged)
    Q_PROPERTY(QVariantList dueTasks READ dueTasks NOTIFY dueTasksChanged)
    Q_PROPERTY(int overdue READ overdue NOTIFY overdueChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY userChanged)

public:
    static constexpr int kPollMs = 8000;
    static constexpr int kMaxUpcoming = 6;
    static constexpr int kMaxDue = 8;

    // A pull (or F5) shows the refresh spinner until its load ends; other loads are quiet.
    // Poll is the timer's own load: only its failure ends polling, since any other load that
    // fails leaves the pending poll as it was.
    enum class Kind { Quiet, Pull, Poll };

    explicit HomeState(QObject *parent = nullptr);
    ~HomeState() override;

    bool loaded() const { return m_loaded; }
    bool refreshing() const { return m_pulls > 0; }
    bool inFlight() const { return m_running > 0; }
    QString failure() const { return m_failure; }
    QVariantList tiles() const { return m_tiles; }
    ActiveList *activeList() { return &m_active; }
    const QVariantList &active() const { return m_active.rows(); }
    QVariantList upcoming() const { return m_upcoming; }
    QVariantList dueTasks() const { return m_due; }
    int overdue() const { return m_overdue; }
    QString userName() const;
    QString avatar() const;

    // The derived lists, from the stored records and a given day.
    static QVariantList upcomingOf(const QVariantList &events, QDate today);
    static QVariantList dueOf(const QVariantList &tasks);  // all of them, in order
    static int overdueOf(const QVariantList &tasks, QDate today);
    // The avatar's letter: the name's first character upper-cased, "?" for an empty name.
    static QString initialOf(const QString &name);

    QTimer &refreshTimer() { return m_timer; }

    QCoro::Task<> reload(Kind kind = Kind::Poll);
    QCoro::Task<> removeTask(QVariant id);
    Q_INVOKABLE void load();
    Q_INVOKABLE void pull();
    void poll();
    Q_INVOKABLE void deleteTask(const QVariant &id);

signals:
    void loadedChanged();
    void refreshingChanged();
    void failureChanged();
    void tilesChanged();
    void upcomingChanged();
    void dueTasksChanged();
    void overdueChanged();
    void userChanged();

private:
    void apply(const QVariantMap &payload, const QVariantList &tasks, const QVariantList &events);
    void setFailure(const QString &text);

    bool m_loaded = false;
    QString m_shownName;
    QString m_failure;
    QVariantList m_tiles, m_upcoming, m_due;
    int m_overdue = 0;
    ActiveList m_active;
    QTimer m_timer;
    // Loads overlap (a pull during a timer load); they are numbered and only the newest
    // applies its reply.
    quint64 m_generation = 0;
    int m_running = 0;
    int m_pulls = 0;
    // What the newest applied load asks of the poll; the timer is armed only once no load
    // is in flight, so polls never pile up behind slow replies.
    bool m_pollWanted = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
