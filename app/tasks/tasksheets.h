#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <memory>

#include "app/tasks/taskrecord.h"

// The people tasks can be assigned to, loaded when a task sheet opens and again on retry.
// Until the first success nobody is offered and no assignee is sent.
class TaskMembers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    Q_PROPERTY(bool canAssign READ canAssign NOTIFY changed)
    Q_PROPERTY(bool teamError READ teamError NOTIFY changed)
public:
    explicit TaskMembers(QObject *parent = nullptr) : QObject(parent) {}
    ~TaskMembers() override { *m_alive = false; }
    QVariantList members() const { return m_members; }
    bool canAssign() const { return m_canAssign; }
    bool teamError() const { return m_teamError; }
    Q_INVOKABLE void load();
    QCoro::Task<> fetch();
signals:
    void changed();

private:
    QVariantList m_members;
    bool m_canAssign = false;
    bool m_teamError = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The edit-task sheet: the task's text and details, saved with one PATCH.
class EditTaskState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap task READ task WRITE setTask NOTIFY taskChanged)
    Q_PROPERTY(TaskDetails *details READ details NOTIFY taskChanged)
    Q_PROPERTY(TaskMembers *team READ team CONSTANT)
    Q_PROPERTY(QString text READ text NOTIFY taskChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit EditTaskState(QObject *parent = nullptr);
    ~EditTaskState() override { *m_alive = false; }
    QVariantMap task() const { return m_task; }
    void setTask(const QVariantMap &task);
    TaskDetails *details() const { return m_details; }
    TaskMembers *team() const { return m_team; }
    QString text() const;
    QString error() const { return m_error; }

    // text, then the details' members; no assigneeId when assigning is not allowed.
    static json::Body body(const QString &text, const TaskDetails &details, bool canAssign);
    // True once saved; a blank text sends nothing. Failures end in `error`.
    QCoro::Task<bool> submit(QString text);
    Q_INVOKABLE QCoro::QmlTask save(const QString &text) { return submit(text); }
signals:
    void taskChanged();
    void errorChanged();
    void saved();

private:
    QVariantMap m_task;
    TaskDetails *m_details;
    TaskMembers *m_team;
    QString m_error;
    bool m_saving = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One row of the create-tasks sheet.
class TaskRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("rows are made by the sheet")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool picked READ picked WRITE setPicked NOTIFY changed)
    Q_PROPERTY(bool created READ created CONSTANT)
    Q_PROPERTY(bool own READ own CONSTANT)
    Q_PROPERTY(TaskDetails *details READ details CONSTANT)
public:
    TaskRow(const QString &text, const QString &note, bool picked, bool created, bool own, QObject *parent);
    QString text() const { return m_text; }
    void setText(const QString &t);
    bool picked() const { return m_picked; }
    void setPicked(bool p);
    bool created() const { return m_created; }
    bool own() const { return m_own; }
    TaskDetails *details() const { return m_details; }
    // Picked, not created, and not blank: what gets sent.
    bool counts() const { return m_picked && !m_created && !m_text.trimmed().isEmpty(); }
signals:
    void changed();

private:
    QString m_text;
    bool m_picked, m_created, m_own;
    TaskDetails *m_details;
};

// The create-tasks sheet: suggested rows (those already created recognised) and own rows,
// created in one request.
class CreateTasksState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant eventId MEMBER m_eventId NOTIFY setUp)
    Q_PROPERTY(QString source MEMBER m_source NOTIFY setUp)
    Q_PROPERTY(QVariant sessionId MEMBER m_sessionId NOTIFY setUp)
    Q_PROPERTY(QVariantList items MEMBER m_suggested NOTIFY setUp)
    // Texts of the event's existing tasks (normalised here).
    Q_PROPERTY(QVariantList existing READ existing WRITE setExisting NOTIFY setUp)
    Q_PROPERTY(QList<QObject *> rows READ rows NOTIFY listChanged)
    Q_PROPERTY(TaskMembers *team READ team CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(int selectable READ selectable NOTIFY rowsChanged)
    Q_PROPERTY(bool allPicked READ allPicked NOTIFY rowsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit CreateTasksState(QObject *parent = nullptr);
    ~CreateTasksState() override { *m_alive = false; }
    QVariantList existing() const { return m_existing; }
    void setExisting(const QVariantList &texts);
    QList<QObject *> rows() const;
    TaskMembers *team() const { return m_team; }
    int count() const;
    int selectable() const;
    bool allPicked() const;
    QString error() const { return m_error; }

    // Makes the rows from what the opener set.
    Q_INVOKABLE void start();
    Q_INVOKABLE void addOwn();
    // Picks every selectable row, or un-picks them all when all are picked.
    Q_INVOKABLE void toggleAll();
    // The items to send, in row order.
    json::Body collect() const;
    // The number of tasks created; nothing when nothing was sent or the request failed.
    QCoro::Task<std::optional<qint64>> submit();
    Q_INVOKABLE QCoro::QmlTask create();
signals:
    void setUp();
    // The list itself (rows added); rowsChanged also on a change inside a row.
    void listChanged();
    void rowsChanged();
    void errorChanged();
    void created(int count);

private:
    TaskRow *makeRow(const QString &text, const QString &note, bool picked, bool created, bool own);
    QVariant m_eventId, m_sessionId;
    QString m_source = QStringLiteral("manual");
    QVariantList m_suggested, m_existing;
    QSet<QString> m_existingNorm;
    QList<TaskRow *> m_rows;
    TaskMembers *m_team;
    QString m_error;
    bool m_saving = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
