/*
 * Turns notification records into interface text, ages and navigation targets, and holds two
 * states. NotificationBellState reads the unread count on a 60-second timer, on refresh changes
 * and when the app returns to the front. NotificationsState loads the list into a NotificationRows
 * model and applies taps, removals and mark-all locally first. It then sends each change to the
 * backend without undoing it on failure. Both states share a heap alive flag with their
 * coroutines, cleared in the destructor, so a reply that arrives later is dropped.
 */
#include "app/notifications/notifications.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <cstdio>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/textcap.h"
#include "app/documents/filesintent.h"

namespace {
QString textOf(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return {};
    // Maps and lists yield empty text, so a nested member never becomes a title or an id.
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList) return {};
    return json::idText(v);
}

QVariantMap dataOf(const QVariantMap &n) { return n.value(QStringLiteral("data")).toMap(); }

// Sent without waiting: the row already shows the change, and a failure is not undone.
QCoro::Task<> discard(QCoro::Task<QVariant> request) { co_await std::move(request); }

bool meetingKind(const QString &kind) { return kind == QLatin1String("MEETING") || kind == QLatin1String("INTERVIEW"); }

bool present(const QVariantMap &data, const char *key) {
    const QVariant v = data.value(QLatin1String(key));
    // A value counts as present only when it is not null and its text is not empty; a map or a
    // list counts as absent.
    return v.isValid() && !v.isNull() && !textOf(v).isEmpty();
}
}  // namespace

QString notifText(const QVariantMap &n) {
    const QVariantMap data = dataOf(n);
    const QString type = textOf(n.value(QStringLiteral("type")));
    const QString eventName = textOf(data.value(QStringLiteral("eventName")));
    // file_added without an event name uses its solo key; every other type becomes notif_ plus the
    // type, for example notif_file_shared.
    const QString key = type == QLatin1String("file_added") && eventName.isEmpty()
                            ? QStringLiteral("notif_file_added_solo")
                            : QStringLiteral("notif_") + type;
    // A title member that is there and not null wins even when its text is empty; otherwise the
    // event name stands in.
    const QString title = data.contains(QStringLiteral("title")) && !data.value(QStringLiteral("title")).isNull()
                              ? textOf(data.value(QStringLiteral("title")))
                              : eventName;
    return tx(key, {{QStringLiteral("by"), textOf(data.value(QStringLiteral("byName")))},
                    {QStringLiteral("event"), eventName},
                    {QStringLiteral("file"), shownFileName(textOf(data.value(QStringLiteral("docName"))))},
                    {QStringLiteral("title"), title}});
}

QString notifAgo(const QString &createdAt, const QDateTime &now) {
    const QDateTime t = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
    if (!t.isValid()) return {};
    // A time in the future gives a negative count and so falls under notif_now.
    const qint64 s = t.toLocalTime().msecsTo(now) / 1000;  // the fraction dropped
    if (s < 60) return tx(QStringLiteral("notif_now"));
    // Counts are truncated: 3599 s gives 59 minutes, 3600 s one hour, 90000 s one day.
    if (s < 3600) return tx(QStringLiteral("notif_ago_min"), {{QStringLiteral("n"), QString::number(s / 60)}});
    if (s < 86400) return tx(QStringLiteral("notif_ago_hour"), {{QStringLiteral("n"), QString::number(s / 3600)}});
    return tx(QStringLiteral("notif_ago_day"), {{QStringLiteral("n"), QString::number(s / 86400)}});
}

QString bellBadge(qint64 unread) {
    if (unread <= 0) return {};
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

NotifTarget notifTarget(const QString &type, const QVariantMap &data) {
    NotifTarget t;
    // eventKind or kind set to MEETING or INTERVIEW marks a meeting.
    const bool meeting = meetingKind(textOf(data.value(QStringLiteral("eventKind")))) ||
                         meetingKind(textOf(data.value(QStringLiteral("kind"))));
    const auto event = [&](bool single) {
        t.kind = NotifTarget::Event;
        t.screen = QStringLiteral("EventDetailScreen");
        t.props = {{QStringLiteral("eventId"), textOf(data.value(QStringLiteral("eventId")))},
                   {QStringLiteral("name"), textOf(data.value(QStringLiteral("eventName")))},
                   {QStringLiteral("single"), single}};
    };
    // The order decides. File types go to the files tab even when ids are present, and
    // event_shared needs an eventId. Any other type with a session id opens the session, unless it
    // is a meeting with an event id, which opens that event as single. Otherwise an event id opens
    // the event.
    if (type == QLatin1String("file_shared") || type == QLatin1String("file_added")) {
        t.kind = NotifTarget::Files;
        t.q = textOf(data.value(QStringLiteral("docName")));
        t.scope = type == QLatin1String("file_shared") ? QStringLiteral("shared") : QStringLiteral("all");
    } else if (type == QLatin1String("event_shared") && present(data, "eventId")) {
        event(meeting);
    } else if (present(data, "sessionId")) {
        if (meeting && present(data, "eventId")) {
            event(true);
        } else {
            t.kind = NotifTarget::Session;
            t.screen = QStringLiteral("SessionDetailScreen");
            t.props = {{QStringLiteral("sessionId"), textOf(data.value(QStringLiteral("sessionId")))},
                       {QStringLiteral("title"), textOf(data.value(QStringLiteral("title")))}};
        }
    } else if (present(data, "eventId")) {
        event(meeting);
    }
    // With none of these members the target stays None, and opening it does nothing.
    return t;
}

void openNotificationTarget(const QString &type, const QVariantMap &data) {
    const NotifTarget t = notifTarget(type, data);
    Navigator &nav = Navigator::i();
    switch (t.kind) {
    case NotifTarget::None:
        return;
    case NotifTarget::Files:
        FilesIntent::i().request(t.q, t.scope);
        // The files intent is set before the stack returns to its first page.
        nav.popToFirst();
        return;
    case NotifTarget::Event:
    case NotifTarget::Session:
        // A page this build does not hold yet is not pushed: the stack would show nothing.
        if (!QFile::exists(QStringLiteral(":/Tovimbra/") + t.screen + QStringLiteral(".qml"))) {
            std::fprintf(stderr, "notifications: no %s in this build\n", qPrintable(t.screen));
            return;
        }
        nav.push(t.screen, t.props);
        return;
    }
}

// ---- the bell ----------------------------------------------------------------------------

NotificationBellState::NotificationBellState(QObject *parent) : QObject(parent) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &NotificationBellState::pull);
    m_timer.start();
    // Coming back to the front after having been there (not the first activation) reads again.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Starting in the front counts as seen, so a later inactive state marks the app as away.
        m_seenActive = app->applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this, &NotificationBellState::appState);
    }
    // Read once at construction as well, not only on the first timeout.
    pull();
}

NotificationBellState::~NotificationBellState() { *m_alive = false; }

void NotificationBellState::appState(Qt::ApplicationState s) {
    if (s != Qt::ApplicationActive) {
        // Leaving counts as away only after the app has been active, so the first activation does
        // not pull again.
        m_away = m_seenActive;
        return;
    }
    const bool resumed = m_away;
    m_seenActive = true;
    m_away = false;
    if (resumed) pull();
}

void NotificationBellState::setRefresh(int v) {
    if (v == m_refresh) return;
    m_refresh = v;
    emit refreshChanged();
    pull();
}

void NotificationBellState::pull() { detached(pullTask()); }

QCoro::Task<> NotificationBellState::pullTask() {
    const auto alive = m_alive;
    qint64 n = 0;
    try {
        n = co_await Api::i().unreadCount();
    } catch (...) {
        co_return;  // the badge keeps its last value
    }
    // unreadChanged fires only when the count differs.
    if (!*alive || n == m_unread) co_return;
    m_unread = n;
    emit unreadChanged();
}

// ---- the list ----------------------------------------------------------------------------

NotificationsState::NotificationsState(QObject *parent) : QObject(parent) {}
NotificationsState::~NotificationsState() { *m_alive = false; }

void NotificationsState::reload() { detached(load()); }

QCoro::Task<> NotificationsState::load() {
    const auto alive = m_alive;
    // m_loading counts overlapping loads, so loading stays true until the last one ends.
    ++m_loading;
    emit changed();
    QVariant reply;
    std::exception_ptr failure;
    try {
        reply = co_await Api::i().notifications();
    } catch (...) {
        failure = std::current_exception();
    }
    // If the object is gone, nothing is touched, m_loading included.
    if (!*alive) co_return;
    --m_loading;
    const QVariantMap m = reply.toMap();
    // A reply without an items list is treated as a request_failed error.
    if (!failure && m.value(QStringLiteral("items")).typeId() != QMetaType::QVariantList)
        failure = std::make_exception_ptr(ApiError(200, QStringLiteral("request_failed")));
    if (failure) {
        m_error = errText(failure);
    } else {
        m_rows.reset(m.value(QStringLiteral("items")).toList());
        m_loaded = true;
        bool ok = false;
        const double u = m.value(QStringLiteral("unread")).toDouble(&ok);
        // A missing, non-numeric or non-finite unread gives 0, and negatives are clamped to 0.
        m_unread = ok && std::isfinite(u) ? qMax<qint64>(0, qint64(u)) : 0;
        m_error.clear();
    }
    emit changed();
}

// Never goes below zero.
void NotificationsState::lowerUnread() { m_unread = qMax<qint64>(0, m_unread - 1); }

QVariantList NotificationsState::items() const {
    QVariantList out;
    // record folds in the local read marks.
    for (int i = 0; i < m_rows.rowCount(); ++i) out.push_back(m_rows.record(i));
    return out;
}

void NotificationsState::tap(int index) {
    if (index < 0 || index >= m_rows.rowCount()) return;
    const QVariantMap n = m_rows.record(index);
    // Only an unread row lowers the count and is reported read; the target opens either way.
    if (m_rows.unread(index)) {
        m_rows.markRead(index);
        lowerUnread();
        emit changed();
        json::Body ids = json::Body::array();
        ids.push_back(textOf(n.value(QStringLiteral("id"))).toStdString());
        // Not awaited; the local mark stays if the request fails.
        detached(discard(Api::i().readNotifs(false, std::move(ids))));
    }
    const QVariant data = n.value(QStringLiteral("data"));
    openNotificationTarget(textOf(n.value(QStringLiteral("type"))), data.toMap());
}

void NotificationsState::remove(int index) {
    if (index < 0 || index >= m_rows.rowCount()) return;
    // Checked before take, which drops the row and its mark.
    const bool wasUnread = m_rows.unread(index);
    const QVariantMap n = m_rows.take(index);
    if (wasUnread) lowerUnread();
    emit changed();
    detached(discard(Api::i().deleteNotif(n.value(QStringLiteral("id")))));
}

QCoro::Task<> NotificationsState::markAll() {
    m_rows.markAllRead();
    // The count drops to 0 at once and is not restored if the request fails.
    m_unread = 0;
    emit changed();
    try {
        co_await Api::i().readNotifs(true);
    } catch (...) {
        // shown as read all the same until the next load
    }
}
