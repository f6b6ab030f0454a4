/*
 * Splits a fetched event list into upcoming or past events, filters them by text and flattens them
 * into month headers and event rows for a list model. groupEvents does the work from the items,
 * the segment, the filter and a current time; EventsState keeps the last fetched items, reruns it
 * when the segment or filter changes, and refetches the items from the backend. A sequence number
 * lets only the newest reload apply its result, a count of running reloads goes with
 * loadingChanged, and a shared alive flag keeps a reload from touching a destroyed state.
 */
#include "app/meetings/eventsstate.h"

#include <algorithm>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/meetings/eventfmt.h"

QVariant EventRows::data(const QModelIndex &index, int role) const {
    // Invalid or out-of-range indexes give an empty variant, as do unknown roles.
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_rows.size()) return {};
    const Row &r = m_rows[size_t(index.row())];
    switch (role) {
    case HeadRole: return r.head;
    case KeyRole: return r.key;
    case LabelRole: return r.label;
    case CountRole: return r.count;
    case EventRole: return r.event;
    default: return {};
    }
}

QHash<int, QByteArray> EventRows::roleNames() const {
    // The key role reaches QML as monthKey.
    return {{HeadRole, "head"}, {KeyRole, "monthKey"}, {LabelRole, "label"}, {CountRole, "count"}, {EventRole, "event"}};
}

int EventRows::eventRowFrom(int from, int step) const {
    // Only single steps are allowed; the scan skips header rows: rows [head, event, head, event]
    // from 2 with step -1 give 1. -1 when none is found.
    if (step != 1 && step != -1) return -1;
    for (int i = from; i >= 0 && size_t(i) < m_rows.size(); i += step)
        if (!m_rows[size_t(i)].head) return i;
    return -1;
}

void EventRows::setRows(std::vector<Row> rows) {
    // A full reset, so views rebuild every delegate.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

namespace {
bool matches(const QVariantMap &e, const QString &q) {
    static const QString keys[] = {QStringLiteral("name"), QStringLiteral("venue"), QStringLiteral("tag")};
    // q comes already lower-cased; a substring of name, venue or tag in lower case is a match.
    for (const QString &k : keys)
        if (textOf(e.value(k)).toLower().contains(q)) return true;
    return false;
}
}  // namespace

EventGrouping groupEvents(const QVariantList &items, bool upcoming, const QString &filter, const QDateTime &now,
                          bool labels) {
    EventGrouping g;
    const QDate today = now.date();
    // Trimmed and lower-cased once here, the form matches() expects.
    const QString q = filter.trimmed().toLower();
    struct Kept {
        qint64 at;      // msecs since the epoch of `when`, compared cheaply while sorting
        int yearMonth;  // local year * 100 + month of `when`
        const QVariantMap *event;
    };
    std::vector<QVariantMap> maps;
    maps.reserve(size_t(items.size()));
    for (const QVariant &v : items)
        if (v.typeId() == QMetaType::QVariantMap) maps.push_back(v.toMap());  // odd entries are no events
    // total counts every event map, before the split and the filter.
    g.total = int(maps.size());
    std::vector<Kept> kept;
    kept.reserve(maps.size());
    const LocalDays localDays;
    for (const QVariantMap &e : maps) {
        // One parse and one local conversion per event serve the split and `when` alike.
        const QDateTime parsed = parseIsoDateTime(textOf(e.value(QStringLiteral("date"))));
        const bool dated = parsed.isValid();
        const qint64 at = dated ? parsed.toMSecsSinceEpoch() : 0;
        const QDate day = dated ? localDays.of(parsed) : QDate();
        // Upcoming means no endedAt text and either no date or a local day of today or later; the
        // count includes events the filter hides below.
        const bool up = textOf(e.value(QStringLiteral("endedAt"))).isEmpty() && (!dated || day >= today);
        if (up) ++g.upcoming;
        // Only the requested side of the split is kept.
        if (up != upcoming) continue;
        if (!q.isEmpty() && !matches(e, q)) continue;
        if (dated) {
            kept.push_back({at, day.year() * 100 + day.month(), &e});
        } else {
            // Undated events fall back to eventWhen, which tries createdAt and then now.
            const QDateTime when = eventWhen(e, now);
            kept.push_back({when.toMSecsSinceEpoch(), when.date().year() * 100 + when.date().month(), &e});
        }
    }
    // Stable, so equal times keep input order; upcoming runs earliest first, history latest first.
    std::stable_sort(kept.begin(), kept.end(),
                     [upcoming](const Kept &a, const Kept &b) { return upcoming ? a.at < b.at : b.at < a.at; });
    g.shown = int(kept.size());

    // Groups in the order of their first event; events keep the sorted order inside.
    std::vector<std::pair<int, std::vector<const Kept *>>> groups;
    for (const Kept &k : kept) {
        // A month seen again later joins its first group instead of starting a new one.
        auto it = std::find_if(groups.begin(), groups.end(), [&k](const auto &p) { return p.first == k.yearMonth; });
        if (it == groups.end()) {
            groups.push_back({k.yearMonth, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(&k);
    }
    // One header per group plus one row per event.
    g.rows.reserve(kept.size() + groups.size());
    for (const auto &[ym, events] : groups) {
        EventRows::Row head;
        head.head = true;
        // Zero-padded: 199901 gives "1999-01".
        head.key = QStringLiteral("%1-%2").arg(ym / 100, 4, 10, QLatin1Char('0')).arg(ym % 100, 2, 10, QLatin1Char('0'));
        // With labels off, headers carry an empty label.
        if (labels) head.label = monthLabel(head.key);
        head.count = int(events.size());
        g.rows.push_back(head);
        for (const Kept *k : events) {
            EventRows::Row r;
            r.key = head.key;
            // Event rows copy the event and carry their month key; head stays false.
            r.event = *k->event;
            g.rows.push_back(std::move(r));
        }
    }
    return g;
}

EventsState::EventsState(QObject *parent) : QObject(parent) {}

EventsState::~EventsState() { *m_alive = false; }

void EventsState::setSeg(const QString &seg) {
    // Only "upcoming" and "history" are accepted; anything else is ignored without a signal.
    if (seg == m_seg || (seg != QLatin1String("upcoming") && seg != QLatin1String("history"))) return;
    m_seg = seg;
    emit segChanged();
    regroup();
}

void EventsState::setFilter(const QString &filter) {
    if (filter == m_filter) return;
    m_filter = filter;
    emit filterChanged();
    regroup();
}

void EventsState::regroup() {
    // Before the first successful load there is nothing to group.
    if (!m_items) return;
    // m_now is called at each regroup, so the split follows the current day.
    m_grouping = groupEvents(*m_items, m_seg == QLatin1String("upcoming"), m_filter, m_now());
    m_rows.setRows(m_grouping.rows);
    emit changed();
}

void EventsState::load() { detached(reload()); }

QCoro::Task<> EventsState::reload() {
    auto alive = m_alive;
    // Each reload takes a new number; only the latest one applies its result.
    const quint64 seq = ++m_latest;
    ++m_running;
    emit loadingChanged();
    QVariant reply;
    QString failure;
    try {
        reply = co_await Api::i().events();
    } catch (const std::exception &e) {
        failure = errText(e);
    }
    if (!*alive) co_return;
    --m_running;
    emit loadingChanged();
    // A superseded reload still lowers the running count but changes nothing else.
    if (seq != m_latest) co_return;
    if (!failure.isEmpty()) {
        // The list shown stays; the panel appears only while nothing was ever loaded.
        m_failure = failure;
        emit changed();
        emit loadEnded();
        co_return;
    }
    const QVariantList items = reply.toList();
    m_failure.clear();
    // Equal items skip the regroup and the model reset.
    if (m_items && *m_items == items) {
        // Nothing changed: nothing is drawn again.
        emit changed();
        emit loadEnded();
        co_return;
    }
    m_items = items;
    regroup();
    emit loadEnded();
}
