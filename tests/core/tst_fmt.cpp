#include <QtTest>

#include "app/core/api.h"

class TstFmt : public QObject {
    Q_OBJECT
private slots:
    void fmtTs_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("5m7s") << 307.0 << "05:07";
        QTest::newRow("rounds up") << 59.6 << "01:00";
        QTest::newRow("half away from zero") << 2.5 << "00:03";
        QTest::newRow("negative") << -5.0 << "00:00";
        QTest::newRow("one hour") << 3600.0 << "1:00:00";
        QTest::newRow("1:02:03") << 3723.0 << "1:02:03";
        QTest::newRow("hours unpadded") << 36000.0 << "10:00:00";
        QTest::newRow("clamped") << 1e12 << "596523:14:08";
        QTest::newRow("nan") << std::nan("") << "00:00";
    }
    void fmtTs() {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(::fmtTs(seconds), text);
    }

    void parseTs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("h:m:s") << "1:02:03" << qint64(3723);
        QTest::newRow("m:s") << "12:34" << qint64(754);
        QTest::newRow("plain") << "90" << qint64(90);
        QTest::newRow("empty piece dropped") << "1::2" << qint64(62);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("no digits") << "abc" << qint64(0);
        QTest::newRow("noise removed") << " 1m:05s" << qint64(65);
        QTest::newRow("too large") << "99999999999999999999" << qint64(0);
        QTest::newRow("round trip") << ::fmtTs(3723) << qint64(3723);
    }
    void parseTs() {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QCOMPARE(::parseTs(text), seconds);
    }
};

QTEST_GUILESS_MAIN(TstFmt)
#include "tst_fmt.moc"
