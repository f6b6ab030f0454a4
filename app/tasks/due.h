#pragma once
#include <QDate>
#include <QDateTime>
#include <QJSValue>
#include <QQuickItem>
#include <utility>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

// Due dates of tasks: how a date stands against today, and the whole days until it.
// "today" is passed in so the rules can be checked against any day.

// "none", "overdue", "today", "soon" (1 to 3 days) or "later".
QString dueState(const QVariant &dueAt, bool done, QDate today = QDate::currentDate());
// Calendar days from today to the local date of an ISO 8601 date-time; throws
// std::invalid_argument for a text that is not one.
int daysUntil(const QString &text, QDate today = QDate::currentDate());
// The calendar day of a due date: the UTC date for the 05:00:00.000 UTC form this client
// writes (so it is the chosen day in every zone), else the local date; invalid when unreadable.
QDate dueDay(const QString &text);
// The stored form of a chosen day: YYYY-MM-DDT05:00:00.000Z.
QString dueText(const QDate &day);
// The days the due-date picker offers: from the day 365 × 24 h before now to the day
// 1,095 × 24 h after it, in local time.
std::pair<QDate, QDate> dueRange(const QDateTime &now);
// The day the picker opens on: the present due day, or today without a readable one.
QDate dueStart(const QVariant &current, const QDate &today);
// The short date of a due date's day in the interface language; empty when unreadable.
QString dueDateText(const QVariant &dueAt);

// QML access: the due-date pill and the dashboard's day counts.
class Due : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString state(const QVariant &dueAt, bool done) const { return dueState(dueAt, done); }
    // -1 stands in for "no readable date" where QML asks.
    Q_INVOKABLE int days(const QString &text) const;
    // The pill's text: the state's prefix, then the short date.
    Q_INVOKABLE QString label(const QVariant &dueAt, bool done) const;
    Q_INVOKABLE QString date(const QVariant &dueAt) const { return dueDateText(dueAt); }
    // The due-date picker over the window of `from`, opened on the present due date;
    // callback(text) with the stored form of the chosen day, never called when dismissed.
    Q_INVOKABLE QObject *pick(QQuickItem *from, const QVariant &current, const QJSValue &callback) const;
};

// Hands the day the picker reports to the opener as the stored form; dies with the picker.
class DuePickRelay : public QObject {
    Q_OBJECT
public:
    DuePickRelay(QObject *picker, QJSValue callback) : QObject(picker), m_callback(std::move(callback)) {}
public slots:
    void picked(const QVariant &day);

private:
    QJSValue m_callback;
};
