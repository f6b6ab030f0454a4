// The bound on backend text a row or label lays out: short text as it is; long text cut at a
// character boundary with an ellipsis, never past the bound, however long the whole.
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TstTextCap)
#include "tst_textcap.moc"
