#include "app/home/homestate.h"

#include <QDateTime>
#include <algorithm>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/core/toast.h"
#include "app/core/fmt.h"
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

// `parts`: the label in pieces that wrap as wholes, so a line never breaks inside a phrase
// (Japanese has no spaces to break at, and the text engine would split a word).
QVariantMap tile(const QString &value, const QStringList &parts, const char *tone, const char *icon, int go) {
    return {{QStringLiteral("value"), value},
            {QStringLiteral("label"), parts.join(QLatin1Char(' '))},
            {QStringLiteral("parts"), parts},
            {QStringLiteral("tone"), QString::fromLatin1(tone)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("go"), go}};
}
}  // namespace

HomeState::HomeState(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &HomeState::poll);
    connect(&Api::i(), &Api::sessionChanged, this, [this] {
        // Any change of the session reaches here; only a new name redraws the header.
        const QString name = userName();
        if (name == m_shownName) return;
        m_shownName = name;
        emit userChanged();
    });
    m_shownName = userName();
}

HomeState::~HomeState() { *m_alive = false; }

QString HomeState::userName() const { return Api::i().userMap().value(QStringLiteral("name")).toString(); }

QString HomeState::initialOf(const QString &name) {
    if (name.isEmpty()) return QStringLiteral("?");
    // One whole character: a letter outside the basic plane is two UTF-16 units.
    const int units = name.at(0).isHighSurrogate() && name.size() > 1 && name.at(1).isLowSurrogate() ? 2 : 1;
    return name.left(units).toUpper();
}

QString HomeState::avatar() const { return initialOf(userName()); }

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
        if (json::flag(t, QStringLiteral("done"))) continue;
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

void HomeState::load() { detached(reload(Kind::Quiet)); }
void HomeState::pull() { detached(reload(Kind::Pull)); }
void HomeState::poll() { detached(reload(Kind::Poll)); }
void HomeState::deleteTask(const QVariant &id) { detached(removeTask(id)); }

QCoro::Task<> HomeState::reload(Kind kind) {
    auto alive = m_alive;
    const quint64 generation = ++m_generation;
    ++m_running;
    // The poll's own turn: the timer has fired and its end arms the next one. Other loads leave
    // a pending poll alone; it is only replaced once one of them succeeds.
    if (kind == Kind::Poll) m_timer.stop();
    if (kind == Kind::Pull && m_pulls++ == 0) emit refreshingChanged();
    // The three requests run at once.
    auto home = Api::i().home();
    auto tasks = listOrEmpty(Api::i().tasks());
    auto events = listOrEmpty(Api::i().events());
    QVariant payload;
    QString failure;
    try {
        payload = co_await std::move(home);
        if (payload.typeId() != QMetaType::QVariantMap) throw ApiError(200, QStringLiteral("request_failed"));
    } catch (...) {
        failure = errText(std::current_exception());
    }
    QVariantList taskList = co_await std::move(tasks);
    QVariantList eventList = co_await std::move(events);
    if (!*alive) co_return;
    --m_running;
    if (kind == Kind::Pull && --m_pulls == 0) emit refreshingChanged();
    if (generation == m_generation) {
        if (!failure.isEmpty()) {
            // Whatever was shown stays. A failed poll ends polling until a load succeeds;
            // any other failed load leaves the poll as it was.
            if (kind == Kind::Poll) m_pollWanted = false;
            setFailure(failure);
        } else {
            apply(payload.toMap(), taskList, eventList);
            // The view keeps only the rows that changed; the rest of the reply goes elsewhere.
            json::releaseElsewhere(std::move(payload));
            m_pollWanted = !active().isEmpty();
            m_timer.stop();  // a success counts the 8 seconds anew from its own end
        }
    }
    if (m_running == 0 && m_pollWanted && !m_timer.isActive()) m_timer.start();
}

void HomeState::setFailure(const QString &text) {
    if (text == m_failure) return;
    m_failure = text;
    emit failureChanged();
}

namespace {
// Replaces a property's value and tells whether it changed.
template <typename T>
bool replace(T &slot, T next) {
    if (slot == next) return false;
    slot = std::move(next);
    return true;
}
}  // namespace

void HomeState::apply(const QVariantMap &payload, const QVariantList &tasks, const QVariantList &events) {
    const QDate today = QDate::currentDate();
    const QVariantList due = dueOf(tasks);
    const int late = overdueOf(tasks, today);
    const QVariantMap stats = payload.value(QStringLiteral("stats")).toMap();

    QStringList openLabel{tx(QStringLiteral("tasks_open"))};
    if (late > 0) {
        openLabel.first() += QStringLiteral(" ·");
        openLabel << tx(QStringLiteral("due_overdue_n"), {{QStringLiteral("n"), late}});
    }
    const QVariant audio = stats.value(QStringLiteral("audioSec"));
    QVariantList tiles{
        tile(figure(stats.value(QStringLiteral("events"))), {tx(QStringLiteral("stat_events"))}, "green", "calendar", 1),
        tile(figure(stats.value(QStringLiteral("done"))) + QLatin1Char('/') +
                 figure(stats.value(QStringLiteral("sessions"))),
             {tx(QStringLiteral("stat_done"))}, "blue", "check", -1),
        tile(fmtTs(audio.isValid() && !audio.isNull() ? audio.toDouble() : 0.0), {tx(QStringLiteral("stat_audio"))},
             "purple", "bars", -1),
        tile(figure(stats.value(QStringLiteral("openTodos"))), openLabel, late > 0 ? "red" : "amber", "tasks", 2)};

    // Lists first, then the figures, and the failure panel last, so the view never shows a
    // mix of old figures over new lists for a frame longer than needed.
    m_active.assign(payload.value(QStringLiteral("active")).toList());
    if (replace(m_upcoming, upcomingOf(events, today))) emit upcomingChanged();
    if (replace(m_due, due.mid(0, kMaxDue))) emit dueTasksChanged();
    if (replace(m_overdue, late)) emit overdueChanged();
    if (replace(m_tiles, std::move(tiles))) emit tilesChanged();
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
    setFailure({});
}
QCoro::Task<> HomeState::removeTask(QVariant id) {
    const auto alive = m_alive;
    if (co_await deleteTaskTold(id, alive) && *alive) load();
}
