/*
 * Backs the task sheets: TaskMembers loads who can be assigned, EditTaskState sends one task's
 * trimmed text and details as an update, and CreateTasksState builds TaskRow objects from the
 * suggested items and sends the counting rows in one create request. Each coroutine copies its
 * object's m_alive flag before awaiting. The destructor sets that flag false, so a reply that
 * arrives after the object is gone is dropped without touching members. The team's canAssign is
 * passed to TaskDetails::toJson for every body. CreateTasksState needs existing and items set
 * before start, because start makes the rows once.
 */
#include "app/tasks/tasksheets.h"

#include <QSet>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/fmt.h"

// Fire and forget: the result reaches QML only through changed.
void TaskMembers::load() { detached(fetch()); }

QCoro::Task<> TaskMembers::fetch() {
    // The shared_ptr copy keeps the flag itself alive after this object is destroyed, so the check
    // below stays valid.
    auto alive = m_alive;
    QVariant reply;
    bool ok = true;
    try {
        reply = co_await Api::i().taskMembers();
    } catch (const std::exception &) {
        ok = false;
    }
    if (!*alive) co_return;
    if (ok) {
        const QVariantMap m = reply.toMap();
        m_members = m.value(QStringLiteral("items")).toList();
        const QVariant can = m.value(QStringLiteral("canAssign"));
        // Only a real boolean true allows assigning; a missing key, null or the string "true"
        // gives false.
        m_canAssign = can.typeId() == QMetaType::Bool && can.toBool();
        m_teamError = false;
    } else {
        // What was loaded before stays offered.
        m_teamError = true;
    }
    // Emitted on failure too, so teamError reaches the view.
    emit changed();
}

EditTaskState::EditTaskState(QObject *parent)
    : QObject(parent), m_details(new TaskDetails(this)), m_team(new TaskMembers(this)) {}

void EditTaskState::setTask(const QVariantMap &task) {
    m_task = task;
    // The old details are deleted and new ones are made from the task with an empty note; details
    // and text share taskChanged with task, so all three re-read.
    delete m_details;
    m_details = new TaskDetails(task, QString(), this);
    emit taskChanged();
}

QString EditTaskState::text() const { return textOf(m_task.value(QStringLiteral("text"))); }

json::Body EditTaskState::body(const QString &text, const TaskDetails &details, bool canAssign) {
    json::Body b = json::Body::object();
    b["text"] = text.trimmed().toStdString();
    const json::Body fields = details.toJson(canAssign);
    // Detail keys are written after text, so a detail key named text would replace it.
    for (const auto &[k, v] : fields.items()) b[k] = v;
    return b;
}

// The text is taken by value because the coroutine outlives the caller's argument.
QCoro::Task<bool> EditTaskState::submit(QString text) {
    // A second save while one is in flight, or whitespace-only text, returns false with no request
    // and no error.
    if (m_saving || text.trimmed().isEmpty()) co_return false;
    auto alive = m_alive;
    m_saving = true;
    json::Body b = body(text, *m_details, m_team->canAssign());
    const QVariant id = m_task.value(QStringLiteral("id"));
    QString failure;
    try {
        co_await Api::i().updateTask(id, std::move(b));
    } catch (const std::exception &e) {
        failure = errText(e);
    }
    if (!*alive) co_return false;
    // Cleared on failure as well, so the user can try again.
    m_saving = false;
    if (!failure.isEmpty()) {
        m_error = failure;
        emit errorChanged();
        co_return false;
    }
    emit saved();
    co_return true;
}

TaskRow::TaskRow(const QString &text, const QString &note, bool picked, bool created, bool own, QObject *parent)
    : QObject(parent),
      m_text(text),
      m_picked(picked),
      m_created(created),
      m_own(own),
      m_details(new TaskDetails(QVariantMap(), note, this)) {}

void TaskRow::setText(const QString &t) {
    if (t == m_text) return;
    m_text = t;
    emit changed();
}

// Created rows are fixed unpicked, so they can never count; setting the same value emits nothing.
void TaskRow::setPicked(bool p) {
    if (m_created || p == m_picked) return;
    m_picked = p;
    emit changed();
}

CreateTasksState::CreateTasksState(QObject *parent) : QObject(parent), m_team(new TaskMembers(this)) {}

void CreateTasksState::setExisting(const QVariantList &texts) {
    m_existing = texts;
    m_existingNorm.clear();
    // Matching goes through normTask, so it ignores whatever normTask strips; only rows made by a
    // later start see the new set.
    for (const QVariant &t : texts) m_existingNorm.insert(normTask(textOf(t)));
    emit setUp();
}

QList<QObject *> CreateTasksState::rows() const {
    QList<QObject *> out;
    for (TaskRow *r : m_rows) out << r;
    return out;
}

TaskRow *CreateTasksState::makeRow(const QString &text, const QString &note, bool picked, bool created, bool own) {
    auto *row = new TaskRow(text, note, picked, created, own, this);
    // Each row's changes are forwarded as rowsChanged, so count, selectable and allPicked are
    // re-read.
    connect(row, &TaskRow::changed, this, &CreateTasksState::rowsChanged);
    m_rows << row;
    return row;
}

void CreateTasksState::start() {
    // Runs once; later calls keep the rows and their edits.
    if (!m_rows.isEmpty()) return;
    for (const QVariant &v : m_suggested) {
        const QVariantMap item = v.toMap();
        const QString text = textOf(item.value(QStringLiteral("text")));
        // A suggestion already among the existing tasks becomes a created, unpicked row; every
        // other suggestion starts picked.
        const bool created = m_existingNorm.contains(normTask(text));
        makeRow(text, textOf(item.value(QStringLiteral("note"))), !created, created, false);
    }
    // With no suggestions the sheet opens on one blank own row, which counts only once text is
    // typed.
    if (m_suggested.isEmpty()) makeRow(QString(), QString(), true, false, true);
    emit listChanged();
    emit rowsChanged();
}

void CreateTasksState::addOwn() {
    makeRow(QString(), QString(), true, false, true);
    emit listChanged();
    emit rowsChanged();
}

int CreateTasksState::count() const {
    int n = 0;
    // Example: a created row, a picked blank row and a picked row with text give 1.
    for (const TaskRow *r : m_rows) n += r->counts() ? 1 : 0;
    return n;
}

int CreateTasksState::selectable() const {
    int n = 0;
    for (const TaskRow *r : m_rows) n += r->created() ? 0 : 1;
    return n;
}

bool CreateTasksState::allPicked() const {
    // With no selectable rows this is false, so toggleAll picks, which changes nothing.
    if (selectable() == 0) return false;
    for (const TaskRow *r : m_rows)
        if (!r->created() && !r->picked()) return false;
    return true;
}

void CreateTasksState::toggleAll() {
    // Decided once before the sweep: all picked means all get unpicked, otherwise all get picked.
    const bool pick = !allPicked();
    {
        // One change for the whole sweep, said once the blocker has gone.
        const QSignalBlocker block(this);
        for (TaskRow *r : m_rows)
            if (!r->created()) r->setPicked(pick);
    }
    emit rowsChanged();
}

json::Body CreateTasksState::collect() const {
    json::Body items = json::Body::array();
    for (const TaskRow *r : m_rows) {
        if (!r->counts()) continue;
        json::Body item = json::Body::object();
        item["text"] = r->text().trimmed().toStdString();
        const json::Body fields = r->details()->toJson(m_team->canAssign());
        for (const auto &[k, v] : fields.items()) item[k] = v;
        items.push_back(std::move(item));
    }
    return items;
}

QCoro::Task<std::optional<qint64>> CreateTasksState::submit() {
    if (m_saving) co_return std::nullopt;
    json::Body items = collect();
    if (items.empty()) {
        m_error = tx(QStringLiteral("select_none"));
        emit errorChanged();
        co_return std::nullopt;
    }
    auto alive = m_alive;
    m_saving = true;
    // Kept for the fallback below, because items is moved into the request.
    const qint64 sent = qint64(items.size());
    // Copied before the await, so the request uses the values set at send time.
    const QVariant eventId = m_eventId, sessionId = m_sessionId;
    const QString source = m_source;
    std::optional<qint64> created;
    QString failure;
    try {
        created = co_await Api::i().createTasks(eventId, source, std::move(items), sessionId);
    } catch (const ApiError &e) {
        failure = errText(e);
    } catch (const std::exception &) {
        // Every failed exchange is an ApiError: here the backend said yes without a whole-number
        // count. The tasks exist, so the sheet closes rather than invite a second, duplicate send.
        created = sent;
    }
    if (!*alive) co_return std::nullopt;
    m_saving = false;
    if (!failure.isEmpty()) {
        m_error = failure;
        emit errorChanged();
        co_return std::nullopt;
    }
    emit this->created(int(*created));
    co_return created;
}

QCoro::QmlTask CreateTasksState::create() {
    // self is a parameter rather than a capture because a coroutine lambda's captures die with the
    // temporary lambda, while parameters are copied into the coroutine frame; QML gets true once a
    // count comes back.
    return [](CreateTasksState *self) -> QCoro::Task<bool> { co_return (co_await self->submit()).has_value(); }(this);
}
