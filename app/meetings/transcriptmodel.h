#pragma once
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

// The transcript rows of a session: only what the list shows, built once per load, so a
// transcript of many thousand segments costs a list view only its visible rows.
class TranscriptModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session page")
public:
    enum Role { IdxRole = Qt::UserRole + 1, StartRole, TsRole, TextRole };
    struct Row {
        qint64 idx = 0;
        qint64 startSec = 0;
        QString text;
        bool operator==(const Row &o) const { return idx == o.idx && startSec == o.startSec && text == o.text; }
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Replaces the rows; the same rows again change nothing and draw nothing, and rows added
    // at the end are inserted, not reset.
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    // The segments of a session page's reply that have text, in order.
    static QList<Row> fromSegments(const QVariant &segments);
    // The start second of a row; 0 for none.
    Q_INVOKABLE qint64 startOf(int row) const { return row >= 0 && row < m_rows.size() ? m_rows.at(row).startSec : 0; }
    // The idx of the last row that starts at or before the second; -1: none does.
    qint64 rowAt(qint64 sec) const;

private:
    QList<Row> m_rows;
};
