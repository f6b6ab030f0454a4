#pragma once
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "app/core/json.h"

// Task records as the backend sends them, and the editable details of one task.

// "TODO", "IN_PROGRESS", "DONE", "CANCELLED", in the order they are listed everywhere.
const QStringList &taskStatuses();
// DONE when `done` is exactly true, else `status` as text (kept even when unknown), else TODO.
QString effectiveStatus(const QVariantMap &task);
bool isClosedStatus(const QString &status);
// Trimmed, lower case, every run of white space one blank: the key of duplicate checks.
QString normTask(const QString &text);

// Assignee, due date, status and note of one task, owned by the sheet or row that edits it.
class TaskDetails : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant assigneeId READ assigneeId WRITE setAssigneeId NOTIFY changed)
    Q_PROPERTY(QVariant assignee READ assignee NOTIFY changed)
    Q_PROPERTY(QVariant dueAt READ dueAt WRITE setDueAt NOTIFY changed)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY noteChanged)
    // The statuses the picker offers: the four, plus an unknown one the record came with.
    Q_PROPERTY(QStringList statuses READ statuses NOTIFY changed)

public:
    explicit TaskDetails(QObject *parent = nullptr) : QObject(parent) {}
    TaskDetails(const QVariantMap &task, const QString &note, QObject *parent = nullptr);

    QVariant assigneeId() const { return m_assigneeId; }
    void setAssigneeId(const QVariant &id);
    QVariant assignee() const { return m_assignee; }
    QVariant dueAt() const { return m_dueAt; }
    void setDueAt(const QVariant &d);
    QString status() const { return m_status; }
    void setStatus(const QString &s);
    QString note() const { return m_note; }
    void setNote(const QString &n);
    QStringList statuses() const;

    // Members in order: assigneeId (only with canAssign; null unassigns), dueAt (null clears),
    // status, the trimmed note.
    json::Body toJson(bool canAssign = true) const;

    // The assignee picker's items [{value, label}]: unassigned (""), the current assignee when
    // no member is that person, then the members (name, else e-mail).
    Q_INVOKABLE QVariantList assigneeItems(const QVariantList &members) const;
    // The picker's value: the id as text, "" when unassigned.
    Q_INVOKABLE QString assigneeValue() const;
    // A picker choice: "" unassigns.
    Q_INVOKABLE void chooseAssignee(const QString &value);

signals:
    void changed();
    void noteChanged();

private:
    QVariant m_assigneeId, m_assignee, m_dueAt;
    QString m_status = QStringLiteral("TODO");
    QString m_unknownStatus;
    QString m_note;
};
