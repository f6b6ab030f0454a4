/*
 * Gives QML the task sheets and status helpers: the two show methods open sheets through Dialogs
 * with the JS callback passed as a property, and the rest forward to taskrecord's functions.
 */
#include "app/tasks/tasks.h"

#include "app/core/dialogs.h"
#include "app/core/i18n.h"
#include "app/tasks/taskrecord.h"

QObject *Tasks::showEditTask(QQuickItem *from, const QVariantMap &task, const QJSValue &callback) const {
    return Dialogs::open(from, QStringLiteral("EditTaskSheet"),
                         {{QStringLiteral("task"), task}, {QStringLiteral("callback"), QVariant::fromValue(callback)}});
}

QObject *Tasks::showCreateTasks(QQuickItem *from, const QVariantMap &opts, const QJSValue &callback) const {
    QVariantMap props = opts;
    // Inserted after copying opts, so it replaces any callback key the caller passed.
    props.insert(QStringLiteral("callback"), QVariant::fromValue(callback));
    return Dialogs::open(from, QStringLiteral("CreateTasksSheet"), props);
}

QString Tasks::statusLabel(const QString &status) const {
    // An unknown status is shown as it came rather than as a missing key.
    return taskStatuses().contains(status) ? tx(QStringLiteral("task_status_") + status) : status;
}
bool Tasks::closed(const QString &status) const { return isClosedStatus(status); }
// DONE when the record's done flag is true, whatever its status says.
QString Tasks::status(const QVariantMap &task) const { return effectiveStatus(task); }
QStringList Tasks::statuses() const { return taskStatuses(); }
QString Tasks::norm(const QString &text) const { return normTask(text); }
