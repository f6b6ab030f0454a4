// Reply decoding: the one-pass reader must give callers exactly what Qt's reader and its
// variant conversion give (types, key order, duplicate keys, null, numbers), and refuse
// what that refuses.
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>
#include <cstring>

#include "app/core/json.h"

namespace {
// Equal values of equal types all the way down; the first difference as text.
QString difference(const QVariant &a, const QVariant &b, const QString &at = QStringLiteral("$")) {
    // Invalid values match only each other, so two refusals compare equal and an empty result
    // means the readers agreed.
    if (a.isValid() != b.isValid()) return at + ": valid " + QString::number(a.isValid());
    // Types must match exactly: a qlonglong and a double of the same value still differ.
    if (a.typeId() != b.typeId())
        return at + ": type " + QString::fromLatin1(a.metaType().name()) + " vs " + QString::fromLatin1(b.metaType().name());
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QVariantMap keys come sorted, so this compares key sets; a duplicate key shows up as one
        // key holding whichever value each reader kept.
        if (x.keys() != y.keys()) return at + ": keys " + x.keys().join(',') + " vs " + y.keys().join(',');
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            // at grows into a path such as $.items[0].name, naming where the first difference
            // lies.
            const QString d = difference(it.value(), y.value(it.key()), at + "." + it.key());
            if (!d.isEmpty()) return d;
        }
        return {};
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size()) return at + ": length";
        for (qsizetype i = 0; i < x.size(); ++i) {
            const QString d = difference(x[i], y[i], at + "[" + QString::number(i) + "]");
            if (!d.isEmpty()) return d;
        }
        return {};
    }
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // Compared by bytes, so 0.0 and -0.0 differ where == would call them equal; 17 significant
        // digits print the full double.
        return std::memcmp(&x, &y, sizeof x) == 0 ? QString() : at + ": " + QString::number(x, 'g', 17) + " vs " + QString::number(y, 'g', 17);
    }
    // Any two nulls match; the type check above has already made sure both are null.
    case QMetaType::Nullptr: return {};
    // Strings, booleans and integers compare with ==, which after the type check is same-type
    // equality.
    default: return a == b ? QString() : at + ": " + a.toString() + " vs " + b.toString();
    }
}

// A random JSON text that mixes what replies hold with forms only Qt's reader takes.
class Gen {
public:
    explicit Gen(quint32 seed) : m_r(seed) {}
    // The top level is an object or a list at depth 0, never a bare value.
    QByteArray doc() { return pick(2) ? object(0) : array(0); }

private:
    // pick(n) returns 0 to n - 1; the counts passed below must equal the sizes of the arrays they
    // index, or entries go unused or reads run past the end.
    int pick(int n) { return int(m_r.bounded(n)); }
    QByteArray ws() {
        // Three of the seven choices are empty, so most gaps hold no white space, while spaces,
        // newlines, tabs and carriage returns still occur.
        static const char *w[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
        return w[pick(7)];
    }
    QByteArray value(int depth) {
        // Up to depth 4, pick(8) spreads over containers, strings, numbers, booleans and null,
        // with case 7 falling to the default string; deeper, 2 + pick(5) yields only cases 2 to 6,
        // so nesting stops growing.
        switch (depth > 4 ? 2 + pick(5) : pick(8)) {
        case 0: return object(depth + 1);
        case 1: return array(depth + 1);
        case 2: return string();
        case 3:
        case 4: return number();
        case 5: return QByteArray(pick(2) ? "true" : "false");
        case 6: return "null";
        default: return string();
        }
    }
    QByteArray object(int depth) {
        // Keys are drawn with replacement, so objects often hold duplicate keys; the list includes
        // an empty key and escaped ones.
        static const char *keys[] = {"id", "text", "idx", "startSec", "a", "b", "\\u00e9t\\u00e9", "x y", "", "ключ", "\\\"q\\\""};
        QByteArray o = "{" + ws();
        const int n = pick(6);
        for (int i = 0; i < n; ++i) {
            if (i) o += "," + ws();
            o += "\"" + QByteArray(keys[pick(11)]) + "\"" + ws() + ":" + ws() + value(depth);
        }
        return o + ws() + "}";
    }
    QByteArray array(int depth) {
        QByteArray a = "[" + ws();
        const int n = pick(6);
        for (int i = 0; i < n; ++i) {
            if (i) a += ws() + "," + ws();
            a += value(depth);
        }
        return a + ws() + "]";
    }
    QByteArray string() {
        // Pieces mix plain text, valid and invalid escapes, raw multibyte and control bytes, so
        // some strings are refused and some need replacement characters.
        static const char *parts[] = {"plain", " ", "\\n", "\\t", "\\\"", "\\\\", "\\/", "\\b\\f\\r", "\\u0041", "\\u00e9",
                                      "\\u0e01", "\\ud83d\\ude00", "\\ud83d", "\\ude00x", "\xe0\xb8\x81", "\xf0\x9f\x98\x80",
                                      "\xc3\xa9", "\x01", "\\x", "\\u0000", "\x7f", "\\U0041"};
        QByteArray s = "\"";
        const int n = pick(5);
        for (int i = 0; i < n; ++i) s += parts[pick(22)];
        return s + "\"";
    }
    QByteArray number() {
        // Forms include ones Qt's reader refuses, such as a bare minus or a leading zero, and
        // integers past 64 bits, so numbers test both agreement and refusal.
        static const char *forms[] = {"0", "-0", "7", "-42", "123456789012345678", "1234567890123456789",
                                      "99999999999999999999", "1.5", "-0.25", "1.0", "2.50", "1e2", "1E+2", "2.5e-3",
                                      "1e400", "-0.0", "9007199254740993.0", "9.2e18", "9.3e18", "1e-400", ".5", "1.",
                                      "01", "-", "0.1", "3.14159265358979", "4503599627370497.5"};
        return forms[pick(27)];
    }
    QRandomGenerator m_r;
};
}  // namespace

class TestJson : public QObject {
    Q_OBJECT
private slots:
    // Each case decodes as Qt's reader decodes it, refusals included.
    void sameAsQtReader_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        const std::pair<const char *, const char *> rows[] = {
            {"segment record", "{\"idx\":3,\"startSec\":15,\"endSec\":20,\"text\":\"Hello\"}"},
            {"keys sorted", "{\"b\":1,\"a\":2,\"c\":{\"z\":1,\"y\":2}}"},
            {"last of two equal keys", "{\"a\":1,\"b\":0,\"a\":2}"},
            {"null true false", "[null,true,false,{\"n\":null}]"},
            {"integers", "[0,-0,7,-42,123456789012345678,1234567890123456789,9223372036854775807,-9223372036854775808]"},
            {"beyond 64 bits", "[9223372036854775808,99999999999999999999]"},
            {"integral fractions", "[1.0,2.50e1,1e2,1E+2,-0.0,1e15]"},
            {"large integral fractions", "[9007199254740993.0,9.2e18,1e18]"},
            {"fractions", "[1.5,-0.25,2.5e-3,0.1,3.14159265358979,1.5e300,9.3e18]"},
            {"lenient numbers", "[.5,1.,-.5]"},
            {"escapes", "[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\", \"\\u0041\\u00e9\\u0e01\", \"\\ud83d\\ude00\", \"\\uD83D\\uDE00\"]"},
            {"lone surrogates", "[\"\\ud83d\", \"\\ude00\", \"\\ud83dx\", \"\\ud83d\\u0041\"]"},
            {"unknown escape", "[\"\\x\", \"\\U0041\"]"},
            {"nul inside", "[\"a\\u0000b\"]"},
            {"raw control character", "[\"a\x01" "b\", \"tab\tin\"]"},
            {"utf8 text", "[\"\xe0\xb8\x81\xf0\x9f\x98\x80\xc3\xa9\"]"},
            {"escaped key", "{\"\\u00e9t\\u00e9\":1,\"a\\\"b\":2}"},
            {"white space", " \r\n\t{ \"a\" :\n[ 1 , 2 ]\t} \n"},
            {"empty containers", "{\"a\":{},\"b\":[],\"c\":[[]]}"},
            {"bare number", "42"},
            {"bare text", "\"ok\""},
            {"bare fraction", "-1.5e1"},
            {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}"},
        };
        // Every row of the first table is expected to decode; every row of the bad table below
        // must be refused by both readers.
        for (const auto &[name, text] : rows) QTest::newRow(name) << QByteArray(text) << true;
        // 1000 levels of nested lists are accepted and 1100 refused, so the depth limit lies
        // between the two.
        QTest::newRow("nested 1000") << (QByteArray(1000, '[') + QByteArray(1000, ']')) << true;
        QByteArray objects;
        for (int i = 0; i < 300; ++i) objects += "{\"a\":";
        QTest::newRow("nested 300 objects") << (objects + "1" + QByteArray(300, '}')) << true;
        const std::pair<const char *, const char *> bad[] = {
            {"leading zero", "[01]"},      {"trailing comma", "[1,]"},      {"comma first", "[,1]"},
            {"object comma", "{\"a\":1,}"}, {"no colon", "{\"a\"}"},        {"number key", "{1:2}"},
            {"bare minus", "[-]"},         {"plus sign", "[+1]"},          {"empty exponent", "[1e]"},
            {"huge exponent", "[1e400]"},  {"tiny exponent", "[1e-400]"},  {"short escape", "[\"\\u004\"]"},
            {"bad hex", "[\"\\u004G\"]"},  {"unterminated", "[\"abc"},     {"cut object", "{\"a\":[1,2"},
            {"garbage", "[1] x"},          {"two values", "1,2"},          {"bad word", "[tru]"},
            {"vertical tab", "[1\x0b]"},   {"blank", "  "},                {"bad utf8 outside a string", "[1,\xff2]"},
        };
        for (const auto &[name, text] : bad) QTest::newRow(name) << QByteArray(text) << false;
        QTest::newRow("nested 1100") << (QByteArray(1100, '[') + QByteArray(1100, ']')) << false;
    }
    void sameAsQtReader() {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        const QVariant got = json::decodeStrict(text), want = json::decodeReference(text);
        // The valid column pins the reference reader; the strict reader is then held to it value
        // for value.
        QCOMPARE(want.isValid(), valid);
        QCOMPARE(difference(got, want), QString());
    }

    // Ill-formed UTF-8 costs the characters it spoils, as a browser decodes a reply: one U+FFFD
    // per maximal ill-formed subpart; the rest of the text, the record and the reply stay.
    void illFormedUtf8IsReplaced_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("want");
        // r is U+FFFD, the replacement character.
        const QString r(QChar(0xfffd));
        QTest::newRow("lone continuation byte") << QByteArray("\"a\x80" "b\"") << "a" + r + "b";
        QTest::newRow("byte that never leads") << QByteArray("\"\xff\xfe\"") << r + r;
        QTest::newRow("cut two-byte form") << QByteArray("\"\xc3\"") << r;
        QTest::newRow("overlong two-byte slash") << QByteArray("\"\xc0\xaf\"") << r + r;
        QTest::newRow("overlong three-byte form") << QByteArray("\"\xe0\x80\xaf\"") << r + r + r;
        QTest::newRow("overlong four-byte form") << QByteArray("\"\xf0\x80\x80\xaf\"") << r + r + r + r;
        QTest::newRow("encoded surrogate") << QByteArray("\"\xed\xa0\x80x\"") << r + r + r + "x";
        QTest::newRow("past U+10FFFF") << QByteArray("\"\xf4\x90\x80\x80\"") << r + r + r + r;
        QTest::newRow("cut four-byte form before text") << QByteArray("\"\xf0\x9f\x98x\"") << r + "x";
        QTest::newRow("cut form at the end of the text") << QByteArray("\"ok\xe2\x82\"") << "ok" + r;
        QTest::newRow("between valid characters") << QByteArray("\"\xe0\xb8\x81\xff\xc3\xa9\xf0\x9f\x98\x80\"")
                                                  << QString::fromUtf8("\xe0\xb8\x81") + r + QString::fromUtf8("\xc3\xa9\xf0\x9f\x98\x80");
        QTest::newRow("beside escapes") << QByteArray("\"a\\n\xff\\u0041\"") << "a\n" + r + "A";
        QTest::newRow("valid text unchanged") << QByteArray("\"\xe0\xb8\x81\xc3\xa9\xf0\x9f\x98\x80\xef\xbf\xbd\"")
                                              << QString::fromUtf8("\xe0\xb8\x81\xc3\xa9\xf0\x9f\x98\x80\xef\xbf\xbd");
    }
    void illFormedUtf8IsReplaced() {
        QFETCH(QByteArray, text);
        QFETCH(QString, want);
        // In a record among others, as a member and as a member's name.
        const QByteArray doc = "{\"items\":[{\"id\":1,\"name\":" + text + ",\"size\":7}],\"k\":{" + text + ":true}}";
        // Both readers must give the same repaired record.
        for (const QVariant &got : {json::decodeStrict(doc), json::decodeReference(doc)}) {
            QVERIFY(got.isValid());
            const QVariantMap m = got.toMap();
            const QVariantMap item = m.value("items").toList().value(0).toMap();
            QCOMPARE(item.value("name").toString(), want);
            QCOMPARE(item.value("id").toLongLong(), 1);
            QCOMPARE(item.value("size").toLongLong(), 7);
            QCOMPARE(m.value("k").toMap().keys(), QStringList{want});
        }
        // A bare top-level string is repaired the same way.
        QCOMPARE(json::decodeStrict(text).toString(), want);
    }

    // Repairing the text neither makes broken JSON whole nor lifts the value limit.
    void repairKeepsTheRules_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("tooMany");
        QTest::newRow("cut form ends an unclosed text") << QByteArray("[\"abc\xe2\x82") << false;
        QTest::newRow("cut form after the value") << QByteArray("{\"a\":1}\xf0\x9f") << false;
        // The outer list, the bad string and kMaxValues + 1 empty lists make kMaxValues + 3
        // values, so the refusal comes from the count despite the repair.
        QTest::newRow("past the value limit") << "[\"\xff\"," + QByteArray("[],").repeated(json::kMaxValues) + "[]]" << true;
    }
    void repairKeepsTheRules() {
        QFETCH(QByteArray, text);
        QFETCH(bool, tooMany);
        // Starts opposite to the expected answer, so the comparison shows that decodeStrict wrote
        // the flag.
        bool refused = !tooMany;
        QVERIFY(!json::decodeStrict(text, &refused).isValid());
        QCOMPARE(refused, tooMany);
        // Only the broken-text rows are also checked against the reference reader.
        if (!tooMany) QVERIFY(!json::decodeReference(text).isValid());
    }

    // Generated documents, valid and broken: the two readers never differ.
    void generatedDocuments() {
        // Fixed seed: the same 3000 documents on every run, so a failure reproduces.
        Gen gen(20261216);
        int valid = 0;
        for (int i = 0; i < 3000; ++i) {
            QByteArray text = gen.doc();
            // Every third document is cut to two thirds of its length, which mostly leaves it
            // unterminated.
            if (i % 3 == 1) text.truncate(text.size() * 2 / 3);  // cut short
            const QVariant got = json::decodeStrict(text), want = json::decodeReference(text);
            valid += want.isValid();
            const QString d = difference(got, want);
            QVERIFY2(d.isEmpty(), qPrintable(QString::fromUtf8(text) + "\n" + d));
        }
        // Guards the test itself: if nearly all generated texts were refused, agreement would
        // prove little.
        QVERIFY(valid > 500);  // the generator is not all refusals
    }

    // A document of more values than any reply holds is refused whole, by either reader: the
    // one-pass one counts as it goes; for what only Qt's reader takes (here: nesting deeper
    // than the one-pass reader goes), the values are counted before it runs. Commas and
    // brackets inside strings are no values.
    void tooManyValuesAreRefused_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("tooMany");
        const qsizetype n = json::kMaxValues;
        // [[],[],...]: the list and its empty lists.
        auto lists = [](qsizetype count) { return "[" + QByteArray("[],").repeated(count - 2) + "[]]"; };
        const QByteArray deep = QByteArray(300, '[');
        const QByteArray deepEnd = QByteArray(300, ']');
        // 300 open lists plus count - 300 zeros, count values in all; for count 302, 300 lists and
        // two zeros.
        auto deepNumbers = [&](qsizetype count) { return deep + QByteArray("0,").repeated(count - 301) + "0" + deepEnd; };
        QTest::newRow("at the limit") << lists(n) << false;
        QTest::newRow("one past the limit") << lists(n + 1) << true;
        // n / 2 objects each count twice, the object and its 0, and the outer list and the
        // trailing 0 add two: at least n + 1 values.
        QTest::newRow("objects past the limit") << "[" + QByteArray("{\"a\":0},").repeated(n / 2) + "0]" << true;
        QTest::newRow("deep, at the limit") << deepNumbers(n) << false;
        QTest::newRow("deep, one past the limit") << deepNumbers(n + 1) << true;
        // The quoted run holds n copies of a comma, bracket, brace and escaped quote, yet the
        // whole is 300 lists and one string, far under the limit.
        QTest::newRow("deep, commas in text") << deep + "\"" + QByteArray(",[{\\\"").repeated(n) + "\"" + deepEnd << false;
    }
    void tooManyValuesAreRefused() {
        QFETCH(QByteArray, text);
        QFETCH(bool, tooMany);
        // Starts true, so for the rows that expect false the comparison shows the flag was
        // cleared.
        bool refused = true;
        const QVariant v = json::decodeStrict(text, &refused);
        QCOMPARE(refused, tooMany);
        QCOMPARE(v.isValid(), !tooMany);
    }

    // Maps come out sorted and strings share nothing visible: changing one record leaves the
    // others as they were.
    void recordsAreIndependent() {
        const QVariantList items = json::decodeStrict("[{\"text\":\"a\",\"idx\":1},{\"text\":\"b\",\"idx\":2}]").toList();
        QCOMPARE(items.size(), 2);
        QVariantMap first = items[0].toMap();
        // Keys come out sorted, idx before text, whatever their order in the input.
        QCOMPARE(first.keys(), (QStringList{"idx", "text"}));
        // The change lands in this copy only; the list still holds the decoded records, as the
        // next lines check.
        first.insert("text", "changed");
        QCOMPARE(items[0].toMap().value("text").toString(), QString("a"));
        QCOMPARE(items[1].toMap().value("text").toString(), QString("b"));
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
