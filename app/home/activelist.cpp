#include "app/home/activelist.h"

namespace {
QString idOf(const QVariant &row) { return row.toMap().value(QStringLiteral("id")).toString(); }
}  // namespace

QVariant ActiveList::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const QVariantMap s = m_rows.at(index.row()).toMap();
    switch (role) {
    case IdRole: return s.value(QStringLiteral("id")).toString();
    case TitleRole: return s.value(QStringLiteral("title")).toString();
    case EventRole: return s.value(QStringLiteral("event")).toString();
    case StatusRole: return s.value(QStringLiteral("status")).toString();
    case ProgressRole: return s.value(QStringLiteral("progress")).toDouble();  // 0 when absent
    case RecordRole: return s;
    default: return {};
    }
}

QHash<int, QByteArray> ActiveList::roleNames() const {
    return {{IdRole, "sessionId"}, {TitleRole, "title"},       {EventRole, "eventName"},
            {StatusRole, "status"}, {ProgressRole, "progress"}, {RecordRole, "record"}};
}

bool ActiveList::assign(const QVariantList &rows) {
    const qsizetype oldN = m_rows.size(), newN = rows.size();
    // The usual poll: the same sessions in the same order, a few with new content. One pass,
    // reading ids only where a row differs.
    if (oldN == newN) {
        QList<qsizetype> moved;
        bool sameIds = true;
        for (qsizetype i = 0; i < newN && sameIds; ++i) {
            if (m_rows.at(i) == rows.at(i)) continue;
            if (idOf(m_rows.at(i)) != idOf(rows.at(i))) sameIds = false;
            else moved << i;
        }
        if (sameIds) {
            for (qsizetype i : moved) {
                m_rows[i] = rows.at(i);
                emit dataChanged(index(int(i)), index(int(i)));
            }
            return !moved.isEmpty();
        }
    }
    // The rows that kept their place at either end stay; the run between them is replaced.
    // One session finishing or starting is then one removal or one insertion.
    qsizetype head = 0;
    while (head < oldN && head < newN && idOf(m_rows.at(head)) == idOf(rows.at(head))) ++head;
    qsizetype tail = 0;
    while (tail < oldN - head && tail < newN - head &&
           idOf(m_rows.at(oldN - 1 - tail)) == idOf(rows.at(newN - 1 - tail)))
        ++tail;

    bool changed = false;
    // Rows kept in place: a signal only for those whose content differs.
    auto refresh = [&](qsizetype from, qsizetype to, qsizetype shift) {
        for (qsizetype i = from; i < to; ++i) {
            const QVariant &next = rows.at(i + shift);
            if (m_rows.at(i) == next) continue;
            m_rows[i] = next;
            emit dataChanged(index(int(i)), index(int(i)));
            changed = true;
        }
    };
    refresh(0, head, 0);

    const qsizetype oldMid = oldN - head - tail, newMid = newN - head - tail;
    if (oldMid > 0) {
        beginRemoveRows({}, int(head), int(head + oldMid - 1));
        m_rows.remove(head, oldMid);
        endRemoveRows();
        changed = true;
    }
    if (newMid > 0) {
        beginInsertRows({}, int(head), int(head + newMid - 1));
        QVariantList merged = m_rows.mid(0, head);
        merged.reserve(newN);
        merged.append(rows.mid(head, newMid));
        merged.append(m_rows.mid(head));
        m_rows = std::move(merged);
        endInsertRows();
        changed = true;
    }
    refresh(head + newMid, newN, 0);
    if (oldN != newN) emit countChanged();
    return changed;
}
