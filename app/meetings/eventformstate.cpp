/*
 * Holds the event form's kind and date and turns the view's text fields into a create or update
 * request. The opener sets event or prefill, each emitting setUp so the name, venue and tag
 * readers refresh, then calls start(), which fixes the kind and the first date. pickDay replaces
 * the date with noon of the chosen day. save hands the fields to submit, which builds the body,
 * calls the update endpoint when an event was given and the create endpoint otherwise, and ends in
 * either saved or error. A shared alive flag, cleared in the destructor, lets that coroutine
 * notice after its request that the object is gone.
 */
#include "app/meetings/eventformstate.h"

#include <QTimeZone>

#include "app/core/api.h"
#include "app/core/datepick.h"
#include "app/core/i18n.h"
#include "app/meetings/eventfmt.h"

EventFormState::EventFormState(QObject *parent) : QObject(parent) {}
// submit keeps its own copy of this shared flag across its await; clearing it here tells that
// coroutine not to touch this object any more.
EventFormState::~EventFormState() { *m_alive = false; }

void EventFormState::setEvent(const QVariantMap &e) {
    m_event = e;
    emit setUp();
}

void EventFormState::setPrefill(const QVariantMap &p) {
    m_prefill = p;
    emit setUp();
}

void EventFormState::setKind(const QString &k) {
    // An empty kind is ignored, so the form always keeps one; an unchanged kind emits nothing.
    if (k.isEmpty() || k == m_kind) return;
    m_kind = k;
    emit kindChanged();
}

QString EventFormState::initialName() const { return textOf(source().value(QStringLiteral("name"))); }
QString EventFormState::initialVenue() const { return textOf(source().value(QStringLiteral("venue"))); }
QString EventFormState::initialTag() const { return textOf(source().value(QStringLiteral("tag"))); }

QString EventFormState::dateText() const {
    // No date shows as a dash; otherwise the date goes to fmtDate as a UTC ISO string with
    // milliseconds.
    if (!m_date.isValid()) return QStringLiteral("-");
    return fmtDate(m_date.toUTC().toString(Qt::ISODateWithMs));
}

void EventFormState::start() {
    // Kind comes from the edited event, else the prefill, else EVENT; both signals fire even when
    // nothing differs from before.
    QString k = textOf(m_event.value(QStringLiteral("kind")));
    if (k.isEmpty()) k = textOf(m_prefill.value(QStringLiteral("kind")));
    if (k.isEmpty()) k = QStringLiteral("EVENT");
    m_kind = k;
    m_date = initialDate(m_event, m_prefill, QDateTime::currentDateTime());
    emit kindChanged();
    emit dateChanged();
}

QVariantMap EventFormState::day() const {
    // With no date the picker opens on today.
    return DatePick::parts(m_date.isValid() ? m_date.date() : QDate::currentDate());
}

void EventFormState::pickDay(const QVariant &picked) {
    const QDate day = DatePick::dateOf(picked);
    if (!day.isValid()) return;
    // A day that doesn't parse is ignored and emits nothing; a valid one replaces the date at noon
    // local, the same time body() sends.
    m_date = QDateTime(day, QTime(12, 0));
    emit dateChanged();
}

QDateTime EventFormState::initialDate(const QVariantMap &event, const QVariantMap &prefill, const QDateTime &now) {
    // Editing: only the event's own date counts, with its time; an event without a parseable date
    // starts with no date, and the prefill is not consulted.
    if (!event.isEmpty()) {
        const QDateTime d = parseIsoDateTime(textOf(event.value(QStringLiteral("date"))));
        return d.isValid() ? d.toLocalTime() : QDateTime();
    }
    const QVariant given = prefill.value(QStringLiteral("date"));
    // A null or empty date is no date (the backend heard none): the form starts now, as an
    // empty one does. Anything else given must be a day.
    const bool noDate = !given.isValid() || given.isNull() || given.typeId() == QMetaType::Nullptr ||
                        (given.typeId() == QMetaType::QString && given.toString().trimmed().isEmpty());
    if (!noDate) {
        const QString day = textOf(given).trimmed();
        // Only a real calendar day: "2025-02-30" gives no date.
        const QDate d = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
        return d.isValid() ? QDateTime(d, QTime(12, 0)) : QDateTime();
    }
    // Only a new form whose prefill holds no date starts at the current moment.
    return now;
}

json::Body EventFormState::body(const QString &name, const QString &venue, const QString &tag, const QDateTime &date,
                                const QString &kind) {
    json::Body b = json::Body::object();
    b["name"] = name.trimmed().toStdString();
    b["venue"] = venue.trimmed().toStdString();
    b["tag"] = tag.trimmed().toStdString();
    if (date.isValid()) {
        // Only the local day survives, so an edited event's time is dropped: a day picked in UTC+7
        // is sent as that day at 05:00:00.000Z.
        const QDate day = date.toLocalTime().date();
        const QDateTime noon(day, QTime(12, 0));
        b["date"] = noon.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toStdString();
    } else {
        // No date is sent as JSON null, not left out.
        b["date"] = nullptr;
    }
    b["kind"] = kind.toStdString();
    return b;
}

QCoro::Task<bool> EventFormState::submit(QString name, QString venue, QString tag) {
    // A save while another runs is refused with false.
    if (m_saving) co_return false;
    if (name.trimmed().isEmpty()) {
        // A blank name fails before any request, with a translated error.
        m_error = tx(QStringLiteral("err_name_required"));
        emit errorChanged();
        co_return false;
    }
    // Copied before the first await so the flag outlives this object.
    auto alive = m_alive;
    m_saving = true;
    emit savingChanged();
    json::Body b = body(name, venue, tag, m_date, m_kind);
    QVariant reply;
    QString failure;
    try {
        if (editing()) {
            const QVariant id = m_event.value(QStringLiteral("id"));
            reply = co_await Api::i().updateEvent(id, std::move(b));
        } else {
            reply = co_await Api::i().createEvent(std::move(b));
        }
    } catch (const std::exception &e) {
        // Only std::exception is caught; its text becomes the error.
        failure = errText(e);
    }
    // If the state was destroyed during the request, nothing more is touched, not even saving.
    if (!*alive) co_return false;
    m_saving = false;
    emit savingChanged();
    if (!failure.isEmpty()) {
        m_error = failure;
        emit errorChanged();
        co_return false;
    }
    // A reply that isn't a map is passed on as an empty map.
    emit saved(reply.toMap());
    co_return true;
}
