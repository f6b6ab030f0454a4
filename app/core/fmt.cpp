/*
 * Turns backend values, ISO date-times and second counts into interface-language text. The locale
 * is read from I18n on each call, so a language switch applies at once. Thai dates use a Thai
 * locale with the Buddhist year added by hand, Chinese and Japanese dates are written year first,
 * and Japanese weekdays are bracketed. On Unix, LocalDays converts instants to local days with
 * localtime_r after a single tzset, and falls back to Qt outside the 32-bit second range after
 * 1970. fmtTs and parseTs convert between seconds and colon-separated clock texts.
 */
#include "app/core/fmt.h"

#include <QLocale>
#include <cmath>
#include <ctime>
#include <limits>

#include "app/core/datepick.h"
#include "app/core/i18n.h"

QLocale uiLocale() {
    const QString lang = I18n::instance().lang();
    return lang == QLatin1String("th") ? QLocale(QLocale::Thai) : QLocale(lang);
}

QString fmtDecimal1(double value) {
    QLocale l = uiLocale();
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(value, 'f', 1);
}

namespace {
bool thai() { return I18n::instance().lang() == QLatin1String("th"); }
}  // namespace

QString textOf(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Example: 3.0 becomes "3" and 2.5 stays "2.5", so whole doubles read like integers.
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
    // The form with milliseconds is tried first, then plain ISO when that fails.
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

QString fmtMonth(const QDateTime &local) { return uiLocale().toString(local, QStringLiteral("MMM")); }

QString fmtWeekday(const QDateTime &local) {
    const QString day = uiLocale().toString(local, QStringLiteral("ddd"));
    // Japanese abbreviates a weekday to one sign ("月" for Monday) that, under a day's number,
    // reads as a month ("14月"); written as the language does in dates, "(月)", it cannot.
    if (I18n::instance().lang() == QLatin1String("ja")) return QStringLiteral("(%1)").arg(day);
    return day;
}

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
    // A day is added so the key parses as a whole date; a key that does not parse, such as
    // "2025-13", comes back unchanged.
    const QDate d = QDate::fromString(key + QStringLiteral("-15"), Qt::ISODate);
    if (!d.isValid()) return key;
    return fmtYearMonth(d);
}

LocalDays::LocalDays() {
#ifdef Q_OS_UNIX
    // The zone is read once here, and localtime_r in of() keeps using it for the whole pass.
    tzset();
#endif
}

QDate LocalDays::of(const QDateTime &instant) const {
    if (!instant.isValid()) return {};
#ifdef Q_OS_UNIX
    // localtime_r, unlike localtime, keeps the zone read by the last tzset. Only from 1970 to
    // 2038, where Qt's own conversion asks the C library the same question; it treats the
    // times outside in its own way.
    const qint64 ms = instant.toMSecsSinceEpoch();
    if (ms >= 0 && ms / 1000 <= std::numeric_limits<qint32>::max()) {
        const time_t t = time_t(ms / 1000);
        struct tm parts {};
        // tm_year counts from 1900 and tm_mon from 0; when localtime_r fails, Qt's conversion
        // below answers instead.
        if (localtime_r(&t, &parts)) return QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
    }
#endif
    return instant.toLocalTime().date();
}

QString fmtTs(double seconds) {
    // Non-finite input counts as 0; for example 59.5 rounds to 60 and prints as 01:00.
    double r = std::isfinite(seconds) ? std::round(seconds) : 0.0;  // halves away from zero
    if (r < 0) r = 0;
    // Negative times show as 00:00, and values are capped at 2^31 seconds.
    if (r > 2147483648.0) r = 2147483648.0;
    const qint64 s = qint64(r);
    // Example: 3723 gives h=1, m=2 and sec=3, printed as 1:02:03; under an hour the hour field is
    // left out.
    const qint64 h = s / 3600, m = (s / 60) % 60, sec = s % 60;
    auto two = [](qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    if (h == 0) return two(m) + QLatin1Char(':') + two(sec);
    return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(sec);
}

qint64 parseTs(const QString &text) {
    QString kept;
    for (const QChar c : text)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(':')) kept.append(c);
    // Empty pieces are skipped, so "1::30" counts as 90. Each further piece multiplies the total
    // by 60: "1:02:03" gives 3723, and a fourth piece would multiply again.
    const QStringList pieces = kept.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return 0;
    qint64 total = 0;
    for (const QString &p : pieces) {
        bool ok = false;
        const qint64 n = p.toLongLong(&ok);
        if (!ok) return 0;
        // Returns 0 rather than wrapping when total*60+n would pass the qint64 maximum; a digit
        // run too long for toLongLong also gives 0.
        if (total > (std::numeric_limits<qint64>::max() - n) / 60) return 0;
        total = total * 60 + n;
    }
    return total;
}
