// Every translation key the code looks up exists in all five tables, and every table gives a
// key the same placeholders. Keys are found by reading the sources: direct lookups
// (tx("k"), I18n::instance().t("k"), I18n.t("k") in QML) and prefixes joined with a value
// (tx("st_" + status)); the parameters a lookup passes must be placeholders of its text.
#include <QtTest>

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "app/core/i18n.h"
#include "support/testenv.h"

namespace {
const QStringList kLangs{"th", "en", "zh", "ja", "de"};
const QStringList kStatuses{"NEW", "RECORDING", "QUEUED", "TRANSCRIBING", "SUMMARIZING", "DONE", "FAILED"};

// Prefixes whose values this code knows in full; other prefixes need at least one key.
const QHash<QString, QStringList> kExpansions{
    {"st_", kStatuses},
    {"wait_", kStatuses},
    {"ui_", kLangs},
};
// Keys made from backend values that the code cannot list (error codes); fallbacks cover them.
const QStringList kOpenPrefixes{"err_"};

struct Use {
    QString key;
    bool prefix = false;
    QStringList params;
    QString where;
};

QStringList placeholders(const QString &text) {
    static const QRegularExpression re("\\{([A-Za-z0-9_]+)\\}");
    QStringList names;
    for (auto it = re.globalMatch(text); it.hasNext();) names << it.next().captured(1);
    names.removeDuplicates();
    names.sort();
    return names;
}

// The parameter names of the braces right after a lookup's key: {a: x} in QML,
// {{QStringLiteral("a"), x}} or {{"a", x}} in C++.
QStringList paramNames(const QString &src, qsizetype from, bool qml) {
    qsizetype i = from;
    while (i < src.size() && src[i].isSpace()) ++i;
    if (i >= src.size() || src[i] != ',') return {};
    ++i;
    while (i < src.size() && src[i].isSpace()) ++i;
    if (i >= src.size() || src[i] != '{') return {};
    int depth = 0;
    qsizetype end = i;
    for (; end < src.size(); ++end) {
        if (src[end] == '{') ++depth;
        if (src[end] == '}' && --depth == 0) break;
    }
    const QString body = src.mid(i + 1, end - i - 1);
    QStringList names;
    if (qml) {
        static const QRegularExpression re("(?:^|,)\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*:");
        for (auto it = re.globalMatch(body); it.hasNext();) names << it.next().captured(1);
    } else {
        static const QRegularExpression re("\\{\\s*(?:QStringLiteral\\(|QLatin1String\\()?\"([A-Za-z0-9_]+)\"");
        for (auto it = re.globalMatch(body); it.hasNext();) names << it.next().captured(1);
    }
    return names;
}

QList<Use> scanSources() {
    static const QRegularExpression cpp(
        "(?:\\btx|I18n::instance\\(\\)\\.t)\\(\\s*(?:QStringLiteral\\(|QLatin1String\\(|u)?\"([A-Za-z0-9_]*)\"\\)?\\s*(\\+)?");
    static const QRegularExpression qml("\\bI18n\\.t\\(\\s*[\"']([A-Za-z0-9_]*)[\"']\\s*(\\+)?");
    QList<Use> uses;
    QDirIterator it(QStringLiteral(TOVIMBRA_SOURCE_DIR "/app"), {"*.cpp", "*.h", "*.qml"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString src = QString::fromUtf8(f.readAll());
        const bool isQml = path.endsWith(".qml");
        for (auto m = (isQml ? qml : cpp).globalMatch(src); m.hasNext();) {
            const auto match = m.next();
            Use u;
            u.key = match.captured(1);
            u.prefix = !match.captured(2).isEmpty();
            u.where = QDir(TOVIMBRA_SOURCE_DIR).relativeFilePath(path) + ":" +
                      QString::number(src.left(match.capturedStart()).count('\n') + 1);
            if (!u.prefix) u.params = paramNames(src, match.capturedEnd(), isQml);
            if (!u.key.isEmpty()) uses << u;
        }
    }
    return uses;
}
}  // namespace

class TstI18nKeys : public QObject {
    Q_OBJECT
    QHash<QString, QJsonObject> tables;

private slots:
    void initTestCase() {
        for (const QString &lang : kLangs) {
            QFile f(testenv::distDir() + "/data/ui_assets/i18n/" + lang + ".json");
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable("no table " + lang));
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
            QVERIFY2(doc.isObject(), qPrintable("unreadable table " + lang));
            tables.insert(lang, doc.object());
        }
    }

    void everyUsedKeyInEveryTable() {
        const QList<Use> uses = scanSources();
        QVERIFY2(uses.size() > 20, "the scan found almost no lookups: the patterns no longer match the code");
        QStringList missing;
        for (const Use &u : uses) {
            QStringList keys;
            if (!u.prefix) {
                keys << u.key;
            } else if (kExpansions.contains(u.key)) {
                for (const QString &v : kExpansions.value(u.key)) keys << u.key + v;
            } else if (kOpenPrefixes.contains(u.key)) {
                continue;
            } else {
                for (const QString &lang : kLangs) {
                    const QStringList all = tables[lang].keys();
                    if (std::none_of(all.begin(), all.end(), [&](const QString &k) { return k.startsWith(u.key); }))
                        missing << QString("%1: no key starting with %2 in %3").arg(u.where, u.key, lang);
                }
                continue;
            }
            for (const QString &key : keys)
                for (const QString &lang : kLangs)
                    if (!tables[lang].contains(key)) missing << QString("%1: %2 missing in %3").arg(u.where, key, lang);
        }
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    void parametersArePlaceholders() {
        QStringList wrong;
        for (const Use &u : scanSources()) {
            if (u.prefix || !tables["en"].contains(u.key)) continue;
            const QStringList have = placeholders(tables["en"].value(u.key).toString());
            for (const QString &p : u.params)
                if (!have.contains(p)) wrong << QString("%1: %2 has no {%3}").arg(u.where, u.key, p);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    // Texts of the shipped tables as a reader sees them: a count of one in the singular where
    // the language has one, and the right word for a study.
    void shippedWords_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("en people") << "en" << "share_added" << 1 << "1 person added";
        QTest::newRow("en tasks") << "en" << "tasks_created" << 1 << "1 task created";
        QTest::newRow("en tasks, many") << "en" << "tasks_created" << 31 << "31 tasks created";
        QTest::newRow("de people") << "de" << "share_added" << 1 << "1 Person hinzugefügt";
        QTest::newRow("de tasks") << "de" << "tasks_created" << 1 << "1 Aufgabe angelegt";
        QTest::newRow("de tasks, none") << "de" << "tasks_created" << 0 << "0 Aufgaben angelegt";
        QTest::newRow("de study") << "de" << "kind_STUDY" << 0 << "Studie";
        QTest::newRow("en sessions, none") << "en" << "sessions_n" << 0 << "No sessions";
        QTest::newRow("ja sessions, none") << "ja" << "sessions_n" << 0 << "セッションなし";
    }
    void shippedWords() {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(int, n);
        QFETCH(QString, text);
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp();
        testenv::run(I18n::instance().setLang(lang));
        QCOMPARE(tx(key, {{"n", n}}), text);
    }

    // Every error code the stand-in backend answers with has a text of its own in every table,
    // so no backend failure reaches the user as the generic "something went wrong". The codes
    // are read from the stand-in's sources (Backend::err(status, "code")).
    void everyBackendErrorHasItsText() {
        static const QRegularExpression re("Backend::err\\(\\s*\\d+\\s*,\\s*\"([a-z_]+)\"");
        QSet<QString> codes;
        QDirIterator it(QStringLiteral(TOVIMBRA_SOURCE_DIR "/tools/devserver"), {"*.cpp"}, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString src = QString::fromUtf8(f.readAll());
            for (auto m = re.globalMatch(src); m.hasNext();) codes.insert(m.next().captured(1));
        }
        QVERIFY2(codes.size() > 10, "the scan found almost no error codes: the pattern no longer matches the stand-in");
        // Codes the client produces itself or that the screens answer in their own way.
        codes.unite({"request_failed", "network", "tts_failed", "voice_not_heard", "invalid_social_token"});
        QStringList missing;
        for (const QString &code : codes)
            for (const QString &lang : kLangs)
                if (!tables[lang].contains("err_" + code)) missing << QString("err_%1 missing in %2").arg(code, lang);
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }

    void tablesAgree() {
        QStringList wrong;
        const QJsonObject &en = tables["en"];
        for (const QString &lang : kLangs) {
            const QJsonObject &t = tables[lang];
            for (auto it = en.begin(); it != en.end(); ++it) {
                // A singular form ("k_one", used for n = 1) only where the language has one;
                // elsewhere the plain key serves.
                const bool singular = it.key().endsWith("_one");
                if (singular && !en.contains(it.key().chopped(4)))
                    wrong << QString("en has %1 without %2").arg(it.key(), it.key().chopped(4));
                if (singular && !t.contains(it.key())) continue;
                if (!t.contains(it.key())) {
                    wrong << QString("%1 lacks %2").arg(lang, it.key());
                    continue;
                }
                if (placeholders(t.value(it.key()).toString()) != placeholders(it.value().toString()))
                    wrong << QString("%1: %2 has other placeholders than en").arg(lang, it.key());
                if (t.value(it.key()).toString().trimmed().isEmpty()) wrong << QString("%1: %2 is empty").arg(lang, it.key());
            }
            for (auto it = t.begin(); it != t.end(); ++it)
                if (!en.contains(it.key())) wrong << QString("%1 has %2, en has not").arg(lang, it.key());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TstI18nKeys)
#include "tst_i18nkeys.moc"
