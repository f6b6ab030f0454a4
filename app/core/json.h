#pragma once
// Conversions between backend JSON, Qt variants and request bodies. Request bodies are
// nlohmann::ordered_json because member order is part of what the backend receives.
#include <QByteArray>
#include <QJSValue>
#include <QJSEngine>
#include <QVariant>
#include <nlohmann/json.hpp>

namespace json {

using Body = nlohmann::ordered_json;

// A variant (from C++ or QML) as JSON. Integral doubles become integers (QML hands every
// number over as a double); maps keep Qt's (sorted) order, lists keep theirs.
Body fromVariant(const QVariant &v);
// A JS value from QML, keeping the insertion order of object members.
Body fromJs(const QJSValue &v);
// And back: a JS value of the engine, object members in the body's order.
QJSValue toJs(QJSEngine &engine, const Body &b);

QByteArray dump(const Body &b);

// Strict decoding of a reply body: any JSON value, bare scalars included (42, "ok", true,
// null); invalid JSON yields an invalid QVariant. Ill-formed UTF-8 is read as a browser reads
// it: each maximal ill-formed subpart becomes one U+FFFD, and the rest decodes as sent.
// Ordinary replies are read in one pass straight to variants; anything unusual is left to
// Qt's reader, so the result always equals decodeReference's.
// A document of more than kMaxValues values (objects, arrays, strings, numbers, literals) is
// refused as too large, with *tooMany set: far more than any reply holds (20,000 records of a
// dozen fields are 250,000), and what keeps a reply under the byte cap from taking gigabytes
// (an empty array, three bytes of text, costs some 50 as a variant).
constexpr qsizetype kMaxValues = 2'000'000;
QVariant decodeStrict(const QByteArray &bytes, bool *tooMany = nullptr);
// The same decoding through QJsonDocument alone (what decodeStrict is checked against).
QVariant decodeReference(const QByteArray &bytes);
// Lets go of a decoded reply on a worker thread. Freeing the rows of a large list costs about
// what parsing them did; what the caller kept of it stays shared and alive.
void releaseElsewhere(QVariant &&value);

// A flag of a backend record: only a JSON true counts; absent, 1, "true" and the rest do not.
bool flag(const QVariant &v);
bool flag(const QVariantMap &record, const QString &name);

// Text form of an id or number as it goes into a path: text unchanged, integers in decimal.
QString idText(const QVariant &id);

}  // namespace json
