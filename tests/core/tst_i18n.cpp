// Translations and the interface language.
#include <QQmlEngine>
#include <QtTest>
#include <sys/stat.h>

#include "app/core/i18n.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/testenv.h"

using testenv::run;

namespace {
// Writes <dir>/i18n/<code>.json.
void writeTable(const QString &dir, const QString &code, const QByteArray &json) {
    QDir().mkpath(dir + "/i18n");
    QFile f(dir + "/i18n/" + code + ".json");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
}

// With TST_I18N_PROBE set, the program only starts the translations and prints the language
// it chose: the platform's locale is read once per process, so each locale needs its own.
int probe(int argc, char **argv) {
    // The child builds its own application and reads the shipped tables under the build's data
    // directory, not the test tables, so these rows check real translations.
    QCoreApplication app(argc, argv);
    I18n::instance().setAssetDir(testenv::distDir() + "/data/ui_assets");
    run(I18n::instance().init());
    // One line: the chosen language, the translated close text and the default QLocale name;
    // languageAtStart compares it trimmed.
    std::printf("%s %s %s\n", qPrintable(I18n::instance().lang()), qPrintable(tx("close")),
                qPrintable(QLocale().name()));
    return 0;
}
}  // namespace

// Cases run against the process-wide I18n singleton and tables written into a temporary directory;
// init returns both the app and the language to a known state, so every slot starts with en loaded
// from those tables and no choice stored.
class TstI18n : public QObject {
    Q_OBJECT
    QTemporaryDir assets;
    I18n &i18n = I18n::instance();

    // Switching to en while en is current does nothing, so the detour through th forces en's table
    // to be loaded again from the test directory instead of whatever directory was used before.
    QCoro::Task<> toTestTables() {
        i18n.setAssetDir(assets.path());
        co_await i18n.setLang("th");
        co_await i18n.setLang("en");
    }

private slots:
    void initTestCase() {
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        // The en table repeats {n} to test that every occurrence is filled, holds a number member,
        // and pairs tasks_n and notes_n with _one and _zero forms; th has a single key, so every
        // other lookup falls back to the key, and de is cut-off JSON.
        writeTable(assets.path(), "en",
                   R"({"hello": "Hello {name}, {n} new, {n} left", "plain": "Plain", "count": 5,
                       "nested": "{a} then {b}", "bad json follows": "x",
                       "tasks_n": "{n} tasks made", "tasks_n_one": "{n} task made",
                       "notes_n": "{n} notes", "notes_n_zero": "No notes"})");
        writeTable(assets.path(), "th", R"({"hello": "สวัสดี {name}"})");
        writeTable(assets.path(), "de", R"({"broken": )");  // unreadable
        // ja: no table at all
    }
    void init() {
        testenv::resetApp();
        run(toTestTables());
        QCOMPARE(i18n.lang(), "en");
        // Switching stored the choice; start each case with none stored.
        plat::Platform::i().kv().remove("lang");
    }

    void lookup_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<I18n::Params>("params");
        QTest::addColumn<QString>("text");
        // A key with no table entry comes back as itself, and the parameters are still substituted
        // into it, as the next row shows.
        QTest::newRow("missing key yields the key") << "nope" << I18n::Params{} << "nope";
        QTest::newRow("missing key keeps its braces") << "x_{n}" << I18n::Params{{"n", 3}} << "x_3";
        QTest::newRow("every occurrence") << "hello" << I18n::Params{{"name", "Ann"}, {"n", 3}}
                                          << "Hello Ann, 3 new, 3 left";
        QTest::newRow("placeholder without value stays") << "hello" << I18n::Params{{"n", 2}}
                                                         << "Hello {name}, 2 new, 2 left";
        QTest::newRow("value for an absent placeholder changes nothing") << "plain" << I18n::Params{{"n", 1}}
                                                                         << "Plain";
        // Values are substituted in the order given, each over the whole text: a turns the text
        // into {b} then {b}, and b then fills both.
        QTest::newRow("a value holding a later placeholder is filled")
            << "nested" << I18n::Params{{"a", "{b}"}, {"b", "B"}} << "B then B";
        // b first gives {a} then {a}; a then fills both.
        QTest::newRow("a value holding an earlier placeholder is not")
            << "nested" << I18n::Params{{"b", "{a}"}, {"a", "A"}} << "A then A";
        // a last turns {a} then B into {b} then B, and {b} is not visited again.
        QTest::newRow("later order leaves it")
            << "nested" << I18n::Params{{"b", "B"}, {"a", "{b}"}} << "{b} then B";
        // Only n selects a form: n equal to 1 picks the _one key, 0 picks _zero where the table
        // has one, and a double of the same value counts alike, since QML numbers arrive as
        // doubles.
        QTest::newRow("one takes the singular") << "tasks_n" << I18n::Params{{"n", 1}} << "1 task made";
        QTest::newRow("one from QML, a double") << "tasks_n" << I18n::Params{{"n", 1.0}} << "1 task made";
        QTest::newRow("none is plural") << "tasks_n" << I18n::Params{{"n", 0}} << "0 tasks made";
        QTest::newRow("none takes its own words") << "notes_n" << I18n::Params{{"n", 0}} << "No notes";
        QTest::newRow("none from QML, a double") << "notes_n" << I18n::Params{{"n", 0.0}} << "No notes";
        QTest::newRow("some next to a none form") << "notes_n" << I18n::Params{{"n", 2}} << "2 notes";
        QTest::newRow("many are plural") << "tasks_n" << I18n::Params{{"n", 31}} << "31 tasks made";
        // 1.5 is not one, so the plain key is used.
        QTest::newRow("one and a half is plural") << "tasks_n" << I18n::Params{{"n", 1.5}} << "1.5 tasks made";
        QTest::newRow("only n counts") << "tasks_n" << I18n::Params{{"m", 1}, {"n", 2}} << "2 tasks made";
        QTest::newRow("number member in its text form") << "count" << I18n::Params{} << "5";
        // Parameters that are whole doubles print without a fraction, 2.0 as 2, while 2.5 keeps
        // it.
        QTest::newRow("whole numbers without a fraction") << "hello" << I18n::Params{{"name", 2.0}, {"n", 2.5}}
                                                          << "Hello 2, 2.5 new, 2.5 left";
    }
    void lookup() {
        QFETCH(QString, key);
        QFETCH(I18n::Params, params);
        QFETCH(QString, text);
        QCOMPARE(tx(key, params), text);
    }

    void setLangNoOpsWriteNothing_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("same language") << "en";
        QTest::newRow("not one of the five") << "fr";
        QTest::newRow("empty") << "";
    }
    void setLangNoOpsWriteNothing() {
        QFETCH(QString, code);
        QSignalSpy spy(&i18n, &I18n::langChanged);
        run(i18n.setLang(code));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(i18n.lang(), "en");
        QVERIFY(!plat::Platform::i().kv().contains("lang"));
    }

    // A table that is missing or unreadable fails the switch and leaves everything as it was.
    void failedSwitchChangesNothing_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("missing table") << "ja";
        QTest::newRow("unreadable table") << "de";
    }
    void failedSwitchChangesNothing() {
        QFETCH(QString, code);
        QSignalSpy spy(&i18n, &I18n::langChanged);
        // The failure surfaces as an exception thrown out of run, and the checks after it show the
        // en table still answers.
        QVERIFY_THROWS_EXCEPTION(std::exception, run(i18n.setLang(code)));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(i18n.lang(), "en");
        QCOMPARE(tx("plain"), "Plain");
        QVERIFY(!plat::Platform::i().kv().contains("lang"));
    }

    void switchLoadsStoresAndNotifies() {
        QSignalSpy spy(&i18n, &I18n::langChanged);
        run(i18n.setLang("th"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(i18n.lang(), "th");
        QCOMPARE(tx("hello", {{"name", "Ann"}}), "สวัสดี Ann");
        // th has no plain entry, so the key comes back: a switch replaces the table rather than
        // merging into it.
        QCOMPARE(tx("plain"), "plain");  // the old table is gone
        // The switch also stores its choice, which is what init removes again.
        QCOMPARE(plat::Platform::i().kv().string("lang"), std::optional<QString>("th"));
    }

    // The start-up choice, each in a process of its own.
    void languageAtStart_data() {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // The last word is the toolkit's locale: the interface language's, not the machine's.
        QTest::newRow("Japanese machine") << "ja_JP.UTF-8" << "" << "ja 閉じる ja_JP";
        QTest::newRow("French machine starts in Thai") << "fr_FR.UTF-8" << "" << "th ปิด th_TH";
        QTest::newRow("German machine") << "de_DE.UTF-8" << "" << "de Schließen de_DE";
        QTest::newRow("stored choice wins") << "ja_JP.UTF-8" << "en" << "en Close en_US";
        QTest::newRow("stored unknown counts as none") << "de_DE.UTF-8" << "fr" << "de Schließen de_DE";
    }
    void languageAtStart() {
        QFETCH(QString, lcAll);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        // A fresh directory per row, handed to the child as XDG_CONFIG_HOME, so no row sees
        // another row's stored choice.
        QTemporaryDir config;
        if (!stored.isEmpty()) {
            QDir().mkpath(config.path() + "/Tovimbra");
            QFile f(config.path() + "/Tovimbra/Tovimbra.conf");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\nlang=" + stored.toUtf8() + "\n");
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TST_I18N_PROBE", "1");
        env.insert("LC_ALL", lcAll);
        env.insert("LANG", lcAll);
        // LANGUAGE is removed so an inherited value cannot take part in the choice; only the row's
        // locale does.
        env.remove("LANGUAGE");
        env.insert("XDG_CONFIG_HOME", config.path());
        p.setProcessEnvironment(env);
        // Starts this same binary; with TST_I18N_PROBE set, main goes straight to probe.
        p.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), expected);
    }

    // Only a regular file of at most 4 MiB is a table; anything else is a missing one, and
    // neither blocks nor eats memory.
    void onlyRegularSmallFilesAreTables_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("endless device") << "zero" << false;
        QTest::newRow("directory") << "dir" << false;
        QTest::newRow("one byte over 4 MiB") << "over" << false;
        QTest::newRow("exactly 4 MiB") << "limit" << true;
        QTest::newRow("link to a regular file") << "link" << true;
    }
    void onlyRegularSmallFilesAreTables() {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        // zh has no table from initTestCase, so each row makes its own at this path, as a file of
        // the kind under test.
        const QString path = assets.path() + "/i18n/zh.json";
        // Runs on every exit, failed checks included, and removes a file, link or directory alike,
        // so the next row finds no zh table.
        auto gone = qScopeGuard([&] {
            QFile::remove(path);
            QDir(path).removeRecursively();
        });
        const QByteArray table = R"({"plain": "普通"})";
        // The JSON is padded with trailing spaces, still valid, to an exact size: 4 * 1024 * 1024
        // = 4194304 bytes for limit and one byte more for over.
        const auto padded = [&](qint64 size) { return table + QByteArray(size - table.size(), ' '); };
        // A FIFO with no writer would block a reader, and a link to /dev/zero never ends, so both
        // must be refused before reading.
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "zero") QVERIFY(QFile::link("/dev/zero", path));
        if (kind == "dir") QVERIFY(QDir().mkpath(path));
        if (kind == "over" || kind == "limit") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(padded(kind == "over" ? 4 * 1024 * 1024 + 1 : 4 * 1024 * 1024));
        }
        if (kind == "link") {
            writeTable(assets.path() + "/real", "zh", table);
            QVERIFY(QFile::link(assets.path() + "/real/i18n/zh.json", path));
        }
        QSignalSpy spy(&i18n, &I18n::langChanged);
        if (accepted) {
            run(i18n.setLang("zh"));
            QCOMPARE(i18n.lang(), "zh");
            QCOMPARE(tx("plain"), "普通");
        } else {
            QVERIFY_THROWS_EXCEPTION(std::exception, run(i18n.setLang("zh")));
            QCOMPARE(spy.count(), 0);
            QCOMPARE(i18n.lang(), "en");
            QCOMPARE(tx("plain"), "Plain");
            // At start it is a missing table: the program starts and shows keys.
            plat::Platform::i().kv().setString("lang", "zh");
            run(i18n.init());
            QCOMPARE(i18n.lang(), "zh");
            QCOMPARE(tx("plain"), "plain");
        }
    }

    // The interface language is the toolkit's locale, in C++ and in QML, on every change.
    void toolkitLocaleFollowsTheLanguage() {
        QQmlEngine engine;
        // Ties the engine to the language, so that its uiLanguage and Qt.locale() in QML follow
        // each switch.
        i18n.attachEngine(&engine);
        const auto qml = [&](const char *expr) { return engine.evaluate(expr).toString(); };
        QCOMPARE(engine.uiLanguage(), "en");
        QCOMPARE(QLocale().name(), "en_US");
        run(i18n.setLang("th"));
        QCOMPARE(engine.uiLanguage(), "th");
        QCOMPARE(qml("Qt.uiLanguage"), "th");
        QCOMPARE(QLocale().name(), "th_TH");
        QCOMPARE(qml("Qt.locale().name"), "th_TH");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
        // de is made readable just for this case; the guard writes the broken table back so
        // failedSwitchChangesNothing still sees an unreadable de.
        writeTable(assets.path(), "de", R"({"plain": "Schlicht"})");
        auto restore = qScopeGuard([&] { writeTable(assets.path(), "de", R"({"broken": )"); });
        run(i18n.setLang("de"));
        QCOMPARE(qml("Qt.uiLanguage"), "de");
        QCOMPARE(qml("Qt.locale().name"), "de_DE");
        QCOMPARE(qml("Number(1234.5).toLocaleString(Qt.locale(), 'f', 1)"), "1.234,5");
        // Qt's own texts too (standard buttons, the built-in file chooser); for Thai Qt ships none.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
        // A failed switch leaves the locale with the language.
        QVERIFY_THROWS_EXCEPTION(std::exception, run(i18n.setLang("ja")));
        QCOMPARE(QLocale().name(), "de_DE");
        QCOMPARE(engine.uiLanguage(), "de");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    }

    // Without a readable table the program still starts, in the chosen language, showing keys.
    void startWithoutTable() {
        i18n.setAssetDir(assets.path());
        plat::Platform::i().kv().setString("lang", "ja");
        run(i18n.init());
        QCOMPARE(i18n.lang(), "ja");
        QCOMPARE(tx("plain"), "plain");
        // The stored choice survives the missing table; init does not clear it.
        QCOMPARE(plat::Platform::i().kv().string("lang"), std::optional<QString>("ja"));
    }
};

int main(int argc, char **argv) {
    // Checked before anything else, since probe creates its own application and the tests must not
    // run in the child.
    if (qEnvironmentVariableIsSet("TST_I18N_PROBE")) return probe(argc, argv);
    QCoreApplication app(argc, argv);
    TstI18n t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_i18n.moc"
