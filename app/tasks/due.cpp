#include "app/tasks/due.h"

#include <QDateTime>
#include <QPointer>
#include <stdexcept>

#include "app/core/datepick.h"
#include "app/core/dialogs.h"
#include "app/core/i18n.h"
#include "app/core/fmt.h"

QDate dueDay(const QString &text) {
    const QDateTime t = parseIsoDateTime(text);
    if (!t.isValid()) return {};
    // 05:00 UTC is the previous local day west of UTC-5; reading it as the UTC day keeps the
    // chosen day everywhere, and an open-and-confirm no longer moves it back.
    const QDateTime utc = t.toUTC();
    if (utc.time() == QTime(5, 0)) return utc.date();
    return t.toLocalTime().date();
}

QString dueText(const QDate &day) {
    return QStringLiteral("%1-%2-%3T05:00:00.000Z")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

std::pair<QDate, QDate> dueRange(const QDateTime &now) {
    return {now.addSecs(-365LL * 24 * 3600).toLocalTime().date(), now.addSecs(94'608'000LL).toLocalTime().date()};
}

QDate dueStart(const QVariant &current, const QDate &today) {
    const QDate d = current.typeId() == QMetaType::QString ? dueDay(current.toString()) : QDate();
    return d.isValid() ? d : today;
}

QString dueDateText(const QVariant &dueAt) {
    const QDate d = dueAt.typeId() == QMetaType::QString ? dueDay(dueAt.toString()) : QDate();
    if (!d.isValid()) return {};
    // Noon of that day, local: the date text shows the day itself.
    return fmtDate(QDateTime(d, QTime(12, 0)).toString(Qt::ISODate));
}

int daysUntil(const QString &text, QDate today) {
    const QDate day = dueDay(text);
    if (!day.isValid()) throw std::invalid_argument("not an ISO 8601 date-time: " + text.toStdString());
    // Calendar dates, not durations: a daylight-saving change in between counts nothing.
    return int(today.daysTo(day));
}

QString dueState(const QVariant &dueAt, bool done, QDate today) {
    if (done || !dueAt.isValid() || dueAt.isNull() || dueAt.typeId() != QMetaType::QString)
        return QStringLiteral("none");
    const QDate day = dueDay(dueAt.toString());
    if (!day.isValid()) return QStringLiteral("none");
    const qint64 d = today.daysTo(day);
    if (d < 0) return QStringLiteral("overdue");
    if (d == 0) return QStringLiteral("today");
    if (d <= 3) return QStringLiteral("soon");
    return QStringLiteral("later");
}

int Due::days(const QString &text) const {
    try {
        return daysUntil(text);
    } catch (const std::invalid_argument &) {
        return -1;
    }
}

QString Due::label(const QVariant &dueAt, bool done) const {
    const QString state = dueState(dueAt, done);
    const QString date = dueDateText(dueAt);
    if (state == QLatin1String("overdue")) return tx(QStringLiteral("due_overdue")) + QStringLiteral(" · ") + date;
    if (state == QLatin1String("today")) return tx(QStringLiteral("due_today")) + QStringLiteral(" · ") + date;
    return date;
}

void DuePickRelay::picked(const QVariant &day) {
    const QDate d = DatePick::dateOf(day);
    if (d.isValid() && m_callback.isCallable()) m_callback.call({QJSValue(dueText(d))});
}

QObject *Due::pick(QQuickItem *from, const QVariant &current, const QJSValue &callback) const {
    const auto [first, last] = dueRange(QDateTime::currentDateTime());
    // A due date outside the range opens the calendar at the nearest end (the picker keeps its
    // cursor inside); dismissing leaves the date as it was.
    QObject *popup = Dialogs::open(from, QStringLiteral("DatePicker"),
                                   {{QStringLiteral("selected"), DatePick::parts(dueStart(current, QDate::currentDate()))},
                                    {QStringLiteral("from"), DatePick::parts(first)},
                                    {QStringLiteral("to"), DatePick::parts(last)},
                                    {QStringLiteral("title"), tx(QStringLiteral("due_pick"))}});
    if (!popup) return nullptr;
    QJSValue cb = callback;
    auto *relay = new DuePickRelay(popup, cb);
    QObject::connect(popup, SIGNAL(picked(QVariant)), relay, SLOT(picked(QVariant)));
    return popup;
}
