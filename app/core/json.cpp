#include "app/core/json.h"

#include <QJSValueIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>
#include <cmath>
#include <limits>

namespace json {

namespace {
Body number(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9007199254740992.0)
        return Body(static_cast<qint64>(d));
    return Body(d);
}
}  // namespace

Body fromVariant(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return Body(nullptr);
    switch (v.typeId()) {
    case QMetaType::Bool: return Body(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: return Body(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: return Body(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: return number(v.toDouble());
    case QMetaType::QString: return Body(v.toString().toStdString());
    case QMetaType::QByteArray: return Body(v.toByteArray().toStdString());
    case QMetaType::QVariantMap: {
        Body o = Body::object();
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) o[it.key().toStdString()] = fromVariant(it.value());
        return o;
    }
    case QMetaType::QVariantHash: {
        Body o = Body::object();
        const QVariantHash m = v.toHash();
        for (auto it = m.cbegin(); it != m.cend(); ++it) o[it.key().toStdString()] = fromVariant(it.value());
        return o;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Body a = Body::array();
        for (const QVariant &e : v.toList()) a.push_back(fromVariant(e));
        return a;
    }
    default:
        break;
    }
    if (v.canConvert<QJSValue>()) return fromJs(v.value<QJSValue>());
    return Body(v.toString().toStdString());
}

Body fromJs(const QJSValue &v) {
    if (v.isUndefined() || v.isNull()) return Body(nullptr);
    if (v.isBool()) return Body(v.toBool());
    if (v.isNumber()) return number(v.toNumber());
    if (v.isString()) return Body(v.toString().toStdString());
    if (v.isArray()) {
        Body a = Body::array();
        const int n = v.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n; ++i) a.push_back(fromJs(v.property(quint32(i))));
        return a;
    }
    if (v.isVariant()) return fromVariant(v.toVariant());
    if (v.isObject()) {
        Body o = Body::object();
        QJSValueIterator it(v);
        while (it.hasNext()) {
            it.next();
            o[it.name().toStdString()] = fromJs(it.value());
        }
        return o;
    }
    return Body(v.toString().toStdString());
}

QByteArray dump(const Body &b) {
    const std::string s = b.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

namespace {
// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xbf;  // the allowed range of the second byte
        if (c >= 0xc2 && c <= 0xdf) extra = 1;
        else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            if (c == 0xe0) lo = 0xa0;
            if (c == 0xed) hi = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            if (c == 0xf0) lo = 0x90;
            if (c == 0xf4) hi = 0x8f;
        } else
            return false;
        if (end - p <= extra) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (int k = 2; k <= extra; ++k)
            if ((p[k] & 0xc0) != 0x80) return false;
        p += extra + 1;
    }
    return true;
}
}  // namespace

QVariant decodeStrict(const QByteArray &bytes) {
    if (bytes.isEmpty() || !validUtf8(bytes)) return {};
    qsizetype first = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark is skipped
    while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t' ||
                                    bytes[first] == '\n' || bytes[first] == '\r'))
        ++first;
    QJsonParseError err{};
    if (first < bytes.size() && (bytes[first] == '{' || bytes[first] == '[')) {
        // The usual reply: parse the bytes as they are, without a copy.
        const QJsonDocument doc = QJsonDocument::fromJson(first ? bytes.mid(first) : bytes, &err);
        if (err.error != QJsonParseError::NoError) return {};
        return doc.isObject() ? QVariant(doc.object().toVariantMap()) : QVariant(doc.array().toVariantList());
    }
    // QJsonDocument takes only an object or an array at the top: wrap a bare value in a list
    // and take it out again. Whitespace and a trailing line break stay legal JSON inside.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes.mid(first) + "\n]", &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) return {};
    const QJsonArray wrapped = doc.array();
    // "1,2" would parse as two values once wrapped: it is not one JSON text.
    if (wrapped.size() != 1) return {};
    return wrapped.first().toVariant();
}

bool flag(const QVariant &v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

bool flag(const QVariantMap &record, const QString &name) { return flag(record.value(name)); }

QString idText(const QVariant &id) {
    switch (id.typeId()) {
    case QMetaType::Double: {
        const double d = id.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default:
        return id.toString();
    }
}

}  // namespace json
