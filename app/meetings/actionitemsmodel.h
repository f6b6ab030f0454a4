#pragma once
#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <memory>

// The action items of a session's summary, as the summary tab lists them. A tick shows at once
// and goes to the backend; the ticks of one item wait for the one before, so the backend sees
// them in order. A failure is said, not turned back.
class ActionItemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TextRole = Qt::UserRole + 1, NoteRole, DoneRole };
    struct Item {
        QString text, note;
        bool done = false;
        bool operator==(const Item &o) const { return text == o.text && note == o.note && done == o.done; }
    };
    using QAbstractListModel::QAbstractListModel;
    ~ActionItemsModel() override;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_items.size()); }

    // A summary's `todos`: an entry that is not a record is shown in its text form; only a
    // JSON true is done.
    static QList<Item> itemsOf(const QVariant &todos);
    // Takes the reply's items in; the same items again change nothing. readOnly: ticks are refused.
    void adopt(const QString &sessionId, const QVariant &todos, bool readOnly);
    const QList<Item> &items() const { return m_items; }
    // [{text, note, done}], as the create-tasks sheet and the text form take them.
    QVariantList list() const;

    QCoro::Task<> setDone(int index, bool done);
    Q_INVOKABLE void tick(int index, bool done);

signals:
    void countChanged();

private:
    QCoro::Task<> drain(int index);

    QString m_id;
    bool m_readOnly = false;
    QList<Item> m_items;
    QHash<int, QList<bool>> m_queue;
    QHash<int, bool> m_sending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
