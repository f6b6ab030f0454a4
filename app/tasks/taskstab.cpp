/*
 * Derives the tasks tab's progress from a map of counts and turns an event list into picker
 * choices. TasksTabState holds the counts, the owner scope and a reload counter, and it runs the
 * new-task flow that fetches events. Its progress properties recompute from m_counts on every
 * read, and countsChanged notifies all of them.
 */
#include "app/tasks/taskstab.h"

#include <cmath>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/core/fmt.h"
#include "app/tasks/taskrecord.h"

namespace {
int countOf(const QVariantMap &counts, const char *key) {
    const double d = counts.value(QLatin1String(key)).toDouble();
    // A missing key reads as 0, NaN or infinity become 0, and fractions truncate, for example 3.7
    // to 3.
    return std::isfinite(d) ? int(d) : 0;
}
}  // namespace

TaskProgress taskProgress(const QVariantMap &counts) {
    TaskProgress p;
    const int all = countOf(counts, "all");
    // A zero, missing or negative total leaves the bar hidden with all fields at zero.
    if (all <= 0) return p;
    p.shown = true;
    p.done = countOf(counts, "DONE");
    // Example: all 10, DONE 4, CANCELLED 2 gives of 8, 50 percent and a fraction of 0.5.
    p.of = all - countOf(counts, "CANCELLED");
    // When every task is cancelled the divisor becomes 1, so done 0 gives 0% instead of dividing
    // by zero.
    const int den = p.of == 0 ? 1 : p.of;
    p.percent = int(std::round(p.done * 100.0 / den));
    // Clamped so the bar stays within 0 to 1 even if done exceeds of; percent is left unclamped.
    p.fraction = std::clamp(double(p.done) / den, 0.0, 1.0);
    return p;
}

QVariantList taskEventChoices(const QVariantList &events) {
    QVariantList out;
    for (const QVariant &v : events) {
        const QVariantMap e = v.toMap();
        // Viewers cannot add tasks to an event shared with them.
        if (textOf(e.value(QStringLiteral("access"))) == QLatin1String("viewer")) continue;
        QStringList parts;
        for (const QString &p : {textOf(e.value(QStringLiteral("name"))), fmtDate(e.value(QStringLiteral("date")))})
            if (!p.isEmpty()) parts << p;
        out << QVariantMap{{QStringLiteral("value"), textOf(e.value(QStringLiteral("id")))},
                           {QStringLiteral("label"), parts.join(QStringLiteral(" · "))}};
        // The cap counts only events kept after the viewer filter.
        if (out.size() == 15) break;
    }
    return out;
}

void TasksTabState::setCounts(const QVariantMap &c) {
    m_counts = c;
    // Emits even when the map is unchanged.
    emit countsChanged();
}

void TasksTabState::setWho(const QString &w) {
    if (w == m_who) return;
    m_who = w;
    emit whoChanged();
}

QString TasksTabState::progressText() const {
    const TaskProgress p = taskProgress(m_counts);
    return tx(QStringLiteral("tasks_progress"), {{QStringLiteral("a"), p.done}, {QStringLiteral("b"), p.of}});
}

QString TasksTabState::percentText() const { return QString::number(taskProgress(m_counts).percent) + QLatin1Char('%'); }

void TasksTabState::reload() {
    // Only the counter moves; its change is what tells bound views to reload.
    ++m_reload;
    emit reloadCounterChanged();
}

void TasksTabState::newTask() { detached(loadEvents()); }

QCoro::Task<> TasksTabState::loadEvents() {
    auto alive = m_alive;
    QVariant events;
    QString failure;
    try {
        events = co_await Api::i().events();
    } catch (const std::exception &e) {
        failure = errText(e);
    }
    // Nothing is shown for a tab that has gone away.
    if (!*alive) co_return;
    if (!failure.isEmpty()) {
        Toast::i().show(failure, true);
        co_return;
    }
    // A reply that is not a list yields an empty choice list.
    emit eventsReady(taskEventChoices(events.toList()));
}
