/*
 * Keeps one page of the task list in step with the backend for QML. Setters and pickers change the
 * query and call reload(), which starts load(). load() numbers each request and drops any reply
 * overtaken by a newer request or by destruction, which it learns of through a shared alive flag.
 * Only a reply with a whole page number, and with a counts map when wantsCounts is set, replaces
 * the page; otherwise failed is set and the last page stays.
 */
#include "app/tasks/tasklist.h"

#include <cmath>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/tasks/taskrecord.h"

namespace {
// Missing and null both count as no value, so a JSON null and an absent key are handled alike.
bool absent(const QVariant &v) { return !v.isValid() || v.isNull(); }

// A whole number from JSON (numbers arrive as doubles); nothing for anything else.
std::optional<int> wholeNumber(const QVariant &v) {
    // Only numeric variants qualify, so a numeric string gives nothing; 3.0 gives 3, while 2.5,
    // NaN and infinity give nothing.
    if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Int && v.typeId() != QMetaType::LongLong)
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
    return int(d);
}

// The sort keys sent to the backend, each with the translation key of its label, in picker order.
struct SortKey {
    const char *key, *label;
};
constexpr SortKey kSortKeys[] = {{"createdAt", "m_created"}, {"dueAt", "due_date"},     {"status", "task_status"},
                                 {"text", "new_task"},       {"event", "task_event"},   {"assignee", "task_assignee"}};

QString sortKeyLabel(const QString &key) {
    for (const auto &k : kSortKeys)
        if (key == QLatin1String(k.key)) return tx(QLatin1String(k.label));
    return key;
}
}  // namespace

TaskListState::TaskListState(QObject *parent) : QObject(parent) {}
// Clearing the shared flag tells any coroutine still holding a copy that this object is gone, so
// it must not touch members.
TaskListState::~TaskListState() { *m_alive = false; }

void TaskListState::setEventId(const QVariant &id) {
    // An empty string is treated as no event, and equality uses json::idText together with
    // absence, so setting the same id again emits and reloads nothing.
    const QVariant v = absent(id) || (id.typeId() == QMetaType::QString && id.toString().isEmpty()) ? QVariant() : id;
    if (json::idText(v) == json::idText(m_eventId) && absent(v) == absent(m_eventId)) return;
    m_eventId = v;
    settingChanged(true);
}

void TaskListState::setWho(const QString &who) {
    if (who == m_who) return;
    m_who = who;
    settingChanged(true);
}

void TaskListState::setReloadTick(int tick) {
    if (tick == m_reloadTick) return;
    m_reloadTick = tick;
    settingChanged(false);
}

// settingsChanged is emitted even before start(), but only a started list reloads; scope is true
// for eventId and who, which change the set of tasks, so page 1 is used, while a reloadTick change
// keeps the page.
void TaskListState::settingChanged(bool scope) {
    emit settingsChanged();
    if (!m_started) return;
    if (scope) m_page = 1;
    reload();
}

void TaskListState::start() {
    if (m_started) return;
    m_started = true;
    reload();
}

void TaskListState::reload() { detached(load()); }

QCoro::Task<> TaskListState::load() {
    // Copied before the first suspension, because after co_await the members may only be read once
    // *alive shows the object still exists.
    auto alive = m_alive;
    const int seq = ++m_seq;
    m_loading = true;
    m_failed = false;
    emit viewChanged();
    QVariant reply;
    bool ok = true;
    try {
        reply = co_await Api::i().taskPage(m_direction, m_eventId, m_page, m_pageSize, m_sort, m_filter, m_who);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!*alive || seq != m_seq) co_return;
    const QVariantMap map = reply.toMap();
    const auto page = wholeNumber(map.value(QStringLiteral("page")));
    const QVariant counts = map.value(QStringLiteral("counts"));
    if (ok && (!page || (m_wantsCounts && counts.typeId() != QMetaType::QVariantMap))) ok = false;
    m_loading = false;
    if (!ok) {
        m_failed = true;
        emit viewChanged();
        co_return;
    }
    m_items = map.value(QStringLiteral("items")).toList();
    m_counts = counts.toMap();
    m_page = *page;
    m_total = std::max(0, wholeNumber(map.value(QStringLiteral("total"))).value_or(0));
    // A missing total counts as 0 and a missing totalPages as 1, so hasNext() is then false.
    m_totalPages = wholeNumber(map.value(QStringLiteral("totalPages"))).value_or(1);
    emit pageChanged();
    emit viewChanged();
    emit countsLoaded(m_counts);
}

QString TaskListState::rangeText(int page, int pageSize, int total) {
    // Page 2 of 25 with 40 tasks gives from 26 and to min(50, 40) = 40, so "26–40 / 40"; with no
    // tasks it is "0–0 / 0".
    const int from = total == 0 ? 0 : (page - 1) * pageSize + 1;
    const int to = std::clamp(page * pageSize, 0, std::max(0, total));
    return QStringLiteral("%1–%2 / %3").arg(from).arg(to).arg(total);
}

QString TaskListState::rangeText() const { return rangeText(m_page, m_pageSize, m_total); }

QString TaskListState::sortLabel() const {
    return sortKeyLabel(m_sort) + (m_direction == QLatin1String("asc") ? QStringLiteral(" ↑") : QStringLiteral(" ↓"));
}

void TaskListState::setFilter(const QString &f) {
    m_filter = f;
    m_page = 1;
    reload();
}

void TaskListState::prev() {
    if (m_loading || m_page <= 1) return;
    --m_page;
    reload();
}

void TaskListState::next() {
    if (m_loading || m_page >= m_totalPages) return;
    ++m_page;
    reload();
}

QVariantList TaskListState::sortItems() const {
    QVariantList out;
    const bool asc = m_direction == QLatin1String("asc");
    for (const auto &k : kSortKeys) {
        const QString key = QLatin1String(k.key);
        if (key == QLatin1String("event") && !m_showEvent) continue;
        // The current key shows its direction and the one a second pick flips to; other keys show
        // ↑, since choosing them sorts ascending.
        const QString suffix = key == m_sort ? (asc ? QStringLiteral(" ↑ → ↓") : QStringLiteral(" ↓ → ↑")) : QStringLiteral(" ↑");
        out << QVariantMap{{QStringLiteral("value"), key}, {QStringLiteral("label"), tx(QLatin1String(k.label)) + suffix}};
    }
    return out;
}

void TaskListState::chooseSort(const QString &key) {
    if (key.isEmpty()) return;
    if (key == m_sort) {
        m_direction = m_direction == QLatin1String("asc") ? QStringLiteral("desc") : QStringLiteral("asc");
    } else {
        m_sort = key;
        m_direction = QStringLiteral("asc");
    }
    m_page = 1;
    reload();
}

QVariantList TaskListState::pageSizeItems() const {
    QVariantList out;
    for (int n : {25, 50, 100})
        out << QVariantMap{{QStringLiteral("value"), n}, {QStringLiteral("label"), tx(QStringLiteral("m_per_page"), {{QStringLiteral("n"), n}})}};
    return out;
}

void TaskListState::choosePageSize(int size) {
    if (size != 25 && size != 50 && size != 100) return;
    m_pageSize = size;
    m_page = 1;
    reload();
}

QString TaskListState::filterLabel(const QString &value) const {
    const QString name = value == QLatin1String("all") ? tx(QStringLiteral("tasks_all")) : tx(QStringLiteral("task_status_") + value);
    // The count is this value's entry in the last counts map; a missing or non-whole entry shows
    // as 0.
    const int n = wholeNumber(m_counts.value(value)).value_or(0);
    return name + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")");
}

QVariantList TaskListState::filters() const {
    QVariantList out;
    for (const QString &v : QStringList{QStringLiteral("all")} + taskStatuses())
        out << QVariantMap{{QStringLiteral("value"), v}, {QStringLiteral("label"), filterLabel(v)}};
    return out;
}

void TaskListState::remove(const QVariant &id) { detached(removeTask(id)); }

QCoro::Task<bool> deleteTaskTold(QVariant id, std::shared_ptr<bool> alive) {
    QString failure;
    try {
        co_await Api::i().deleteTask(id);
    } catch (const std::exception &e) {
        failure = errText(e);
    }
    // When the owner is gone, no toast is shown and false is returned even if the delete
    // succeeded.
    if (!*alive) co_return false;
    Toast::i().show(failure.isEmpty() ? tx(QStringLiteral("deleted")) : failure, !failure.isEmpty());
    co_return failure.isEmpty();
}

QCoro::Task<> TaskListState::removeTask(QVariant id) {
    const auto alive = m_alive;
    // The reload and changed() follow only a successful delete while the list still exists.
    if (co_await deleteTaskTold(id, alive) && *alive) edited();
}

void TaskListState::edited() {
    reload();
    emit changed();
}
