#pragma once
#include <QDate>
#include <QJSValue>
#include <QQuickItem>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>

// A month and its year as the interface language writes them: "December 2026",
// "2026年12月" in Chinese and Japanese, the Buddhist year in Thai.
QString fmtYearMonth(const QDate &d);
// Chinese and Japanese write a date year first, each part with its sign: 2026年12月16日.
bool yearFirstDates();

// The day arithmetic and texts of the kit's date picker. Days cross the QML boundary as
// {year, month, day} maps (month 1..12): a JS Date would bring a time and a zone with it.
class DatePick : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static QVariantMap parts(const QDate &d);
    static QDate dateOf(const QVariant &parts);
    static QDate clamp(const QDate &d, const QDate &from, const QDate &to);

    // The day `days` away (months when byMonth, keeping the day where the month has it),
    // kept inside from..to.
    Q_INVOKABLE QVariantMap move(const QVariant &day, int amount, bool byMonth, const QVariant &from,
                                 const QVariant &to) const;
    // The first (or last) day of the day's month, kept inside from..to.
    Q_INVOKABLE QVariantMap edge(const QVariant &day, bool last, const QVariant &from, const QVariant &to) const;
    Q_INVOKABLE QVariantMap clamped(const QVariant &day, const QVariant &from, const QVariant &to) const;
    Q_INVOKABLE QVariantMap make(int year, int month, int day) const { return parts(QDate(year, month, day)); }
    Q_INVOKABLE QVariantMap today() const { return parts(QDate::currentDate()); }
    Q_INVOKABLE bool same(const QVariant &a, const QVariant &b) const { return dateOf(a) == dateOf(b); }
    Q_INVOKABLE bool inRange(const QVariant &day, const QVariant &from, const QVariant &to) const;
    // "March 2025" in the interface language; in Thai the Buddhist year.
    Q_INVOKABLE QString monthTitle(int year, int month) const;
    // The whole day ("Saturday 15 March 2025"), for screen readers.
    Q_INVOKABLE QString longDay(const QVariant &day) const;
    // The locale name the calendar grid uses for day names and the first day of the week.
    Q_INVOKABLE QString localeName() const;
    // Opens the picker over the window of `from` on `selected` (today when none), limited to
    // from..to when given; callback(day) only when a day was picked.
    Q_INVOKABLE QObject *open(QQuickItem *from, const QVariant &selected, const QJSValue &callback,
                              const QVariant &first = {}, const QVariant &last = {});
};
