// The bound on backend text a row or label lays out: short text as it is; long text cut at a
// character boundary with an ellipsis, never past the bound, however long the whole.
#include <QtTest>

#include "app/core/i18n.h"
#include "app/core/textcap.h"

class TstTextCap : public QObject {
    Q_OBJECT
private slots:
    void cuts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("shown");
        const QString e = QStringLiteral("\u2026");
        QTest::newRow("short") << "Weekly sync" << 20 << "Weekly sync";
        QTest::newRow("exactly the bound") << "abcdefghij" << 10 << "abcdefghij";
        QTest::newRow("one past") << "abcdefghijk" << 10 << "abcdefghi" + e;
        QTest::newRow("no blank before the ellipsis") << "abcd  efghijk" << 7 << "abcd" + e;
        // An emoji is two UTF-16 units: never half of it.
        QTest::newRow("surrogate pair") << "abcdefgh\U0001F600xyz" << 10 << "abcdefgh" + e;
        // Thai: a consonant keeps its vowel and tone marks (กี่ is three units).
        QTest::newRow("thai marks") << QString("abcdef") + QString::fromUtf8("\u0e01\u0e35\u0e48") + "zz" << 8
                                    << "abcdef" + e;
        QTest::newRow("empty") << "" << 10 << "";
    }
    void cuts() {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, shown);
        QCOMPARE(capText(text, max), shown);
    }

    // What QML hands over: any value, undefined and null as no text; the bounds hold for a
    // text of 50 million characters.
    void qmlValues() {
        QCOMPARE(TextCap::line(QVariant()), QString());
        QCOMPARE(TextCap::line(QVariant::fromValue(nullptr)), QString());
        QCOMPARE(TextCap::line(42), QString("42"));
        const QString huge = "Title " + QString(50000000, QLatin1Char('x'));
        const QString line = TextCap::line(huge), tip = TextCap::tip(huge);
        QCOMPARE(line.size(), TextCap::kLine);
        QCOMPARE(tip.size(), TextCap::kTip);
        QVERIFY(line.startsWith("Title xxx") && line.endsWith(QStringLiteral("\u2026")));
        QVERIFY(tip.startsWith(line.chopped(1)));
    }

    // Combining marks beyond a few on one letter are dropped where text is laid out: ten
    // thousand of them painted over the window up to its top. Real text keeps all its marks.
    void capsMarkRuns_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString acute(QChar(0x0301));
        const QString capped = "e" + acute.repeated(kMaxMarks);
        QTest::newRow("ten thousand on one letter") << "e" + acute.repeated(10000) << capped;
        QTest::newRow("each letter its own run") << "e" + acute.repeated(20) + "x" + acute.repeated(20) + "!"
                                                 << capped + "x" + acute.repeated(kMaxMarks) + "!";
        QTest::newRow("just at the cap") << capped + "z" << capped + "z";
        // U+1D167, a combining mark outside the basic plane: whole pairs are kept or dropped.
        const QString astral = QString::fromUcs4(U"\U0001D167");
        QTest::newRow("marks as surrogate pairs") << "a" + astral.repeated(30) + "b" << "a" + astral.repeated(kMaxMarks) + "b";
        QTest::newRow("thai") << QString::fromUtf8("\u0e01\u0e35\u0e48\u0e19\u0e49\u0e33") << QString::fromUtf8("\u0e01\u0e35\u0e48\u0e19\u0e49\u0e33");
        QTest::newRow("vietnamese, decomposed") << QString::fromUtf8("Vie\u0323\u0302t") << QString::fromUtf8("Vie\u0323\u0302t");
        QTest::newRow("no marks") << "Weekly sync" << "Weekly sync";
    }
    void capsMarkRuns() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(capMarks(text), shown);
        if (text.size() <= TextCap::kLine) QCOMPARE(TextCap::line(text), shown);
        // Put into a sentence, a name is capped too (the greeting).
        QCOMPARE(I18n::instance().t("Hello {n}", {{"n", text}}), "Hello " + shown);
    }
    // A row reads only the start of a text: a stack of marks is capped before the text is cut,
    // so the letter under it stays; a stack too long to read through ends the text there.
    void capsMarksBeforeCutting_data() {
        QTest::addColumn<int>("marks");
        QTest::addColumn<QString>("shown");
        const QString acute(QChar(0x0301));
        QTest::newRow("read through") << 10000 << "Probe" + acute.repeated(kMaxMarks) + " tail";
        QTest::newRow("too long to read through") << 50000000 << "Probe" + acute.repeated(kMaxMarks) + QStringLiteral("\u2026");
    }
    void capsMarksBeforeCutting() {
        QFETCH(int, marks);
        QFETCH(QString, shown);
        QCOMPARE(capText("Probe" + QString(QChar(0x0301)).repeated(marks) + " tail", TextCap::kLine), shown);
    }

    // File names lose their bidirectional controls, so "photo<RLO>gpj.exe" reads as the
    // program it is, not as "photoexe.jpg".
    void fileNamesDropBidiControls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override") << QString::fromUtf8("photo\u202egpj.exe") << "photogpj.exe";
        QTest::newRow("embeddings and their end") << QString::fromUtf8("a\u202ab\u202bc\u202cd\u202de.pdf") << "abcde.pdf";
        QTest::newRow("isolates") << QString::fromUtf8("report\u2066x\u2067y\u2068z\u2069.pdf") << "reportxyz.pdf";
        QTest::newRow("marks") << QString::fromUtf8("a\u200eb\u200fc\u061cd.txt") << "abcd.txt";
        QTest::newRow("plain") << "Budget 2026.pdf" << "Budget 2026.pdf";
        QTest::newRow("hebrew letters stay") << QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd.pdf") << QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd.pdf");
    }
    void fileNamesDropBidiControls() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(shownFileName(name), shown);
        QCOMPARE(TextCap::fileName(name), shown);
    }

    // Other names are isolated where they could reorder what stands beside them; their own
    // isolates are balanced so that none ends ours early or leaves it open.
    void namesAreIsolated_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        const QString fsi(QChar(0x2068)), pdi(QChar(0x2069)), rlo(QChar(0x202e)), rli(QChar(0x2067));
        const QString hebrew = QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd");
        QTest::newRow("latin") << "Ann Lee" << "Ann Lee";
        QTest::newRow("thai") << QString::fromUtf8("\u0e2a\u0e21\u0e0a\u0e32\u0e22") << QString::fromUtf8("\u0e2a\u0e21\u0e0a\u0e32\u0e22");
        QTest::newRow("japanese") << QString::fromUtf8("\u4f1a\u8b70") << QString::fromUtf8("\u4f1a\u8b70");
        QTest::newRow("hebrew") << hebrew << fsi + hebrew + pdi;
        QTest::newRow("arabic digits") << QString::fromUtf8("Room \u0661\u0662") << fsi + QString::fromUtf8("Room \u0661\u0662") + pdi;
        QTest::newRow("override") << "a" + rlo + "b" << fsi + "a" + rlo + "b" + pdi;
        QTest::newRow("a closing mark of its own") << "x" + pdi + rlo + "y" << fsi + "x" + rlo + "y" + pdi;
        QTest::newRow("an isolate left open") << rli + "abc" << fsi + rli + "abc" + pdi + pdi;
        QTest::newRow("empty") << "" << "";
    }
    void namesAreIsolated() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(isolatedName(name), shown);
        // Every name put into a sentence, and names joined on one line.
        QCOMPARE(I18n::instance().t("Shared by {n} \u00b7 file", {{"n", name}}), "Shared by " + shown + " \u00b7 file");
        if (!name.isEmpty()) QCOMPARE(TextCap::joinNames({name, QVariant(), "ann@example.com", ""}), shown + " \u00b7 ann@example.com");
    }
};

QTEST_GUILESS_MAIN(TstTextCap)
#include "tst_textcap.moc"
