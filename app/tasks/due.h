#pragma once
#include <QDate>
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
};
