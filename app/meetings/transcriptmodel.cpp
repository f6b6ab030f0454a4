#include "app/meetings/transcriptmodel.h"

#include <algorithm>
#include <cmath>

#include "app/core/api.h"
#include "app/core/fmt.h"
#include "app/meetings/sessionfields.h"

QVariant TranscriptModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case IdxRole: return r.idx;
    case StartRole: return r.startSec;
    case TsRole: return fmtTs(double(r.startSec));
    case TextRole: return r.text;
    default: return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const {
    return {{IdxRole, "idx"}, {StartRole, "startSec"}, {TsRole, "ts"}, {TextRole, "text"}};
}

void TranscriptModel::setRows(QList<Row> rows) {
    if (rows == m_rows) return;
    // A live transcript grows at its end: new rows are added to the list as it is, so its
    // rows and its scroll position stay.
    const qsizetype old = m_rows.size();
    if (old > 0 && rows.size() > old && std::equal(m_rows.cbegin(), m_rows.cend(), rows.cbegin())) {
        beginInsertRows({}, int(old), int(rows.size() - 1));
        m_rows = std::move(rows);
        endInsertRows();
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

qint64 TranscriptModel::rowAt(qint64 sec) const {
    qint64 cur = -1;
    for (const auto &r : m_rows)
        if (r.startSec <= sec) cur = r.idx;
    return cur;
}

QList<TranscriptModel::Row> TranscriptModel::fromSegments(const QVariant &segments) {
    QList<Row> rows;
    if (segments.typeId() != QMetaType::QVariantList) return rows;
    static const QString kText = QStringLiteral("text"), kIdx = QStringLiteral("idx"), kStartSec = QStringLiteral("startSec");
    // Read in place: a transcript of many thousand segments is walked once, without copies.
    const auto &list = *static_cast<const QVariantList *>(segments.constData());
    rows.reserve(list.size());
    for (const QVariant &v : list) {
        if (v.typeId() != QMetaType::QVariantMap) continue;
        const auto &m = *static_cast<const QVariantMap *>(v.constData());
        // One walk over the record's few members (equality tests the length first), rather
        // than three ordered look-ups per segment.
        const QVariant *text = nullptr, *idx = nullptr, *start = nullptr;
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            if (it.key() == kText) text = &it.value();
            else if (it.key() == kIdx) idx = &it.value();
            else if (it.key() == kStartSec) start = &it.value();
        }
        if (!text) continue;
        QString t = text->typeId() == QMetaType::QString ? text->toString() : textOf(*text);
        if (t.isEmpty()) continue;
        rows.append({idx ? sessionfields::whole(*idx) : 0, start ? sessionfields::whole(*start) : 0, std::move(t)});
    }
    return rows;
}
