#pragma once
#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>
#include <memory>

// How far the tasks have come: shown only with tasks; cancelled ones do not count.
struct TaskProgress {
    bool shown = false;
    int done = 0;
    int of = 0;  // all − cancelled
    int percent = 0;
    double fraction = 0;
};
TaskProgress taskProgress(const QVariantMap &counts);

// The events a new task can go to: those the user may change, the first 15, as picker items
// labelled "<name> · <date>" with empty parts left out.
QVariantList taskEventChoices(const QVariantList &events);

// The tasks tab: progress from the list's counts, the owner scope and the new-task flow.
class TasksTabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap counts READ counts WRITE setCounts NOTIFY countsChanged)
    Q_PROPERTY(int reloadCounter READ reloadCounter NOTIFY reloadCounterChanged)
    Q_PROPERTY(QString who READ who WRITE setWho NOTIFY whoChanged)
    Q_PROPERTY(bool progressShown READ progressShown NOTIFY countsChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY countsChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY countsChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY countsChanged)
public:
    explicit TasksTabState(QObject *parent = nullptr) : QObject(parent) {}
    ~TasksTabState() override { *m_alive = false; }
    QVariantMap counts() const { return m_counts; }
    void setCounts(const QVariantMap &c);
    int reloadCounter() const { return m_reload; }
    QString who() const { return m_who; }
    void setWho(const QString &w);
    bool progressShown() const { return taskProgress(m_counts).shown; }
    QString progressText() const;
    QString percentText() const;
    double fraction() const { return taskProgress(m_counts).fraction; }

    Q_INVOKABLE void reload();
    // Loads the events, then eventsReady(choices); a failure is an error toast.
    Q_INVOKABLE void newTask();
    QCoro::Task<> loadEvents();
signals:
    void countsChanged();
    void reloadCounterChanged();
    void whoChanged();
    void eventsReady(const QVariantList &choices);

private:
    QVariantMap m_counts;
    int m_reload = 0;
    QString m_who = QStringLiteral("mine");
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
