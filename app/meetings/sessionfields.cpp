/*
 * Type-strict readers for reply members: each checks the QVariant's type id before converting, so
 * a value of an unexpected type gives an empty map, an empty list, 0 or its text form instead of a
 * coerced value.
 */
#include "app/meetings/sessionfields.h"

#include <cmath>

#include "app/core/fmt.h"
#include "app/core/json.h"

namespace sessionfields {
QVariantMap mapOf(const QVariant &v) { return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap{}; }
QVariantList listOf(const QVariant &v) { return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList{}; }

qint64 whole(const QVariant &v) {
    switch (v.typeId()) {  // what replies hold, without the generic conversion
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) ? qint64(d) : 0;
    }
    case QMetaType::QString: return 0;
    default: break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Other types such as int take the conversion. NaN and infinity give 0, and the cast truncates
    // toward zero: 3.9 gives 3 and -3.9 gives -3.
    return ok && std::isfinite(d) ? qint64(d) : 0;
}

double duration(const QVariantMap &session) {
    bool ok = false;
    const QVariant v = session.value(QStringLiteral("durationSec"));
    const double d = v.toDouble(&ok);
    // Examples: 90.5 stays 90.5, while -1, 0, NaN or the string "90" all give 0.
    return ok && std::isfinite(d) && d > 0 && v.typeId() != QMetaType::QString ? d : 0;
}

QString entryText(const QVariant &v) {
    // Maps and lists come out as their JSON text.
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList) return json::dump(json::fromVariant(v));
    return textOf(v);
}
}  // namespace sessionfields
