#pragma once
#include <QAbstractListModel>
#include <QQmlEngine>
#include <QVariant>
#include <vector>

// The rows of the notification list. A reply of a hundred thousand records costs what the
// rows in view cost: the view asks only for those, and their text is made when asked for.
// What the user changed locally (read, all read) is kept beside the records, so marking every
// row read touches none of them.
class NotificationRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { RecordRole = Qt::UserRole + 1, TextRole, AgoRole, UnreadRole, TypeRole, IdRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset(QVariantList records);
    // The record as shown (its `read` as the user left it).
    QVariantMap record(int row) const;
    bool unread(int row) const;
    void markRead(int row);
    void markAllRead();
    // The removed record.
    QVariantMap take(int row);

signals:
    void countChanged();

private:
    QVariantList m_records;
    std::vector<bool> m_readHere;  // marked read in this list since it loaded
    bool m_allRead = false;
};
