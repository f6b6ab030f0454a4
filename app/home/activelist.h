#pragma once
#include <QAbstractListModel>
#include <QQmlEngine>
#include <QVariant>

// The dashboard's sessions in progress as a list model, so the view builds only the rows in
// sight however many the backend sends. A new reply is merged row by row: rows that did not
// change send no signal, and an equal reply sends none at all.
class ActiveList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by HomeState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, EventRole, StatusRole, ProgressRole, RecordRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QVariantList &rows() const { return m_rows; }
    // Takes the new list; true when anything changed.
    bool assign(const QVariantList &rows);

signals:
    void countChanged();

private:
    QVariantList m_rows;
};
