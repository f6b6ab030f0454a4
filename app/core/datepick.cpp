/*
 * Date helpers for the QML date picker, formatted for the interface language from I18n. Dates
 * cross into QML as maps with year, month and day: dateOf turns a map into a QDate, which is
 * invalid for a missing or bad map, and parts turns a date back into a map, which is empty for an
 * invalid date. The optional bounds from and to go through the same maps, and an invalid bound
 * sets no limit. Thai adds 543 to the year, while Chinese and Japanese put the year first. open
 * builds the property map and hands it to Dialogs to show the DatePicker.
 */
#include "app/core/datepick.h"

#include <QLocale>

#include "app/core/dialogs.h"
#include "app/core/i18n.h"

namespace {
QLocale uiLocale() {
    const QString lang = I18n::instance().lang();
    // Thai gets its country set explicitly; every other language code is passed to QLocale as a
    // name.
    return lang == QLatin1String("th") ? QLocale(QLocale::Thai, QLocale::Thailand) : QLocale(lang);
}
bool thai() { return I18n::instance().lang() == QLatin1String("th"); }
}  // namespace

bool yearFirstDates() {
    const QString lang = I18n::instance().lang();
    return lang == QLatin1String("zh") || lang == QLatin1String("ja");
}

QString fmtYearMonth(const QDate &d) {
    // For example, March 2024 becomes the Thai month name followed by 2567.
    if (thai()) return uiLocale().toString(d, QStringLiteral("MMMM")) + QLatin1Char(' ') + QString::number(d.year() + 543);
    if (yearFirstDates()) return d.toString(QStringLiteral(u"yyyy年M月"));
    return uiLocale().toString(d, QStringLiteral("MMMM yyyy"));
}

QVariantMap DatePick::parts(const QDate &d) {
    if (!d.isValid()) return {};
    return {{QStringLiteral("year"), d.year()}, {QStringLiteral("month"), d.month()}, {QStringLiteral("day"), d.day()}};
}

QDate DatePick::dateOf(const QVariant &p) {
    const QVariantMap m = p.toMap();
    // A missing key reads as 0, so QDate(0, 0, 0) comes out invalid instead of throwing.
    return QDate(m.value(QStringLiteral("year")).toInt(), m.value(QStringLiteral("month")).toInt(),
                 m.value(QStringLiteral("day")).toInt());
}

QDate DatePick::clamp(const QDate &d, const QDate &from, const QDate &to) {
    // The lower bound is checked first, so with reversed bounds (from after to) any date before
    // from returns from.
    if (!d.isValid()) return d;
    if (from.isValid() && d < from) return from;
    if (to.isValid() && d > to) return to;
    return d;
}

QVariantMap DatePick::move(const QVariant &day, int amount, bool byMonth, const QVariant &from,
                           const QVariant &to) const {
    const QDate d = dateOf(day);
    // An unreadable day falls back to today, kept within the bounds.
    if (!d.isValid()) return clamped(QVariant::fromValue(today()), from, to);
    // addMonths keeps the day where it can and otherwise uses the month's last day: 2024-01-31
    // plus one month gives 2024-02-29.
    return parts(clamp(byMonth ? d.addMonths(amount) : d.addDays(amount), dateOf(from), dateOf(to)));
}

QVariantMap DatePick::edge(const QVariant &day, bool last, const QVariant &from, const QVariant &to) const {
    QDate d = dateOf(day);
    if (!d.isValid()) d = QDate::currentDate();
    // This is day 1 of the month, or its last day (28 to 31) when last is set.
    const QDate e(d.year(), d.month(), last ? d.daysInMonth() : 1);
    return parts(clamp(e, dateOf(from), dateOf(to)));
}

QVariantMap DatePick::clamped(const QVariant &day, const QVariant &from, const QVariant &to) const {
    QDate d = dateOf(day);
    if (!d.isValid()) d = QDate::currentDate();
    return parts(clamp(d, dateOf(from), dateOf(to)));
}

bool DatePick::inRange(const QVariant &day, const QVariant &from, const QVariant &to) const {
    const QDate d = dateOf(day);
    // A date is in range exactly when clamping leaves it unchanged.
    return d.isValid() && clamp(d, dateOf(from), dateOf(to)) == d;
}

QString DatePick::monthTitle(int year, int month) const {
    return fmtYearMonth(QDate(year, month, 1));
}

QString DatePick::longDay(const QVariant &day) const {
    const QDate d = dateOf(day);
    if (!d.isValid()) return {};
    if (thai())
        return uiLocale().toString(d, QStringLiteral("dddd d MMMM")) + QLatin1Char(' ') + QString::number(d.year() + 543);
    return uiLocale().toString(d, QLocale::LongFormat);
}

QString DatePick::localeName() const { return uiLocale().name(); }

QObject *DatePick::open(QQuickItem *from, const QVariant &selected, const QJSValue &callback, const QVariant &first,
                        const QVariant &last) {
    QVariantMap props{{QStringLiteral("callback"), QVariant::fromValue(callback)}};
    const QDate sel = dateOf(selected);
    // With no valid selection, the picker opens on today's date.
    props.insert(QStringLiteral("selected"), parts(sel.isValid() ? sel : QDate::currentDate()));
    if (dateOf(first).isValid()) props.insert(QStringLiteral("from"), parts(dateOf(first)));
    if (dateOf(last).isValid()) props.insert(QStringLiteral("to"), parts(dateOf(last)));
    return Dialogs::open(from, QStringLiteral("DatePicker"), props);
}
