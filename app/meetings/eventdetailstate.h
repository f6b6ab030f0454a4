#pragma once
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The event page: the event with its sessions, its task catalogue and its document count,
// loaded together; the 6-second reload while work is in progress; end, reopen and delete;
// the event summary request and its wait.
class EventDetailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString eventId READ eventId WRITE setEventId NOTIFY eventIdChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(bool single READ single WRITE setSingle NOTIFY changed)
    Q_PROPERTY(QVariantMap event READ event NOTIFY changed)
    Q_PROPERTY(bool hasEvent READ hasEvent NOTIFY changed)
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString meta READ meta NOTIFY changed)
    Q_PROPERTY(bool meeting READ meeting NOTIFY layoutChanged)
    Q_PROPERTY(bool viewer READ viewer NOTIFY changed)
    Q_PROPERTY(bool ended READ ended NOTIFY changed)
    Q_PROPERTY(bool menuOffered READ menuOffered NOTIFY changed)
    Q_PROPERTY(int tabCount READ tabCount NOTIFY layoutChanged)
    Q_PROPERTY(int openTasks READ openTasks NOTIFY changed)
    Q_PROPERTY(int loadCount READ loadCount NOTIFY changed)
    Q_PROPERTY(int docCount READ docCount WRITE setDocCount NOTIFY changed)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
    Q_PROPERTY(double totalSec READ totalSec NOTIFY changed)
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY changed)
    Q_PROPERTY(QStringList todos READ todos NOTIFY changed)
    Q_PROPERTY(int todosExisting READ todosExisting NOTIFY changed)
    Q_PROPERTY(QStringList existingTexts READ existingTexts NOTIFY changed)
    Q_PROPERTY(QVariantMap firstPage READ firstPage NOTIFY changed)
    Q_PROPERTY(bool summarising READ summarising NOTIFY changed)

public:
    using ms = std::chrono::milliseconds;
    static constexpr int kPollMs = 6000;
    static constexpr int kSummaryChecks = 40;
    static constexpr ms kSummaryGap{4000};

    explicit EventDetailState(QObject *parent = nullptr);
    ~EventDetailState() override;

    QString eventId() const { return m_id; }
    void setEventId(const QString &id);
    QString name() const { return m_name; }
    void setName(const QString &n);
    bool single() const { return m_single; }
    void setSingle(bool s);

    QVariantMap event() const { return m_event.value_or(QVariantMap{}); }
    bool hasEvent() const { return m_event.has_value(); }
    QVariantList sessions() const { return m_sessions.value_or(QVariantList{}); }
    bool loaded() const { return m_sessions.has_value(); }
    QString failure() const { return m_failure; }
    QString title() const;
    QString meta() const;
    bool meeting() const;
    bool viewer() const;
    bool ended() const;
    // Before the event has loaded there is nothing to edit, end or delete.
    bool menuOffered() const { return hasEvent() && !viewer(); }
    int tabCount() const { return meeting() ? 3 : 4; }
    int openTasks() const { return m_openTasks; }
    int loadCount() const { return m_loadCount; }
    int docCount() const { return m_docCount; }  // -1 while unknown
    void setDocCount(int n);
    int doneCount() const;
    double totalSec() const;
    QVariantMap summary() const;
    QStringList todos() const;
    int todosExisting() const;
    QStringList existingTexts() const { return m_existing; }
    QVariantMap firstPage() const { return m_firstPage; }
    bool summarising() const { return m_summarising; }

    // Trimmed, lower-cased, every run of white space one blank: how task texts are compared.
    static QString norm(const QString &text);
    // Whether a session list holds work the backend is still doing.
    static bool busy(const QVariantList &sessions);

    QTimer &reloadTimer() { return m_timer; }
    // Waits between summary checks; tests replace it so they need not wait.
    std::function<QCoro::Task<>(ms)> sleeper;

    QCoro::Task<> reload();
    QCoro::Task<> summarizeAndWait();
    QCoro::Task<> endOrReopen();
    QCoro::Task<> removeEvent();

    Q_INVOKABLE void load();
    Q_INVOKABLE void summarize();
    Q_INVOKABLE void toggleEnd();
    Q_INVOKABLE void remove();

signals:
    void eventIdChanged();
    void changed();
    // The tab layout changed (the single-recording rule now says otherwise): only then does
    // the page go back to its first tab.
    void layoutChanged();
    // The event was deleted: the page closes.
    void deleted();

private:
    QCoro::Task<> loadRec();
    // Says `changed`, and `layoutChanged` too when the layout is not the one given.
    void changedFrom(bool wasMeeting);
    QString m_id, m_name;
    bool m_single = false;
    std::optional<QVariantMap> m_event;
    std::optional<QVariantList> m_sessions;
    QString m_failure;
    int m_openTasks = 0;
    int m_loadCount = 0;
    int m_docCount = -1;
    QStringList m_existing;
    QVariantMap m_firstPage;
    bool m_summarising = false;
    QTimer m_timer;
    // Overlapping loads: only the newest one applies its reply.
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
