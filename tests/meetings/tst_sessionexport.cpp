// The session page's exports: the text form of a session, the PDF's safe file name and its
// private folder per session.
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/core/toast.h"
#include "app/meetings/sessiondetailstate.h"
#include "app/meetings/sessionexport.h"
#include "meetings/sessionfixture.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;
using namespace sessiontest;

class TstSessionExport : public QObject, public Fixture {
    Q_OBJECT

private slots:
    void initTestCase() { Fixture::initTestCase(); }
    void init() { Fixture::init(); }
    void cleanup() { Fixture::cleanup(); }

    void pdfFileNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // The slash and colon each become a space, so "a/b:c" comes out as "a b c" with the
        // letters kept in place.
        QTest::newRow("separators") << "a/b:c" << "a b c";
        // Every character here becomes a space, and trimming then leaves nothing, so the fallback
        // name "summary" is used.
        QTest::newRow("only bad characters") << " /\\:*?\"<>| " << "summary";
        // Each control character becomes a space: \n gives one, \r\t gives two, and the trailing
        // \x01 gives a space that trimming removes, which leaves "x y  z".
        QTest::newRow("control characters") << QString("x\ny\r\tz\x01") << "x y  z";
        // Trailing dots are stripped from the name.
        QTest::newRow("trailing dots") << "Notes..." << "Notes";
        // With every dot stripped the name is empty, so it falls back to "summary" like an all-bad
        // title.
        QTest::newRow("dots only") << ".." << "summary";
        // A reserved device name on Windows gets a leading underscore rather than being passed
        // through.
        QTest::newRow("device name") << "CON" << "_CON";
        // The device-name rule also applies when an extension follows the reserved name.
        QTest::newRow("device name with extension") << "lpt1.txt" << "_lpt1.txt";
        // A 300-character title is cut to its first 50 characters, so the limit is counted in
        // characters here and not in UTF-8 bytes.
        QTest::newRow("long") << QString(300, QChar(0x0E01)) << QString(50, QChar(0x0E01));
        QTest::newRow("thai kept") << "ประชุม 1" << "ประชุม 1";
    }
    void pdfFileNames() {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(sessionexport::safeFileName(title), name);
    }

    // Each session keeps its own export path, even when two share a title; the id never
    // becomes a path of its own.
    void pdfExportPathPerSession() {
        QTemporaryDir cache;
        // Points the cache location at a throwaway folder, so exportDir() resolves under it and
        // nothing is written to the real cache.
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        const QString a = sessionexport::exportPath("s1", "Weekly sync");
        const QString b = sessionexport::exportPath("s2", "Weekly sync");
        // An id made of parent-directory steps must still end up one folder below the base, like
        // any other id.
        const QString hostile = sessionexport::exportPath("../../x", "Weekly sync");
        // Asking twice for the same session and title has to give the same path.
        const QString again = sessionexport::exportPath("s1", "Weekly sync");
        const QString base = sessionexport::exportDir();
        // Unset before any check runs, because a failing QVERIFY returns at once and would
        // otherwise leave the variable set for later tests.
        qunsetenv("XDG_CACHE_HOME");
        QVERIFY(base.startsWith(cache.path()));
        QCOMPARE(again, a);
        QVERIFY(a != b);
        for (const QString &p : {a, b, hostile}) {
            QCOMPARE(QFileInfo(p).fileName(), "Weekly sync.pdf");
            // The parent of each file's folder is the base itself: each session gets exactly one
            // subfolder, and the id cannot climb out of it.
            QCOMPARE(QFileInfo(QFileInfo(p).path()).path(), base);
        }
    }

    // The text form, part by part: headings in the interface language, entries that are not
    // text in their JSON form, empty parts left out, the transcript only when asked for.
    void textForm_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("summary");  // JSON; empty: none
        QTest::addColumn<QVariantList>("todos");
        QTest::addColumn<bool>("withTranscript");
        QTest::addColumn<QString>("text");  // {tldr}, {points}... stand for the translated headings
        // A durationSec of 65 prints as 01:05, and with no summary and no transcript the text
        // stops after that line.
        QTest::newRow("no summary, no transcript") << R"({"title":"Sync","durationSec":65})" << "" << QVariantList{} << false
                                                   << "# Sync\n01:05\n";
        // A duration given as the string "65" is not read as a number and prints as 00:00, and the
        // speaker goes in italics before the length.
        QTest::newRow("speaker, odd duration") << R"({"title":"Sync","speaker":"Ann","durationSec":"65"})" << ""
                                               << QVariantList{} << false << "# Sync\n*Ann* · 00:00\n";
        QTest::newRow("transcript") << R"({"title":"Sync"})" << "" << QVariantList{} << true
                                    << "# Sync\n00:00\n\n## {transcript}\n[00:00] Hello\n[01:05] Plan";
        QTest::newRow("summary parts") << R"({"title":"Sync"})"
                                       << R"({"tldr":"Short.","points":["P1",{"x":1}],"sections":[{"title":"Intro","bullets":["b1",[2]]}],)"
                                          R"("article":"Long.","quotes":["Plain",{"text":"Said","t":"01:02"}]})"
                                       << QVariantList{QVariantMap{{"text", "Do it"}, {"done", true}}, QVariantMap{{"text", "Later"}}}
                                       << false
                                       << "# Sync\n00:00\n\n## {tldr}\nShort.\n\n## {points}\n- P1\n- {\"x\":1}\n\n"
                                          "### Intro\n- b1\n- [2]\n\n## {article}\nLong.\n\n## {todos}\n- [x] Do it\n- [ ] Later\n\n"
                                          "## {quotes}\n> Plain — \n> Said — 01:02\n";
        // An empty summary object still writes the tldr heading with nothing under it, while every
        // other part is left out.
        QTest::newRow("empty summary") << R"({"title":"Sync"})" << "{}" << QVariantList{} << false
                                       << "# Sync\n00:00\n\n## {tldr}\n\n";
    }
    void textForm() {
        QFETCH(QString, session);
        QFETCH(QString, summary);
        QFETCH(QVariantList, todos);
        QFETCH(bool, withTranscript);
        QFETCH(QString, text);
        // The second field is the start in seconds: 65 prints as [01:05] in the transcript lines.
        const QList<TranscriptModel::Row> rows{{0, 0, "Hello"}, {1, 65, "Plan"}};
        // An empty column gives an invalid QVariant, meaning no summary at all, which is different
        // from the "{}" row.
        const QVariant sum = summary.isEmpty() ? QVariant() : json::decodeStrict(summary.toUtf8());
        const QString got = sessionexport::markdown(json::decodeStrict(session.toUtf8()).toMap(), sum, todos, rows, withTranscript);
        for (const char *key : {"tldr", "key_points", "article", "todos", "quotes", "tab_transcript"}) {
            // Maps each translation key to the placeholder the data rows use: key_points becomes
            // {points} and tab_transcript becomes {transcript}.
            const QString k = key == std::string("key_points") ? "points" : key == std::string("tab_transcript") ? "transcript" : key;
            text.replace("{" + k + "}", I18n::instance().t(key));
        }
        QCOMPARE(got, text);
    }
};

QTEST_MAIN(TstSessionExport)
#include "tst_sessionexport.moc"
