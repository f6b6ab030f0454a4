#pragma once
#include <QAbstractListModel>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <memory>

// The rows of the events tab: month headings and event cards, in the order they are shown.
class EventRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by EventsState")
public:
    enum Role { HeadRole = Qt::UserRole + 1, KeyRole, LabelRole, CountRole, EventRole };
    struct Row {
        bool head = false;
        QString key;      // "2025-03"
        QString label;    // heading text, filled for headings only
        int count = 0;    // events in the heading's group
        QVariantMap event;
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<Row> rows);
    const std::vector<Row> &rows() const { return m_rows; }
    // The nearest event row from `from` in the direction of `step` (1 or -1), past headings;
    // -1 when there is none. The tab's arrow keys move through the cards with it.
    Q_INVOKABLE int eventRowFrom(int from, int step) const;

private:
    std::vector<Row> m_rows;
};

// The grouped list of one side of the switch: what the tab shows for a list, a filter and a
// moment. Kept apart from the state so tests and the benchmark reach it directly.
struct EventGrouping {
    std::vector<EventRows::Row> rows;  // headings first in each group, then its events
    int upcoming = 0;                  // upcoming events of the whole list, filter ignored
    int total = 0;
    int shown = 0;                     // events left after the switch and the filter
};
// labels: false leaves heading labels empty (they need the interface language).
EventGrouping groupEvents(const QVariantList &items, bool upcoming, const QString &filter, const QDateTime &now,
                          bool labels = true);

// The events tab: the list of events, the upcoming/history switch and the filter.
class EventsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seg READ seg WRITE setSeg NOTIFY segChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(int upcomingCount READ upcomingCount NOTIFY changed)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY changed)
    Q_PROPERTY(int shown READ shown NOTIFY changed)
    Q_PROPERTY(EventRows *rows READ rows CONSTANT)

public:
    explicit EventsState(QObject *parent = nullptr);
    ~EventsState() override;

    QString seg() const { return m_seg; }
    void setSeg(const QString &seg);
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    bool loaded() const { return m_items.has_value(); }
    bool loading() const { return m_running > 0; }
    QString failure() const { return m_failure; }
    int total() const { return m_grouping.total; }
    int upcomingCount() const { return m_grouping.upcoming; }
    int historyCount() const { return m_grouping.total - m_grouping.upcoming; }
    int shown() const { return m_grouping.shown; }
    EventRows *rows() { return &m_rows; }

    // The moment the list is grouped against; tests fix it.
    void setNow(std::function<QDateTime()> now) { m_now = std::move(now); }

    QCoro::Task<> reload();
    Q_INVOKABLE void load();

signals:
    void segChanged();
    void filterChanged();
    void changed();
    void loadingChanged();
    // The newest load has ended (either way); the new-event flow waits for it. A load
    // overtaken by a newer one ends without a word.
    void loadEnded();

private:
    void regroup();
    QString m_seg = QStringLiteral("upcoming");
    QString m_filter;
    std::optional<QVariantList> m_items;
    QString m_failure;
    EventGrouping m_grouping;
    EventRows m_rows;
    int m_running = 0;
    // Loads overlap (a pull while one runs): each is numbered, and only the newest one's
    // reply is shown.
    quint64 m_latest = 0;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
