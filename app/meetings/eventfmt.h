#pragma once
#include <QDateTime>
#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "app/core/fmt.h"

// Event kinds that hold a single recording.
bool isSingleKind(const QVariant &kind);
// A record's kind: `kind`, else `eventKind` (records that embed an event), else empty.
QString kindOf(const QVariantMap &record);

// The seven event kinds in the order the kind picker lists them.
const QStringList &eventKinds();
// Icon of the kind (calendar page for an unknown kind or none).
QString kindIcon(const QString &kind);
// Palette role of the kind's chip: "info", "purple" or "accent".
QString kindTone(const QString &kind);

// When an event happened: `date`, else `createdAt`, in local time; `now` when neither parses.
QDateTime eventWhen(const QVariantMap &event, const QDateTime &now);
// Ended events never are; undated ones always; else when their local day is today or later.
bool isUpcoming(const QVariantMap &event, const QDate &today);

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
    // The date block of an event card: {day, weekday} of its `when`.
    Q_INVOKABLE QVariantMap dateBlock(const QVariantMap &event) const;
    // The card's meta line: date and venue, " · " between, empty parts dropped.
    Q_INVOKABLE QString meta(const QVariantList &parts) const;
    Q_INVOKABLE QString text(const QVariant &v) const { return textOf(v); }
    Q_INVOKABLE QStringList kinds() const { return eventKinds(); }
    Q_INVOKABLE QString icon(const QVariant &kind) const { return kindIcon(textOf(kind)); }
    Q_INVOKABLE QString tone(const QVariant &kind) const { return kindTone(textOf(kind)); }
    // The kind as a translation suffix: "EVENT" for none.
    Q_INVOKABLE QString kindKey(const QVariant &kind) const;
    // Pushes the event page of a record (kind, else eventKind, decides the single flag).
    // Returns false while this build has no event page.
    Q_INVOKABLE bool openEvent(const QVariantMap &event) const;
    // The event form as a sheet over the window of `from`. opts: {event, prefill, heard};
    // callback(event) after a save, callback(undefined) when closed without one.
    Q_INVOKABLE QObject *showEventForm(QQuickItem *from, const QVariantMap &opts, const QJSValue &callback) const;
};
