#include "app/meetings/eventdetailstate.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <exception>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/sessionstatus.h"
#include "app/core/textcap.h"
#include "app/core/toast.h"
#include "app/meetings/eventfmt.h"
#include "app/meetings/eventpages.h"

namespace {
// Holds either the reply or the caught exception of one request.
struct Settled {
    QVariant value;
    std::exception_ptr error;
};
// Awaits a request to its end either way, so three can be started at once and all awaited.
QCoro::Task<Settled> settle(QCoro::Task<QVariant> request) {
    Settled s;
    try {
        // The request is already running when passed in; any exception is kept instead of
        // escaping, so later awaits in reload still happen.
        s.value = co_await std::move(request);
    } catch (...) {
        s.error = std::current_exception();
    }
    co_return s;
}

// Absent and null count alike: none.
std::optional<QString> stamp(const QVariant &v) {
    // Invalid and null give nullopt, so a summaryAt absent before and null after compare equal.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return textOf(v);
}
}  // namespace

EventDetailState::EventDetailState(QObject *parent) : QObject(parent) {
    // Single-shot, so each applied reload decides afresh whether another follows.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &EventDetailState::load);
    sleeper = [](ms d) -> QCoro::Task<> { co_await QCoro::sleepFor(d); };
}

// Suspended coroutines hold copies of m_alive and return when they see false; closed is emitted
// only if an id was set.
EventDetailState::~EventDetailState() {
    *m_alive = false;
    if (!m_id.isEmpty()) emit EventPages::i().closed(m_id);
}

void EventDetailState::setEventId(const QString &id) {
    if (id == m_id) return;
    m_id = id;
    emit eventIdChanged();
}

void EventDetailState::setName(const QString &n) {
    if (n == m_name) return;
    m_name = n;
    emit changed();
}

void EventDetailState::setSingle(bool s) {
    if (s == m_single) return;
    // meeting() uses m_single only before the event loads, so this can change the layout only
    // then.
    const bool was = meeting();
    m_single = s;
    changedFrom(was);
}

void EventDetailState::setDocCount(int n) {
    if (n == m_docCount) return;
    m_docCount = n;
    emit changed();
}

void EventDetailState::changedFrom(bool wasMeeting) {
    emit changed();
    if (meeting() != wasMeeting) emit layoutChanged();
}

QString EventDetailState::title() const {
    // The loaded event's name wins; the name given by the opener shows until then or when the
    // event has none.
    const QString n = m_event ? textOf(m_event->value(QStringLiteral("name"))) : QString();
    return n.isEmpty() ? m_name : n;
}

QString EventDetailState::meta() const {
    if (!m_event) return {};
    QStringList parts;
    // Date, venue and tag in that order, empty ones skipped, each passed through isolatedName.
    for (const QString &p : {fmtDate(m_event->value(QStringLiteral("date"))),
                             textOf(m_event->value(QStringLiteral("venue"))).trimmed(),
                             textOf(m_event->value(QStringLiteral("tag"))).trimmed()})
        if (!p.isEmpty()) parts << isolatedName(p);
    return parts.join(QStringLiteral(" · "));
}

// Once loaded the event's kind decides; before that, the single flag the page was opened with.
bool EventDetailState::meeting() const { return m_event ? isSingleKind(kindOf(*m_event)) : m_single; }

bool EventDetailState::viewer() const {
    return m_event && textOf(m_event->value(QStringLiteral("access"))) == QLatin1String("viewer");
}

bool EventDetailState::ended() const {
    return m_event && !textOf(m_event->value(QStringLiteral("endedAt"))).isEmpty();
}

int EventDetailState::doneCount() const {
    int n = 0;
    // The bool adds 0 or 1, counting done sessions.
    for (const QVariant &s : sessions()) n += SessionStatus::isDone(SessionStatus::of(s));
    return n;
}

double EventDetailState::totalSec() const {
    double sum = 0;
    for (const QVariant &s : sessions()) {
        const QVariant d = s.toMap().value(QStringLiteral("durationSec"));
        bool ok = false;
        const double v = d.toDouble(&ok);
        // Only numbers above zero count: a string "12" converts but fails the type check, and 12.7
        // adds 12.
        if (ok && v > 0 && (d.typeId() == QMetaType::Double || d.typeId() == QMetaType::LongLong ||
                            d.typeId() == QMetaType::Int))
            sum += double(qint64(v));  // whole seconds
    }
    return sum;
}

QVariantMap EventDetailState::summary() const {
    if (!m_event) return {};
    const QVariant s = m_event->value(QStringLiteral("summary"));
    return s.typeId() == QMetaType::QVariantMap ? s.toMap() : QVariantMap{};
}

QStringList EventDetailState::todos() const {
    QStringList out;
    const QVariant list = summary().value(QStringLiteral("todos"));
    if (list.typeId() != QMetaType::QVariantList) return out;
    for (const QVariant &t : list.toList()) {
        // Entries that are not texts are shown in their text form.
        QString text = textOf(t);
        // When textOf gives nothing for a map, its text field is used instead.
        if (text.isEmpty() && t.typeId() == QMetaType::QVariantMap) text = textOf(t.toMap().value(QStringLiteral("text")));
        out << text;
    }
    return out;
}

int EventDetailState::todosExisting() const {
    int a = 0;
    for (const QString &t : todos()) a += m_existing.contains(norm(t));
    return a;
}

QString EventDetailState::norm(const QString &text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // "  Call   Bob\n" becomes "call bob".
    return text.trimmed().toLower().replace(blanks, QStringLiteral(" "));
}

bool EventDetailState::busy(const QVariantList &sessions) {
    for (const QVariant &s : sessions) {
        if (SessionStatus::isActive(SessionStatus::of(s))) return true;
    }
    return false;
}

void EventDetailState::load() { detached(reload()); }
void EventDetailState::summarize() { detached(summarizeAndWait()); }
void EventDetailState::toggleEnd() { detached(endOrReopen()); }
void EventDetailState::remove() { detached(removeEvent()); }

QCoro::Task<> EventDetailState::reload() {
    // The alive flag, the id and a new generation are copied before any await, since the object or
    // its id may change meanwhile.
    auto alive = m_alive;
    const quint64 generation = ++m_generation;
    const QString id = m_id;
    // The three requests run at once.
    auto sessionsReq = settle(Api::i().sessions(id));
    auto catalogReq = settle(Api::i().taskCatalog(id));
    auto docsReq = settle(Api::i().docs(id));
    // Awaiting in turn still lets all three run together; settle keeps a failure from skipping the
    // later awaits.
    const Settled s = co_await std::move(sessionsReq);
    const Settled c = co_await std::move(catalogReq);
    const Settled d = co_await std::move(docsReq);
    if (!*alive) co_return;
    if (generation != m_generation) co_return;  // a newer load has been started; it applies
    if (s.error || c.error) {
        // What is shown stays, and no timer is armed: polling stops until a load succeeds.
        m_failure = errText(s.error ? s.error : c.error);
        emit changed();
        co_return;
    }
    const bool wasMeeting = meeting();
    const QVariantMap reply = s.value.toMap();
    const QVariantMap catalog = c.value.toMap();
    const QVariant ev = reply.value(QStringLiteral("event"));
    // Missing or malformed fields become empty containers, so loaded turns true even for an odd
    // reply.
    m_event = ev.typeId() == QMetaType::QVariantMap ? ev.toMap() : QVariantMap{};
    const QVariant items = reply.value(QStringLiteral("items"));
    m_sessions = items.typeId() == QMetaType::QVariantList ? items.toList() : QVariantList{};
    m_openTasks = int(catalog.value(QStringLiteral("open")).toDouble());
    // Counts applied loads only; failed and superseded ones leave it unchanged.
    ++m_loadCount;
    // A docs failure alone does not fail the load; the count becomes 0.
    m_docCount = d.error ? 0 : int(d.value.toList().size());
    m_existing.clear();
    for (const QVariant &t : catalog.value(QStringLiteral("texts")).toList()) m_existing << norm(textOf(t));
    m_failure.clear();
    // Stopping first drops any countdown already running; the timer restarts only while a session
    // is active or a summary is pending.
    m_timer.stop();
    if (busy(*m_sessions) || m_summarising) m_timer.start();
    changedFrom(wasMeeting);
    if (meeting()) detached(loadRec());
}

QCoro::Task<> EventDetailState::loadRec() {
    auto alive = m_alive;
    const QVariantList list = sessions();
    const QVariantMap first = list.isEmpty() ? QVariantMap{} : list.first().toMap();
    // Only a done first session gets its page; otherwise a held page is dropped.
    if (first.isEmpty() || !SessionStatus::isDone(SessionStatus::of(first))) {
        if (!m_firstPage.isEmpty()) {
            m_firstPage.clear();
            emit changed();
        }
        co_return;
    }
    const QString firstId = textOf(first.value(QStringLiteral("id")));
    const QVariantMap held = m_firstPage.value(QStringLiteral("session")).toMap();
    // A held page of the same session that is already done is reused, so polling does not fetch it
    // again.
    if (textOf(held.value(QStringLiteral("id"))) == firstId && SessionStatus::isDone(SessionStatus::of(held))) co_return;
    QVariant page;
    try {
        page = co_await Api::i().session(firstId);
    } catch (...) {
        co_return;  // the meeting card still shows; the held page stays as it was
    }
    if (!*alive) co_return;
    m_firstPage = page.toMap();
    emit changed();
}

QCoro::Task<> EventDetailState::summarizeAndWait() {
    // A second call while waiting does nothing.
    if (m_summarising) co_return;
    auto alive = m_alive;
    const QString id = m_id;
    m_summarising = true;
    emit changed();
    try {
        co_await Api::i().summarizeEvent(id);
        if (!*alive) co_return;
        Toast::i().show(tx(QStringLiteral("event_sum_started")));
        // The stamp before the request; any change from it means a new summary arrived.
        const std::optional<QString> previous =
            m_event ? stamp(m_event->value(QStringLiteral("summaryAt"))) : std::nullopt;
        // At most 40 × 4 s = 160 seconds of checks; running out ends the wait without a message
        // and reloads.
        for (int i = 0; i < kSummaryChecks; ++i) {
            co_await sleeper(kSummaryGap);
            if (!*alive) co_return;  // the page has gone: no more checks, no reload
            const QVariant reply = co_await Api::i().sessions(id);
            if (!*alive) co_return;
            if (stamp(reply.toMap().value(QStringLiteral("event")).toMap().value(QStringLiteral("summaryAt"))) !=
                previous)
                break;
        }
    } catch (const std::exception &e) {
        // A failed request or check ends the wait with an error toast, then the flag is cleared
        // and the page reloads as on success.
        if (!*alive) co_return;
        Toast::i().show(errText(e), true);
    }
    if (!*alive) co_return;
    m_summarising = false;
    emit changed();
    // m_summarising is already false, so this reload arms the timer only for active sessions.
    load();
}

QCoro::Task<> EventDetailState::endOrReopen() {
    auto alive = m_alive;
    // ended() before the request picks the path: an ended event is reopened, any other is ended.
    const bool wasEnded = ended();
    const QString path = QStringLiteral("/events/") + m_id + (wasEnded ? QStringLiteral("/reopen") : QStringLiteral("/end"));
    try {
        co_await Api::i().post(path, json::Body::object());
    } catch (const ApiError &e) {
        if (!*alive) co_return;
        // The event_recording code has its own message; any other error shows its general text.
        Toast::i().show(e.code == QLatin1String("event_recording") ? tx(QStringLiteral("err_event_recording")) : errText(e),
                        true);
        co_return;
    }
    if (!*alive) co_return;
    Toast::i().show(tx(wasEnded ? QStringLiteral("event_reopened_toast") : QStringLiteral("event_ended_toast")));
    load();
}

QCoro::Task<> EventDetailState::removeEvent() {
    auto alive = m_alive;
    QString failure;
    try {
        co_await Api::i().deleteEvent(m_id);
    } catch (const std::exception &e) {
        failure = errText(e);
    }
    // On failure the page stays with an error toast; only success emits deleted.
    if (!*alive) co_return;
    if (!failure.isEmpty()) {
        Toast::i().show(failure, true);
        co_return;
    }
    emit deleted();
}
