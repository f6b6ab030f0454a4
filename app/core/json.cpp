#include "app/core/json.h"

#include <QJSValueIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>
#include <QThreadPool>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>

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

QJSValue toJs(QJSEngine &engine, const Body &b) {
    if (b.is_object()) {
        QJSValue o = engine.newObject();
        for (auto it = b.begin(); it != b.end(); ++it) o.setProperty(QString::fromStdString(it.key()), toJs(engine, it.value()));
        return o;
    }
    if (b.is_array()) {
        QJSValue a = engine.newArray(quint32(b.size()));
        for (size_t i = 0; i < b.size(); ++i) a.setProperty(quint32(i), toJs(engine, b[i]));
        return a;
    }
    if (b.is_string()) return QJSValue(QString::fromStdString(b.get<std::string>()));
    if (b.is_boolean()) return QJSValue(b.get<bool>());
    if (b.is_number()) return QJSValue(b.get<double>());
    return QJSValue(QJSValue::NullValue);
}

QByteArray dump(const Body &b) {
    const std::string s = b.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

namespace {
// How a UTF-8 sequence may go on after its lead byte: the number of continuation bytes and
// the allowed range of the first of them (no overlong forms, no surrogates, nothing past
// U+10FFFF); extra 0 for a byte that cannot lead.
struct Utf8Lead {
    int extra = 0;
    unsigned char lo = 0x80, hi = 0xbf;
};
Utf8Lead utf8Lead(unsigned char c) {
    if (c >= 0xc2 && c <= 0xdf) return {1};
    using uc = unsigned char;
    if (c >= 0xe0 && c <= 0xef) return {2, uc(c == 0xe0 ? 0xa0 : 0x80), uc(c == 0xed ? 0x9f : 0xbf)};
    if (c >= 0xf0 && c <= 0xf4) return {3, uc(c == 0xf0 ? 0x90 : 0x80), uc(c == 0xf4 ? 0x8f : 0xbf)};
    return {};
}

// The length of the well-formed sequence at p (1 for ASCII); 0 when it is not one, with
// *subpart set to how many bytes of it one replacement character stands for: the lead and the
// continuation bytes that fitted, so the byte that broke it is looked at again on its own.
int utf8Sequence(const unsigned char *p, const unsigned char *end, int *subpart) {
    const unsigned char c = *p;
    if (c < 0x80) return 1;
    const Utf8Lead lead = utf8Lead(c);
    int k = 0;
    if (lead.extra > 0) {
        for (; k < lead.extra && p + 1 + k < end; ++k) {
            const unsigned char b = p[1 + k];
            if (b < (k == 0 ? lead.lo : 0x80) || b > (k == 0 ? lead.hi : 0xbf)) break;
        }
        if (k == lead.extra) return k + 1;
    }
    *subpart = k + 1;
    return 0;
}

// Where the first ill-formed UTF-8 sequence starts; -1 when the bytes are well-formed.
qsizetype firstBadUtf8(const QByteArray &bytes) {
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *p = begin;
    const auto *end = p + bytes.size();
    int subpart = 0;
    while (p < end) {
        // Eight ASCII bytes at a time: most of a reply is.
        while (end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ULL) break;
            p += 8;
        }
        if (p >= end) break;
        const int n = utf8Sequence(p, end, &subpart);
        if (n == 0) return p - begin;
        p += n;
    }
    return -1;
}

// The bytes with each ill-formed sequence replaced by U+FFFD, one for each maximal subpart, as
// a browser decodes a reply: a bad byte in a name costs that character, not the reply.
QByteArray repairedUtf8(const QByteArray &bytes, qsizetype firstBad) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    QByteArray out;
    out.reserve(bytes.size() + 16);
    out.append(bytes.constData(), firstBad);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData()) + firstBad;
    const auto *end = reinterpret_cast<const unsigned char *>(bytes.constData()) + bytes.size();
    int subpart = 0;
    while (p < end) {
        const int n = utf8Sequence(p, end, &subpart);
        if (n > 0) {
            out.append(reinterpret_cast<const char *>(p), n);
            p += n;
        } else {
            out.append(kReplacement, 3);
            p += subpart;
        }
    }
    return out;
}

// Past the plain bytes of a JSON string (not a quote, a backslash or a control character),
// eight at a time where it can.
const char *plainRun(const char *p, const char *end) {
    constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    while (end - p >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        const quint64 quote = w ^ (ones * '"'), slash = w ^ (ones * '\\');
        const quint64 hits = ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash);
        if (hits & highs) break;
        p += 8;
    }
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
    return p;
}

// One pass from the reply's bytes straight to variants, for the replies the backend sends:
// plain JSON without the oddities Qt's reader also takes. Anything else (an odd number form,
// a raw control character, a lone surrogate, deep nesting, any error) gives up, and Qt's
// reader decides, so what callers see is exactly what QJsonDocument's conversion gives:
// sorted maps (the last of two equal keys wins), integral numbers as qlonglong, null as
// std::nullptr_t.
class FastReader {
public:
    FastReader(const char *p, const char *end) : m_p(p), m_end(end) {}

    bool document(QVariant &out) {
        if (!value(out, 0)) return false;
        skipWs();
        return m_p == m_end;
    }
    // Gave up because the document holds more values than a reply may: no other reader tries.
    bool tooMany() const { return m_values > kMaxValues; }

private:
    static constexpr int kMaxDepth = 256;  // deeper documents go to Qt's reader (limit 1024)

    void skipWs() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
    }
    bool literal(const char *word, qsizetype n) {
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0) return false;
        m_p += n;
        return true;
    }

    bool value(QVariant &out, int depth) {
        if (++m_values > kMaxValues) return false;
        skipWs();
        if (m_p >= m_end) return false;
        switch (*m_p) {
        case '{': return object(out, depth + 1);
        case '[': return array(out, depth + 1);
        case '"': {
            QString s;
            if (!string(s)) return false;
            out = QVariant(std::move(s));
            return true;
        }
        case 't':
            if (!literal("true", 4)) return false;
            out = QVariant(true);
            return true;
        case 'f':
            if (!literal("false", 5)) return false;
            out = QVariant(false);
            return true;
        case 'n':
            if (!literal("null", 4)) return false;
            out = QVariant::fromValue(nullptr);
            return true;
        default: return number(out);
        }
    }

    bool object(QVariant &out, int depth) {
        if (depth > kMaxDepth) return false;
        ++m_p;  // {
        // Filled as a plain std::map and handed over whole: no copy-on-write check per member.
        std::map<QString, QVariant> map;
        skipWs();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            out = QVariant(QVariantMap(std::move(map)));
            return true;
        }
        for (;;) {
            skipWs();
            if (m_p >= m_end || *m_p != '"') return false;
            QString key;
            if (!keyText(key)) return false;
            skipWs();
            if (m_p >= m_end || *m_p != ':') return false;
            ++m_p;
            QVariant v;
            if (!value(v, depth)) return false;
            map.insert_or_assign(std::move(key), std::move(v));  // a later equal key replaces the earlier one
            const Next n = next('}');
            if (n == Next::Bad) return false;
            if (n == Next::Closed) {
                out = QVariant(QVariantMap(std::move(map)));
                return true;
            }
        }
    }

    bool array(QVariant &out, int depth) {
        if (depth > kMaxDepth) return false;
        ++m_p;  // [
        QVariantList list;
        skipWs();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            out = QVariant(std::move(list));
            return true;
        }
        for (;;) {
            QVariant v;
            if (!value(v, depth)) return false;
            list.append(std::move(v));
            const Next n = next(']');
            if (n == Next::Bad) return false;
            if (n == Next::Closed) {
                out = QVariant(std::move(list));
                return true;
            }
        }
    }

    // After a member or an element: a comma (another follows), the closing bracket, or neither.
    enum class Next { More, Closed, Bad };
    Next next(char close) {
        skipWs();
        if (m_p >= m_end) return Next::Bad;
        if (*m_p == ',' || *m_p == close) return *m_p++ == ',' ? Next::More : Next::Closed;
        return Next::Bad;
    }

    // The same member names come back in every record of a list: one QString per name.
    bool keyText(QString &out) {
        const char *start = m_p + 1;
        const char *q = plainRun(start, m_end);
        if (q < m_end && *q == '"') {
            const std::string_view raw(start, size_t(q - start));
            // A small direct-mapped cache in front of the table: records repeat a few names.
            const size_t slot = (raw.size() * 31 + (raw.empty() ? 0 : size_t(static_cast<unsigned char>(raw.front())) * 7 +
                                                                         static_cast<unsigned char>(raw.back()))) %
                                std::size(m_recent);
            auto &recent = m_recent[slot];
            if (!recent.second || recent.first != raw) {
                auto it = m_keys.find(raw);
                if (it == m_keys.end()) it = m_keys.emplace(raw, QString::fromUtf8(start, q - start)).first;
                recent = {it->first, &it->second};
            }
            out = *recent.second;
            m_p = q + 1;
            return true;
        }
        return string(out);
    }

    bool string(QString &out) {
        const char *start = ++m_p;  // past the opening quote
        const char *q = plainRun(start, m_end);
        if (q >= m_end || static_cast<unsigned char>(*q) < 0x20) return false;
        if (*q == '"') {
            out = QString::fromUtf8(start, q - start);
            m_p = q + 1;
            return true;
        }
        // With escapes: the plain runs as UTF-8, the escapes by hand.
        out = QString::fromUtf8(start, q - start);
        m_p = q;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                const char *run = m_p;
                m_p = plainRun(m_p, m_end);
                out += QString::fromUtf8(run, m_p - run);
                continue;
            }
            if (m_end - m_p < 2) return false;
            const char e = m_p[1];
            m_p += 2;
            switch (e) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u': {
                char16_t u = 0;
                if (!hex4(u)) return false;
                if (QChar::isHighSurrogate(u)) {
                    char16_t lo = 0;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') return false;
                    m_p += 2;
                    if (!hex4(lo) || !QChar::isLowSurrogate(lo)) return false;
                    out += QChar(u);
                    out += QChar(lo);
                } else if (QChar::isLowSurrogate(u)) {
                    return false;
                } else {
                    out += QChar(u);
                }
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    bool hex4(char16_t &out) {
        if (m_end - m_p < 4) return false;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_p[i];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else return false;
        }
        m_p += 4;
        out = char16_t(v);
        return true;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; an integer of up to 18 digits as such,
    // the rest through the double, integral ones below 2^53 as qlonglong.
    bool number(QVariant &out) {
        const char *start = m_p;
        const char *q = m_p;
        if (q < m_end && *q == '-') ++q;
        if (q >= m_end || !digit(*q)) return false;
        const char *intStart = q;
        if (*q == '0') ++q;
        else
            while (q < m_end && digit(*q)) ++q;
        const qsizetype intDigits = q - intStart;
        bool plain = true;
        if (q < m_end && *q == '.') {
            plain = false;
            ++q;
            if (q >= m_end || !digit(*q)) return false;
            while (q < m_end && digit(*q)) ++q;
        }
        if (q < m_end && (*q == 'e' || *q == 'E')) {
            plain = false;
            ++q;
            if (q < m_end && (*q == '+' || *q == '-')) ++q;
            if (q >= m_end || !digit(*q)) return false;
            while (q < m_end && digit(*q)) ++q;
        }
        if (q < m_end && (digit(*q) || *q == '.' || *q == 'e' || *q == 'E' || *q == '+' || *q == '-')) return false;
        m_p = q;
        if (plain) {
            if (intDigits > 18) return false;
            qint64 n = 0;
            for (const char *d = intStart; d < q; ++d) n = n * 10 + (*d - '0');
            out = QVariant(qlonglong(*start == '-' ? -n : n));
            return true;
        }
        double d = 0;
        const auto r = std::from_chars(start, q, d);
        if (r.ec != std::errc() || r.ptr != q || !std::isfinite(d)) return false;
        if (d == std::floor(d)) {
            if (std::fabs(d) >= 9007199254740992.0) return false;
            out = QVariant(qlonglong(d));
        } else {
            out = QVariant(d);
        }
        return true;
    }

    const char *m_p;
    const char *m_end;
    qsizetype m_values = 0;
    std::unordered_map<std::string_view, QString> m_keys;
    std::pair<std::string_view, const QString *> m_recent[64] = {};
};

QVariant decodeWithQt(const QByteArray &bytes, qsizetype first) {
    QJsonParseError err{};
    if (bytes[first] == '{' || bytes[first] == '[') {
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

// The reply's text as well-formed UTF-8: the bytes themselves when they are (no copy), else
// repaired.
QByteArray wellFormed(const QByteArray &bytes) {
    const qsizetype bad = firstBadUtf8(bytes);
    return bad < 0 ? bytes : repairedUtf8(bytes, bad);
}

// Where the one JSON value starts: past a byte-order mark and white space; -1 when the bytes
// are empty or nothing but white space.
qsizetype valueStart(const QByteArray &bytes) {
    if (bytes.isEmpty()) return -1;
    qsizetype first = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (first < bytes.size() && (bytes[first] == ' ' || bytes[first] == '\t' ||
                                    bytes[first] == '\n' || bytes[first] == '\r'))
        ++first;
    return first < bytes.size() ? first : -1;
}
}  // namespace

namespace {
// At most how many values the text holds: one per comma, per opening bracket and the first.
qsizetype valueBound(const char *p, const char *end) {
    qsizetype n = 1;
    while (p < end) {
        const char c = *p++;
        if (c == ',' || c == '[' || c == '{') {
            ++n;
        } else if (c == '"') {
            while (p < end) {
                p = plainRun(p, end);
                if (p >= end) break;
                if (*p == '"') {
                    ++p;
                    break;
                }
                p += *p == '\\' ? 2 : 1;
            }
        }
    }
    return n;
}
}  // namespace

QVariant decodeStrict(const QByteArray &raw, bool *tooMany) {
    if (tooMany) *tooMany = false;
    const QByteArray bytes = wellFormed(raw);
    const qsizetype first = valueStart(bytes);
    if (first < 0) return {};
    QVariant out;
    const char *begin = bytes.constData() + first, *end = bytes.constData() + bytes.size();
    FastReader reader(begin, end);
    if (reader.document(out)) return out;
    // Qt's reader has no limit of its own: a document it would take has been counted first.
    if (reader.tooMany() || valueBound(begin, end) > kMaxValues) {
        if (tooMany) *tooMany = true;
        return {};
    }
    return decodeWithQt(bytes, first);
}

QVariant decodeReference(const QByteArray &raw) {
    const QByteArray bytes = wellFormed(raw);
    const qsizetype first = valueStart(bytes);
    return first < 0 ? QVariant() : decodeWithQt(bytes, first);
}

void releaseElsewhere(QVariant &&value) {
    const int type = value.typeId();
    // Only containers own enough to be worth the hop.
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantList) return;
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable { held = QVariant(); });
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
