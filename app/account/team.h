/*
 * Declares the member list's fixed labels, its range text and two QML types. TeamState holds one
 * page of members together with the order, direction and size it was asked for; AddUserForm is the
 * add-member sheet. Every TeamState property except selfId notifies through the single changed
 * signal, so each load step refreshes all of them at once. Both types carry a shared flag that
 * their destructor clears and that their coroutines check after awaiting the backend.
 */
#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <memory>

// The three labels of the member list that are fixed Thai and English texts.
QString teamJoinedLabel(const QString &lang);
QString teamDirectionTip(const QString &lang);
QString teamPageSizeLabel(int size, const QString &lang);
// "21–25 / 25": the rows shown and the total.
QString teamRange(int page, int pageSize, int total);

// The organisation's members, page by page, for its owners: sort, direction, page size,
// approval, removal. Only the newest page request's reply is applied.
class TeamState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int pageSize READ pageSize NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QString direction READ direction NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString range READ range NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString selfId READ selfId CONSTANT)

public:
    explicit TeamState(QObject *parent = nullptr);
    ~TeamState() override;

    // An empty list both before the first page and for an empty page; loaded tells the two apart.
    QVariantList items() const { return m_items.value_or(QVariantList{}); }
    bool loaded() const { return m_items.has_value(); }
    int page() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    int total() const { return m_total; }
    int totalPages() const { return m_totalPages; }
    QString sort() const { return m_sort; }
    QString direction() const { return m_direction; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    // Derived on each read from the current page, size and total.
    QString range() const { return teamRange(m_page, m_pageSize, m_total); }
    QString title() const;
    QString selfId() const { return m_selfId; }

    // Not invokable from QML; approve and removeMember await it, while reload does not.
    QCoro::Task<> load();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setSort(const QString &key);
    Q_INVOKABLE void flipDirection();
    Q_INVOKABLE void setPageSize(int size);
    Q_INVOKABLE void prev();
    Q_INVOKABLE void next();
    // Approval and removal: a notice, then the page again; failures as error notices.
    QCoro::Task<> approve(QVariant id);
    QCoro::Task<> removeMember(QVariant id);
    // The invokable names wrap the coroutines and hand back their task, so the caller can await
    // the outcome.
    Q_INVOKABLE QCoro::QmlTask approveMember(const QVariant &id) { return approve(id); }
    Q_INVOKABLE QCoro::QmlTask remove(const QVariant &id) { return removeMember(id); }
    Q_INVOKABLE void added();

    // Labels of the controls in the interface language.
    Q_INVOKABLE QVariantList sortItems() const;
    Q_INVOKABLE QVariantList pageSizeItems() const;
    Q_INVOKABLE QString directionTip() const;
    Q_INVOKABLE QString initialOf(const QString &name) const;

signals:
    void changed();

private:
    // Empty until the first valid page arrives; after that it is replaced only by another valid
    // page.
    std::optional<QVariantList> m_items;
    // Defaults sent with the first request are page 1 of 10, sorted by name ascending; totalPages
    // of 1 keeps next inert until a reply says more.
    int m_page = 1, m_pageSize = 10, m_total = 0, m_totalPages = 1;
    // Raised by each load; a reply whose stamp is older is ignored.
    int m_generation = 0;
    QString m_sort = QStringLiteral("name"), m_direction = QStringLiteral("asc");
    bool m_loading = false;
    QString m_error;
    QString m_selfId;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The add-member sheet. The backend judges every field.
class AddUserForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name MEMBER m_name NOTIFY changed)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY changed)
    Q_PROPERTY(QString password MEMBER m_password NOTIFY changed)
    Q_PROPERTY(QString role MEMBER m_role NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    using QObject::QObject;
    ~AddUserForm() override { *m_alive = false; }
    QString error() const { return m_error; }
    QCoro::Task<> save();
    Q_INVOKABLE QCoro::QmlTask submit() { return save(); }

signals:
    void changed();
    void done();

private:
    // The role starts as "MEMBER" until the sheet sets another.
    QString m_name, m_email, m_password, m_role = QStringLiteral("MEMBER"), m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
