#include "app/tasks/due.h"

#include <QDateTime>
#include <stdexcept>

#include "app/core/i18n.h"
#include "app/meetings/eventfmt.h"

namespace {
std::optional<QDate> localDay(const QString &text) {
    const QDateTime t = parseIsoDateTime(text);
    if (!t.isValid()) return std::nullopt;
    return t.toLocalTime().date();
}
}  // namespace

int daysUntil(const QString &text, QDate today) {
    const auto day = localDay(text);
    if (!day) throw std::invalid_argument("not an ISO 8601 date-time: " + text.toStdString());
    // Calendar dates, not durations: a daylight-saving change in between counts nothing.
    return int(today.daysTo(*day));
}

QString dueState(const QVariant &dueAt, bool done, QDate today) {
    if (done || !dueAt.isValid() || dueAt.isNull() || dueAt.typeId() != QMetaType::QString)
        return QStringLiteral("none");
    const auto day = localDay(dueAt.toString());
    if (!day) return QStringLiteral("none");
    const qint64 d = today.daysTo(*day);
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
    const QString date = fmtDate(dueAt);
    if (state == QLatin1String("overdue")) return tx(QStringLiteral("due_overdue")) + QStringLiteral(" · ") + date;
    if (state == QLatin1String("today")) return tx(QStringLiteral("due_today")) + QStringLiteral(" · ") + date;
    return date;
}
