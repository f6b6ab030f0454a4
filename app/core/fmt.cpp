#include "app/core/fmt.h"

#include <QLocale>

#include "app/core/datepick.h"
#include "app/core/i18n.h"

namespace {
QLocale uiLocale() {
    const QString lang = I18n::instance().lang();
    return lang == QLatin1String("th") ? QLocale(QLocale::Thai) : QLocale(lang);
}
bool thai() { return I18n::instance().lang() == QLatin1String("th"); }
}  // namespace

QString textOf(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double: {
        const double d = v.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toString();
    default:
        return {};
    }
}

QDateTime parseIsoDateTime(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {};
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

QString fmtMonth(const QDateTime &local) { return uiLocale().toString(local, QStringLiteral("MMM")); }

QString fmtWeekday(const QDateTime &local) { return uiLocale().toString(local, QStringLiteral("ddd")); }

QString fmtDate(const QVariant &text) {
    if (!text.isValid() || text.isNull() || text.typeId() != QMetaType::QString) return {};
    const QDateTime d = parseIsoDateTime(text.toString());
    if (!d.isValid()) return {};
    const QDateTime local = d.toLocalTime();
    if (thai()) {
        // Qt has no Buddhist calendar: the era is written by hand.
        return QLocale(QLocale::Thai).toString(local, QStringLiteral("d MMM")) + QLatin1Char(' ') +
               QString::number(local.date().year() + 543);
    }
    if (yearFirstDates()) return local.toString(QStringLiteral(u"yyyy年M月d日"));
    return uiLocale().toString(local, QStringLiteral("d MMM yyyy"));
}

QString monthLabel(const QString &key) {
    const QDate d = QDate::fromString(key + QStringLiteral("-15"), Qt::ISODate);
    if (!d.isValid()) return key;
    return fmtYearMonth(d);
}
