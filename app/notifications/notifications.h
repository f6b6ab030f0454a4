#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>
#include <memory>

#include "app/notifications/notificationrows.h"

// The interface text of a notification record.
QString notifText(const QVariantMap &n);
// Its age as interface text ("now", minutes, hours, days); empty for a time that does not parse.
QString notifAgo(const QString &createdAt, const QDateTime &now = QDateTime::currentDateTime());
// The badge of the bell: nothing at 0, the number up to 99, "99+" from 100 on.
QString bellBadge(qint64 unread);

// Where a notification leads.
struct NotifTarget {
    enum Kind { None, Files, Event, Session } kind = None;
    QString screen;     // "EventDetailScreen" / "SessionDetailScreen"
    QVariantMap props;  // what the screen is opened with
    QString q, scope;   // files tab: search text and scope
};
NotifTarget notifTarget(const QString &type, const QVariantMap &data);
// Opens what a notification concerns through the root navigator (and the files intent).
void openNotificationTarget(const QString &type, const QVariantMap &data);

class Notif : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString text(const QVariantMap &n) const { return notifText(n); }
    Q_INVOKABLE QString ago(const QString &createdAt) const { return notifAgo(createdAt); }
    Q_INVOKABLE QString badge(double unread) const { return bellBadge(qint64(unread)); }
    Q_INVOKABLE void open(const QString &type, const QVariant &data) const {
        openNotificationTarget(type, data.toMap());
    }
};

// The bell's count: read at once, every 60 s, on every change of `refresh`, when the
// application comes back to the front and when the list closes.
class NotificationBellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int refresh READ refresh WRITE setRefresh NOTIFY refreshChanged)
    Q_PROPERTY(qint64 unread READ unread NOTIFY unreadChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY unreadChanged)

public:
    static constexpr int kPollMs = 60000;
    explicit NotificationBellState(QObject *parent = nullptr);
    ~NotificationBellState() override;

    int refresh() const { return m_refresh; }
    void setRefresh(int v);
    qint64 unread() const { return m_unread; }
    QString badge() const { return bellBadge(m_unread); }
    QTimer &timer() { return m_timer; }

    Q_INVOKABLE void pull();
    QCoro::Task<> pullTask();
    void appState(Qt::ApplicationState s);

signals:
    void refreshChanged();
    void unreadChanged();

private:
    int m_refresh = 0;
    qint64 m_unread = 0;
    QTimer m_timer;
    bool m_seenActive = false, m_away = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The notification list: the newest 40, with local-first marking and deleting.
class NotificationsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(NotificationRows *rows READ rows CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(qint64 unread READ unread NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    explicit NotificationsState(QObject *parent = nullptr);
    ~NotificationsState() override;

    NotificationRows *rows() { return &m_rows; }
    // Every record as shown; a copy of the whole list, for tests.
    QVariantList items() const;
    bool loaded() const { return m_loaded; }
    qint64 unread() const { return m_unread; }
    QString error() const { return m_error; }
    bool loading() const { return m_loading > 0; }

    QCoro::Task<> load();
    Q_INVOKABLE void reload();
    // Marks the row read (when it was not) and opens its target.
    Q_INVOKABLE void tap(int index);
    Q_INVOKABLE void remove(int index);
    QCoro::Task<> markAll();
    Q_INVOKABLE QCoro::QmlTask readAll() { return markAll(); }

signals:
    void changed();

private:
    void lowerUnread();
    NotificationRows m_rows;
    bool m_loaded = false;
    qint64 m_unread = 0;
    QString m_error;
    int m_loading = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
