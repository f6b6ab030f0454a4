#include "app/meetings/eventfmt.h"

#include <QLocale>

#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/home/shellstate.h"

QDateTime parseIsoDateTime(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

QString fmtMonth(const QDateTime &local) {
    const QString lang = I18n::instance().lang();
    return QLocale(lang).toString(local, QStringLiteral("MMM"));
}

QString fmtDate(const QVariant &text) {
    if (!text.isValid() || text.isNull() || text.typeId() != QMetaType::QString) return {};
    const QDateTime d = parseIsoDateTime(text.toString());
    if (!d.isValid()) return {};
    const QDateTime local = d.toLocalTime();
    const QString lang = I18n::instance().lang();
    if (lang == QLatin1String("th")) {
        // Qt has no Buddhist calendar: the era is written by hand.
        return QLocale(QLocale::Thai).toString(local, QStringLiteral("d MMM")) + QLatin1Char(' ') +
               QString::number(local.date().year() + 543);
    }
    return QLocale(lang).toString(local, QStringLiteral("d MMM yyyy"));
}

bool isSingleKind(const QVariant &kind) {
    const QString k = kind.toString();
    return k == QLatin1String("MEETING") || k == QLatin1String("INTERVIEW");
}

QString EventFmt::day(const QVariant &text) const {
    const QDateTime d = parseIsoDateTime(text.toString());
    return d.isValid() ? QString::number(d.toLocalTime().date().day()) : QString();
}

QString EventFmt::month(const QVariant &text) const {
    const QDateTime d = parseIsoDateTime(text.toString());
    return d.isValid() ? fmtMonth(d.toLocalTime()) : QString();
}

bool EventFmt::openEvent(const QVariantMap &event) const {
    if (!hasScreen(QStringLiteral("EventDetailScreen"))) return false;
    const QVariant kind = event.contains(QStringLiteral("kind")) ? event.value(QStringLiteral("kind"))
                                                                  : event.value(QStringLiteral("eventKind"));
    Navigator::i().push(QStringLiteral("EventDetailScreen"),
                        {{QStringLiteral("eventId"), event.value(QStringLiteral("id")).toString()},
                         {QStringLiteral("name"), event.value(QStringLiteral("name")).toString()},
                         {QStringLiteral("single"), isSingleKind(kind)}});
    return true;
}
