#include "app/home/homestate.h"

#include <QDateTime>
#include <algorithm>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/eventfmt.h"
#include "app/tasks/due.h"
#include "app/tasks/tasklist.h"

namespace {
QCoro::Task<QVariantList> listOrEmpty(QCoro::Task<QVariant> request) {
    try {
        const QVariant v = co_await std::move(request);
        co_return v.toList();
    } catch (...) {
        co_return QVariantList{};  // the dashboard shows its hint card instead
    }
}

bool present(const QVariant &v) { return v.isValid() && !v.isNull() && !v.toString().isEmpty(); }

// A backend figure as text: whole numbers without a fraction.
QString figure(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("0");
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok && d == double(qint64(d))) return QString::number(qint64(d));
    return v.toString();
}

QVariantMap tile(const QString &value, const QString &label, const char *tone, const char *icon, int go) {
    return {{QStringLiteral("value"), value},
            {QStringLiteral("label"), label},
            {QStringLiteral("tone"), QString::fromLatin1(tone)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("go"), go}};
}
}  // namespace

HomeState::HomeState(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &HomeState::load);
    connect(&Api::i(), &Api::sessionChanged, this, &HomeState::userChanged);
}

HomeState::~HomeState() { *m_alive = false; }

QString HomeState::userName() const { return Api::i().userMap().value(QStringLiteral("name")).toString(); }

QString HomeState::avatar() const {
    const QString name = userName().trimmed();
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

QVariantList HomeState::tiles() const {
    if (!m_payload) return {};
    const QVariantMap stats = m_payload->value(QStringLiteral("stats")).toMap();
    const int late = overdue();
    QString openLabel = tx(QStringLiteral("tasks_open"));
    if (late > 0) openLabel += QStringLiteral(" · ") + tx(QStringLiteral("due_overdue_n"), {{QStringLiteral("n"), late}});
    const QVariant audio = stats.value(QStringLiteral("audioSec"));
    return {tile(figure(stats.value(QStringLiteral("events"))), tx(QStringLiteral("stat_events")), "green", "calendar", 1),
            tile(figure(stats.value(QStringLiteral("done"))) + QLatin1Char('/') +
                     figure(stats.value(QStringLiteral("sessions"))),
                 tx(QStringLiteral("stat_done")), "blue", "check", -1),
            tile(fmtTs(audio.isValid() && !audio.isNull() ? audio.toDouble() : 0.0), tx(QStringLiteral("stat_audio")),
                 "purple", "bars", -1),
            tile(figure(stats.value(QStringLiteral("openTodos"))), openLabel, late > 0 ? "red" : "amber", "tasks", 2)};
}

QVariantList HomeState::active() const {
    if (!m_payload) return {};
    return m_payload->value(QStringLiteral("active")).toList();
}

QVariantList HomeState::upcomingOf(const QVariantList &events, QDate today) {
    QVariantList out;
    for (const QVariant &v : events) {
        const QVariantMap e = v.toMap();
        const QVariant date = e.value(QStringLiteral("date"));
        if (!present(date) || present(e.value(QStringLiteral("endedAt")))) continue;
        if (e.value(QStringLiteral("access")).toString() == QLatin1String("viewer")) continue;
        const QDateTime when = parseIsoDateTime(date.toString());
        if (!when.isValid() || when.toLocalTime().date() < today) continue;
        out.append(e);
    }
    std::stable_sort(out.begin(), out.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("date")).toString() < b.toMap().value(QStringLiteral("date")).toString();
    });
    return out.mid(0, kMaxUpcoming);
}

QVariantList HomeState::dueOf(const QVariantList &tasks) {
    QVariantList out;
    for (const QVariant &v : tasks) {
        const QVariantMap t = v.toMap();
        if (t.value(QStringLiteral("done")).toBool()) continue;
        if (t.value(QStringLiteral("status")).toString() == QLatin1String("CANCELLED")) continue;
        if (!present(t.value(QStringLiteral("dueAt")))) continue;
        out.append(t);
    }
    std::stable_sort(out.begin(), out.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("dueAt")).toString() < b.toMap().value(QStringLiteral("dueAt")).toString();
    });
    return out;
}

int HomeState::overdueOf(const QVariantList &tasks, QDate today) {
    int n = 0;
    for (const QVariant &v : dueOf(tasks))
        if (dueState(v.toMap().value(QStringLiteral("dueAt")), false, today) == QLatin1String("overdue")) ++n;
    return n;
}

void HomeState::load() { detached(reload()); }
void HomeState::deleteTask(const QVariant &id) { detached(removeTask(id)); }

QCoro::Task<> HomeState::reload() {
    auto alive = m_alive;
    const quint64 generation = ++m_generation;
    ++m_running;
    emit loadingChanged();
    // The three requests run at once.
    auto home = Api::i().home();
    auto tasks = listOrEmpty(Api::i().tasks());
    auto events = listOrEmpty(Api::i().events());
    QVariant payload;
    std::exception_ptr failure;
    try {
        payload = co_await std::move(home);
        if (payload.typeId() != QMetaType::QVariantMap) throw ApiError(200, QStringLiteral("request_failed"));
    } catch (...) {
        failure = std::current_exception();
    }
    QVariantList taskList = co_await std::move(tasks);
    QVariantList eventList = co_await std::move(events);
    if (!*alive) co_return;
    --m_running;
    emit loadingChanged();
    if (generation != m_generation) co_return;  // a newer load is under way or has applied
    if (failure) {
        // Whatever was shown stays; polling stops until the next reload.
        m_failure = errText(failure);
        emit changed();
        co_return;
    }
    m_payload = payload.toMap();
    m_tasks = taskList;
    m_events = eventList;
    m_failure.clear();
    m_timer.stop();
    if (!active().isEmpty()) m_timer.start();
    emit changed();
}

QCoro::Task<> HomeState::removeTask(QVariant id) {
    const auto alive = m_alive;
    if (co_await deleteTaskTold(id, alive) && *alive) load();
}
