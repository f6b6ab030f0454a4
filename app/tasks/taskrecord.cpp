/*
 * Reads task records from the backend into the form this client edits and sends back.
 * effectiveStatus and taskStatuses decide a task's status, and normTask gives the key for
 * duplicate checks. TaskDetails holds one task's assignee, due date, status and note, turning
 * missing and null values into an invalid QVariant so that toJson sends them as JSON null.
 */
#include "app/tasks/taskrecord.h"

#include <QRegularExpression>

#include "app/core/i18n.h"
#include "app/core/fmt.h"

namespace {
bool absent(const QVariant &v) { return !v.isValid() || v.isNull(); }
}  // namespace

const QStringList &taskStatuses() {
    static const QStringList s{QStringLiteral("TODO"), QStringLiteral("IN_PROGRESS"), QStringLiteral("DONE"),
                               QStringLiteral("CANCELLED")};
    return s;
}

QString effectiveStatus(const QVariantMap &task) {
    const QVariant done = task.value(QStringLiteral("done"));
    // Only a real boolean true counts; a string "true" or a number falls through to status.
    if (done.typeId() == QMetaType::Bool && done.toBool()) return QStringLiteral("DONE");
    const QVariant status = task.value(QStringLiteral("status"));
    if (absent(status)) return QStringLiteral("TODO");
    const QString s = textOf(status);
    return s.isEmpty() ? QStringLiteral("TODO") : s;
}

bool isClosedStatus(const QString &status) {
    return status == QLatin1String("DONE") || status == QLatin1String("CANCELLED");
}

QString normTask(const QString &text) {
    // With Unicode properties, \s also matches non-ASCII white space; "  Buy\tMilk " becomes "buy
    // milk".
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.trimmed().toLower().replace(space, QStringLiteral(" "));
}

TaskDetails::TaskDetails(const QVariantMap &task, const QString &note, QObject *parent) : QObject(parent) {
    const QVariant n = task.value(QStringLiteral("note"));
    // The record's own note wins, and the argument is used only when the record has none, even for
    // an empty record.
    m_note = absent(n) ? note : textOf(n);
    if (task.isEmpty()) return;
    m_assigneeId = task.value(QStringLiteral("assigneeId"));
    m_assignee = task.value(QStringLiteral("assignee"));
    m_dueAt = task.value(QStringLiteral("dueAt"));
    if (absent(m_assigneeId)) m_assigneeId = QVariant();
    if (absent(m_assignee)) m_assignee = QVariant();
    if (absent(m_dueAt)) m_dueAt = QVariant();
    m_status = effectiveStatus(task);
    // A status this client does not know stays as it came, and stays selectable.
    if (!taskStatuses().contains(m_status)) m_unknownStatus = m_status;
}

void TaskDetails::setAssigneeId(const QVariant &id) {
    // An empty string means unassigned; changed is emitted on every call, even when the value is
    // the same.
    m_assigneeId = absent(id) || (id.typeId() == QMetaType::QString && id.toString().isEmpty()) ? QVariant() : id;
    emit changed();
}

void TaskDetails::setDueAt(const QVariant &d) {
    m_dueAt = absent(d) || (d.typeId() == QMetaType::QString && d.toString().isEmpty()) ? QVariant() : d;
    emit changed();
}

void TaskDetails::setStatus(const QString &s) {
    if (s == m_status) return;
    m_status = s;
    emit changed();
}

void TaskDetails::setNote(const QString &n) {
    if (n == m_note) return;
    m_note = n;
    emit noteChanged();
}

QStringList TaskDetails::statuses() const {
    QStringList out = taskStatuses();
    // The unknown status comes last, after the four known ones.
    if (!m_unknownStatus.isEmpty()) out << m_unknownStatus;
    return out;
}

json::Body TaskDetails::toJson(bool canAssign) const {
    json::Body b = json::Body::object();
    // Without canAssign the key is left out entirely, unlike null, which unassigns.
    if (canAssign) b["assigneeId"] = absent(m_assigneeId) ? json::Body(nullptr) : json::fromVariant(m_assigneeId);
    b["dueAt"] = absent(m_dueAt) ? json::Body(nullptr) : json::Body(m_dueAt.toString().toStdString());
    b["status"] = m_status.toStdString();
    b["note"] = m_note.trimmed().toStdString();
    return b;
}

QString TaskDetails::assigneeValue() const { return absent(m_assigneeId) ? QString() : textOf(m_assigneeId); }

QVariantList TaskDetails::assigneeItems(const QVariantList &members) const {
    const auto item = [](const QString &value, const QString &label) {
        return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
    };
    QVariantList out{item(QString(), tx(QStringLiteral("task_unassigned")))};
    const QString current = assigneeValue();
    bool listed = false;
    // Ids are compared by their textOf form, the same form the picker values use.
    for (const QVariant &m : members) listed = listed || textOf(m.toMap().value(QStringLiteral("id"))) == current;
    if (!current.isEmpty() && !listed) {
        const QString name = textOf(m_assignee);
        out << item(current, name.isEmpty() ? tx(QStringLiteral("task_current_assignee")) : name);
    }
    for (const QVariant &v : members) {
        const QVariantMap m = v.toMap();
        const QString name = textOf(m.value(QStringLiteral("name")));
        // A member without a name is labelled by e-mail.
        out << item(textOf(m.value(QStringLiteral("id"))), name.isEmpty() ? textOf(m.value(QStringLiteral("email"))) : name);
    }
    return out;
}

void TaskDetails::chooseAssignee(const QString &value) {
    // The current assignee chosen again keeps the id exactly as it came.
    if (!value.isEmpty() && value == assigneeValue()) return;
    // Any other choice is stored as a QString variant.
    setAssigneeId(value.isEmpty() ? QVariant() : QVariant(value));
}
