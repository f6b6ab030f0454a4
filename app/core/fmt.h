#pragma once
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

// Backend record members, dates, durations and time positions as interface text, for every area.

// A member of a backend record as text, whatever came: texts as they are, numbers in decimal,
// anything else (null, lists, maps, a missing member) empty. Lists never crash on odd records.
QString textOf(const QVariant &v);

// The interface language's locale, for dates and numbers (decimal marks) in its own form.
QLocale uiLocale();
// A number with one decimal in the interface language's form ("1.5", "1,5"), no grouping.
QString fmtDecimal1(double value);

// ISO 8601 date-time (with or without milliseconds or an offset); invalid when it is not one.
QDateTime parseIsoDateTime(const QString &text);
// The short date of an ISO 8601 text in the interface language, Buddhist year in Thai;
// empty for none or a text that does not parse.
QString fmtDate(const QVariant &text);
// The abbreviated month name of a date in the interface language.
QString fmtMonth(const QDateTime &local);
// The abbreviated weekday name of a date in the interface language.
QString fmtWeekday(const QDateTime &local);
// "2025-03" → the month's full name and year in the interface language (Buddhist year in Thai).
QString monthLabel(const QString &key);

// Seconds as a clock text (05:07, 1:02:03) and back.
QString fmtTs(double seconds);
qint64 parseTs(const QString &text);

// The local calendar day of many instants in a row. QDateTime::toLocalTime asks the C library
// to look at the zone again on every call (a file status read each time), which dominates a
// list of thousands of dates; this looks once when made and converts without asking again.
// Make one per pass, so a change of zone between passes is seen.
class LocalDays {
public:
    LocalDays();
    QDate of(const QDateTime &instant) const;
};

// QML access to the shared formatting routines.
class Fmt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString ts(double seconds) const { return fmtTs(seconds); }
    Q_INVOKABLE int parse(const QString &text) const { return int(parseTs(text)); }
};
