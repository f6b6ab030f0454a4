/*
 * Maps event records to what lists and the event page show: kind icons and chip tones, day and
 * weekday in local time, joined meta lines, the event form dialog and the push onto
 * EventDetailScreen. kKinds alone sets kind order and styling, and a kind not in it is styled like
 * EVENT. The date helpers parse ISO text and convert to local time; eventWhen falls back to a
 * given time when nothing parses.
 */
#include "app/meetings/eventfmt.h"

#include "app/core/dialogs.h"
#include "app/core/navigator.h"
#include "app/core/textcap.h"

namespace {
struct KindStyle {
    const char *kind;
    const char *icon;
    const char *tone;
};
// Order, icon and chip tone of each kind; anything else looks like "EVENT".
constexpr KindStyle kKinds[] = {
    {"MEETING", "groups", "info"},        {"EVENT", "event", "accent"},
    {"INTERVIEW", "record_voice_over", "purple"}, {"STUDY", "school", "accent"},
    {"CONVERSATION", "chat_bubble_outline", "accent"}, {"PERSONAL", "menu_book", "accent"},
    {"OTHER", "more_horiz", "accent"},
};
// Linear search over the table; no match returns the EVENT row at index 1.
const KindStyle *styleOf(const QString &kind) {
    for (const auto &k : kKinds)
        if (kind == QLatin1String(k.kind)) return &k;
    return &kKinds[1];
}
}  // namespace

// MEETING and INTERVIEW are the single-recording kinds that EventDetailState lays out with three
// tabs.
bool isSingleKind(const QVariant &kind) {
    const QString k = textOf(kind);
    return k == QLatin1String("MEETING") || k == QLatin1String("INTERVIEW");
}

QString kindOf(const QVariantMap &record) {
    const QString kind = textOf(record.value(QStringLiteral("kind")));
    // kind wins; eventKind is read only when kind is empty.
    return kind.isEmpty() ? textOf(record.value(QStringLiteral("eventKind"))) : kind;
}

const QStringList &eventKinds() {
    // Built once, on the first call, in the table's order.
    static const QStringList kinds = [] {
        QStringList out;
        for (const auto &k : kKinds) out << QString::fromLatin1(k.kind);
        return out;
    }();
    return kinds;
}

QString kindIcon(const QString &kind) { return QString::fromLatin1(styleOf(kind)->icon); }
QString kindTone(const QString &kind) { return QString::fromLatin1(styleOf(kind)->tone); }

// date, else createdAt; if that does not parse, now is returned, so callers always get a valid
// time.
QDateTime eventWhen(const QVariantMap &event, const QDateTime &now) {
    QString text = textOf(event.value(QStringLiteral("date")));
    if (text.isEmpty()) text = textOf(event.value(QStringLiteral("createdAt")));
    const QDateTime d = parseIsoDateTime(text);
    return d.isValid() ? d.toLocalTime() : now;
}

bool isUpcoming(const QVariantMap &event, const QDate &today) {
    if (!textOf(event.value(QStringLiteral("endedAt"))).isEmpty()) return false;
    const QDateTime d = parseIsoDateTime(textOf(event.value(QStringLiteral("date"))));
    // An event not ended with no parsable date counts as upcoming, and one dated today counts too,
    // as the comparison is by local date.
    if (!d.isValid()) return true;
    return d.toLocalTime().date() >= today;
}

QString EventFmt::day(const QVariant &text) const {
    const QDateTime d = parseIsoDateTime(textOf(text));
    // Unparsable text gives an empty string rather than a day.
    return d.isValid() ? QString::number(d.toLocalTime().date().day()) : QString();
}

QString EventFmt::month(const QVariant &text) const {
    const QDateTime d = parseIsoDateTime(textOf(text));
    return d.isValid() ? fmtMonth(d.toLocalTime()) : QString();
}

QVariantMap EventFmt::dateBlock(const QVariantMap &event) const {
    const QDateTime when = eventWhen(event, QDateTime::currentDateTime());
    return {{QStringLiteral("day"), QString::number(when.date().day())},
            {QStringLiteral("weekday"), fmtWeekday(when)}};
}

QString EventFmt::meta(const QVariantList &parts) const {
    QStringList kept;
    for (const QVariant &p : parts) {
        const QString t = textOf(p).trimmed();
        if (!t.isEmpty()) kept << isolatedName(t);
    }
    return kept.join(QStringLiteral(" · "));
}

QString EventFmt::kindKey(const QVariant &kind) const {
    const QString k = textOf(kind);
    // An empty kind maps to EVENT, matching the style fallback.
    return k.isEmpty() ? QStringLiteral("EVENT") : k;
}

bool EventFmt::openEvent(const QVariantMap &event) const {
    // Returns false without navigating when the screen is not available or the event has no id.
    if (!hasScreen(QStringLiteral("EventDetailScreen"))) return false;
    const QString id = textOf(event.value(QStringLiteral("id")));
    if (id.isEmpty()) return false;
    Navigator::i().push(QStringLiteral("EventDetailScreen"),
                        {{QStringLiteral("eventId"), id},
                         {QStringLiteral("name"), textOf(event.value(QStringLiteral("name")))},
                         {QStringLiteral("single"), isSingleKind(kindOf(event))}});
    return true;
}

QObject *EventFmt::showEventForm(QQuickItem *from, const QVariantMap &opts, const QJSValue &callback) const {
    QVariantMap props{{QStringLiteral("callback"), QVariant::fromValue(callback)}};
    // Only event, prefill and heard are copied from opts, and only when present; callback is
    // always set.
    for (const char *k : {"event", "prefill", "heard"}) {
        const QString key = QString::fromLatin1(k);
        if (opts.contains(key)) props.insert(key, opts.value(key));
    }
    return Dialogs::open(from, QStringLiteral("EventFormSheet"), props);
}
