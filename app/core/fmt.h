#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>

// Backend record members and dates as interface text, for every area. Durations and time
// positions have theirs beside the backend client (fmtTs in api.h).

// A member of a backend record as text, whatever came: texts as they are, numbers in decimal,
// anything else (null, lists, maps, a missing member) empty. Lists never crash on odd records.
QString textOf(const QVariant &v);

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
