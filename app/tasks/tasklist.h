#pragma once
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <memory>

// Deletes a task and says so in a toast ("deleted", or the failure in the error colour),
// unless its owner has gone meanwhile (`alive` false). True once deleted while alive.
QCoro::Task<bool> deleteTaskTold(QVariant id, std::shared_ptr<bool> alive);

// The paged task list: one page of tasks at a time with a status filter, a sort key and
// direction and a page size. Requests are numbered; only the newest reply applies.
class TaskListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Set by the owner; a change of eventId or who returns to page 1, any change reloads.
    Q_PROPERTY(QVariant eventId READ eventId WRITE setEventId NOTIFY settingsChanged)
    Q_PROPERTY(QString who READ who WRITE setWho NOTIFY settingsChanged)
    Q_PROPERTY(int reloadTick READ reloadTick WRITE setReloadTick NOTIFY settingsChanged)
    Q_PROPERTY(bool showEvent MEMBER m_showEvent NOTIFY settingsChanged)
    // The owner wants the counts: a reply without a counts map is then a failure.
    Q_PROPERTY(bool wantsCounts MEMBER m_wantsCounts NOTIFY settingsChanged)

    Q_PROPERTY(QString filter READ filter NOTIFY viewChanged)
    Q_PROPERTY(int page READ page NOTIFY viewChanged)
    Q_PROPERTY(int pageSize READ pageSize NOTIFY viewChanged)
    Q_PROPERTY(QString sort READ sort NOTIFY viewChanged)
    Q_PROPERTY(QString direction READ direction NOTIFY viewChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY pageChanged)
    Q_PROPERTY(QVariantMap counts READ counts NOTIFY pageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY viewChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY viewChanged)
    Q_PROPERTY(bool hasPrev READ hasPrev NOTIFY viewChanged)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY viewChanged)
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY viewChanged)
    Q_PROPERTY(QString sortLabel READ sortLabel NOTIFY viewChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY viewChanged)
    // The status filter's items [{value, label}], labels with the counts of the last page.
    Q_PROPERTY(QVariantList filters READ filters NOTIFY pageChanged)

public:
    explicit TaskListState(QObject *parent = nullptr);
    ~TaskListState() override;

    QVariant eventId() const { return m_eventId; }
    void setEventId(const QVariant &id);
    QString who() const { return m_who; }
    void setWho(const QString &who);
    int reloadTick() const { return m_reloadTick; }
    void setReloadTick(int tick);

    QString filter() const { return m_filter; }
    int page() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    QString sort() const { return m_sort; }
    QString direction() const { return m_direction; }
    QVariantList items() const { return m_items; }
    QVariantMap counts() const { return m_counts; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    int total() const { return m_total; }
    int totalPages() const { return m_totalPages; }
    bool hasPrev() const { return m_page > 1; }
    bool hasNext() const { return m_page < m_totalPages; }
    bool empty() const { return m_items.isEmpty() && !m_loading && !m_failed; }
    // "<from>–<to> / <total>".
    QString rangeText() const;
    // The current key's label, a blank and ↑ or ↓.
    QString sortLabel() const;
    static QString rangeText(int page, int pageSize, int total);

    // The first load; settings set before it load nothing.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setFilter(const QString &f);
    Q_INVOKABLE void prev();
    Q_INVOKABLE void next();
    // The sort picker's items [{value, label}] and a choice from it: the current key again
    // flips the direction, another key sorts ascending.
    Q_INVOKABLE QVariantList sortItems() const;
    Q_INVOKABLE void chooseSort(const QString &key);
    Q_INVOKABLE QVariantList pageSizeItems() const;
    Q_INVOKABLE void choosePageSize(int size);
    // The label of a status filter item: "<name> (<count>)".
    QString filterLabel(const QString &value) const;
    QVariantList filters() const;
    // Deletes a task (after the view asked): toast, then reload and changed().
    Q_INVOKABLE void remove(const QVariant &id);
    // After an edit was saved: reload and changed().
    Q_INVOKABLE void edited();

    QCoro::Task<> load();
    QCoro::Task<> removeTask(QVariant id);

signals:
    void settingsChanged();
    void viewChanged();
    void pageChanged();
    // After each successful load.
    void countsLoaded(const QVariantMap &counts);
    // After an edit was saved or a task deleted.
    void changed();

private:
    void settingChanged(bool scope);
    QVariant m_eventId;
    QString m_who = QStringLiteral("mine");
    int m_reloadTick = 0;
    bool m_showEvent = false;
    bool m_wantsCounts = false;
    bool m_started = false;

    QString m_filter = QStringLiteral("all");
    int m_page = 1;
    int m_pageSize = 25;
    QString m_sort = QStringLiteral("createdAt");
    QString m_direction = QStringLiteral("desc");
    int m_seq = 0;
    QVariantList m_items;
    QVariantMap m_counts;
    int m_total = 0;
    int m_totalPages = 1;
    bool m_loading = false;
    bool m_failed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
