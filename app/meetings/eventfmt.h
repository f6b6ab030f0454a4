#pragma once
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

// ISO 8601 date-time (with or without milliseconds or an offset); invalid when it is not one.
QDateTime parseIsoDateTime(const QString &text);
// The short date of an ISO 8601 text in the interface language, Buddhist year in Thai;
// empty for none or a text that does not parse.
QString fmtDate(const QVariant &text);
// Event kinds that hold a single recording.
bool isSingleKind(const QVariant &kind);
// The abbreviated month name of a date in the interface language.
QString fmtMonth(const QDateTime &local);

class EventFmt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString date(const QVariant &text) const { return fmtDate(text); }
    Q_INVOKABLE bool single(const QVariant &kind) const { return isSingleKind(kind); }
    // Day of the month and abbreviated month of an event's local date, for date boxes.
    Q_INVOKABLE QString day(const QVariant &text) const;
    Q_INVOKABLE QString month(const QVariant &text) const;
    // Pushes the event page of a record (kind, else eventKind, decides the single flag).
    // Returns false while this build has no event page.
    Q_INVOKABLE bool openEvent(const QVariantMap &event) const;
};
