#pragma once
#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>
#include <exception>
#include <memory>

// The dashboard's state: the three loads, the figure tiles, the lists derived from them and
// the 8-second reload while a session is in progress.
class HomeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(QVariantList active READ active NOTIFY changed)
    Q_PROPERTY(QVariantList upcoming READ upcoming NOTIFY changed)
    Q_PROPERTY(QVariantList dueTasks READ dueTasks NOTIFY changed)
    Q_PROPERTY(int overdue READ overdue NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY userChanged)

public:
    static constexpr int kPollMs = 8000;
    static constexpr int kMaxUpcoming = 6;
    static constexpr int kMaxDue = 8;

    explicit HomeState(QObject *parent = nullptr);
    ~HomeState() override;

    bool loaded() const { return m_payload.has_value(); }
    bool loading() const { return m_running > 0; }
    QString failure() const { return m_failure; }
    QVariantList tiles() const;
    QVariantList active() const;
    QVariantList upcoming() const { return upcomingOf(m_events, QDate::currentDate()); }
    QVariantList dueTasks() const { return dueOf(m_tasks).mid(0, kMaxDue); }
    int overdue() const { return overdueOf(m_tasks, QDate::currentDate()); }
    QString userName() const;
    QString avatar() const;

    // The derived lists, from the stored records and a given day.
    static QVariantList upcomingOf(const QVariantList &events, QDate today);
    static QVariantList dueOf(const QVariantList &tasks);  // all of them, in order
    static int overdueOf(const QVariantList &tasks, QDate today);

    QTimer &refreshTimer() { return m_timer; }

    QCoro::Task<> reload();
    QCoro::Task<> removeTask(QVariant id);
    Q_INVOKABLE void load();
    Q_INVOKABLE void deleteTask(const QVariant &id);

signals:
    void changed();
    void loadingChanged();
    void userChanged();

private:
    std::optional<QVariantMap> m_payload;
    QVariantList m_tasks, m_events;
    QString m_failure;
    QTimer m_timer;
    // Loads overlap (a reselection during a timer load); only the newest applies its reply.
    quint64 m_generation = 0;
    int m_running = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
