/*
 * Holds the raw notification records behind a list view and builds each role's value only when the
 * view asks for it. Per-row read marks and an all-read flag sit beside the records and are folded
 * into record and unread, so no record map is rewritten. reset replaces everything and clears the
 * local marks. take removes one row together with its mark.
 */
#include "app/notifications/notificationrows.h"

#include "app/core/fmt.h"
#include "app/core/json.h"
#include "app/core/textcap.h"
#include "app/notifications/notifications.h"

int NotificationRows::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_records.size()); }

QHash<int, QByteArray> NotificationRows::roleNames() const {
    return {{RecordRole, "record"}, {TextRole, "line"}, {AgoRole, "ago"},
            {UnreadRole, "unread"}, {TypeRole, "type"},  {IdRole, "notifId"}};
}

QVariant NotificationRows::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_records.size()) return {};
    const int row = index.row();
    switch (role) {
    case RecordRole: return record(row);
    case TextRole: return TextCap::line(notifText(m_records.at(row).toMap()));
    case AgoRole: return notifAgo(textOf(m_records.at(row).toMap().value(QStringLiteral("createdAt"))));
    case UnreadRole: return unread(row);
    case TypeRole: return textOf(m_records.at(row).toMap().value(QStringLiteral("type")));
    case IdRole: return textOf(m_records.at(row).toMap().value(QStringLiteral("id")));
    default: return {};
    }
}

void NotificationRows::reset(QVariantList records) {
    const bool resized = records.size() != m_records.size();
    beginResetModel();
    m_records = std::move(records);
    // The marks are resized to the new records and cleared, so read state from the previous load
    // does not carry over.
    m_readHere.assign(size_t(m_records.size()), false);
    m_allRead = false;
    endResetModel();
    // count is signalled only when the number of rows differs.
    if (resized) emit countChanged();
}

QVariantMap NotificationRows::record(int row) const {
    if (row < 0 || row >= m_records.size()) return {};
    QVariantMap n = m_records.at(row).toMap();
    if (m_allRead || m_readHere[size_t(row)]) n[QStringLiteral("read")] = true;
    return n;
}

bool NotificationRows::unread(int row) const {
    if (row < 0 || row >= m_records.size() || m_allRead || m_readHere[size_t(row)]) return false;
    // Without a local mark, the record's own read flag decides.
    return !json::flag(m_records.at(row).toMap(), QStringLiteral("read"));
}

void NotificationRows::markRead(int row) {
    if (row < 0 || row >= m_records.size() || m_readHere[size_t(row)]) return;
    m_readHere[size_t(row)] = true;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {RecordRole, UnreadRole});
}

void NotificationRows::markAllRead() {
    if (m_allRead) return;
    m_allRead = true;
    // One dataChanged covers every row; an empty list has no valid range to signal.
    if (!m_records.isEmpty()) emit dataChanged(index(0), index(int(m_records.size()) - 1), {RecordRole, UnreadRole});
}

QVariantMap NotificationRows::take(int row) {
    if (row < 0 || row >= m_records.size()) return {};
    // Taken before removal, so the returned record keeps the read state it was shown with.
    const QVariantMap n = record(row);
    beginRemoveRows({}, row, row);
    m_records.removeAt(row);
    m_readHere.erase(m_readHere.begin() + row);
    endRemoveRows();
    emit countChanged();
    return n;
}
