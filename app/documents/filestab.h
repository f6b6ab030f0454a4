#pragma once
#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <optional>

// The tiles of the files tab: one row per document, with what its tile shows worked out once.
class FileRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by FilesTabState")
public:
    enum Role { DocRole = Qt::UserRole + 1, TileRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_docs.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reset(const QVariantList &docs);
    void append(const QVariantList &docs);
    const QVariantList &docs() const { return m_docs; }

private:
    QVariantList m_docs;
    QVariantList m_tiles;
};

// What a file tile shows besides the record: icon, meta line, event line, share chip, menu.
QVariantMap fileTile(const QVariantMap &doc);

// The files tab: every document the user can see, in the scopes all / mine / shared,
// searched by text and loaded 50 at a time as the list nears its end.
class FilesTabState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(QString q READ q NOTIFY qChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    Q_PROPERTY(int total READ total NOTIFY itemsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(QVariantList events READ events NOTIFY eventsChanged)
    Q_PROPERTY(int refresh READ refresh WRITE setRefresh NOTIFY refreshChanged)
    Q_PROPERTY(FileRows *rows READ rows CONSTANT)
    // The empty state's title and text keys for the current scope and search.
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY itemsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY itemsChanged)

public:
    static constexpr int kPageSize = 50;
    static constexpr int kSearchDelayMs = 300;
    static constexpr double kNearEnd = 300;

    explicit FilesTabState(QObject *parent = nullptr);
    ~FilesTabState() override;

    QString scope() const { return m_scope; }
    void setScope(const QString &scope);
    QString q() const { return m_q; }
    bool loaded() const { return m_loaded; }
    int count() const { return int(m_rows.docs().size()); }
    int total() const { return m_total; }
    QString error() const { return m_error; }
    bool loadingMore() const { return m_loadingMore; }
    QVariantList events() const { return m_events; }
    int refresh() const { return m_refresh; }
    void setRefresh(int value);
    FileRows *rows() { return &m_rows; }
    QString emptyTitle() const;
    QString emptyText() const;
    int generation() const { return m_generation; }
    QTimer &debounce() { return m_debounce; }

    // First showing: load the list and the events, take a request already waiting, then
    // follow the refresh counter and the requests that arrive.
    Q_INVOKABLE void start();
    Q_INVOKABLE void load(bool keep = false);
    Q_INVOKABLE void loadEvents();
    // A user edit of the search field: the list follows 300 ms after the last one.
    Q_INVOKABLE void search(const QString &text);
    // The list's scroll offset and its largest offset (content height minus view height).
    Q_INVOKABLE void nearEnd(double offset, double maxExtent);
    // The destinations of the add button: stand-alone first, then the writable events.
    Q_INVOKABLE QVariantList destinations() const;
    Q_INVOKABLE QString destinationLabel(const QString &eventId) const;

    QCoro::Task<> fullLoad(bool keep);
    QCoro::Task<> loadMore();
    QCoro::Task<> fetchEvents();

signals:
    void scopeChanged();
    void qChanged();
    void itemsChanged();
    void errorChanged();
    void loadingMoreChanged();
    void eventsChanged();
    void refreshChanged();
    // A request from elsewhere set the search text: the field shows it.
    void queryWritten(const QString &q);
    // A page was added: the view lays it out and runs the near-end test again, so a first
    // page shorter than the view still leads to the next one.
    void pageApplied();

private:
    void takeIntent();
    void setError(const QString &error);
    QString m_scope = QStringLiteral("all");
    QString m_q;
    bool m_loaded = false;  // the list holds the reply of a full load (else it is absent)
    FileRows m_rows;
    int m_total = 0;
    QString m_error;
    bool m_loadingMore = false;
    QVariantList m_events;
    int m_generation = 0;
    int m_refresh = 0;
    bool m_started = false;
    QTimer m_debounce;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
