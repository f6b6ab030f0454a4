/*
 * Table-driven checks of three helpers: fmtTs renders seconds as mm:ss, or from one hour on as
 * h:mm:ss with an unpadded hour; parseTs reads colon-separated text back to whole seconds;
 * LocalDays gives the calendar day an instant falls on in the zone that TZ names. Each _data slot
 * fills a table that the slot of the same name reads row by row through QFETCH.
 */
#include <QtTest>

#include <ctime>

#include "app/core/api.h"
#include "app/core/fmt.h"

class TstFmt : public QObject {
    Q_OBJECT
private slots:
    void fmtTs_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("5m7s") << 307.0 << "05:07";
        // Rounding happens before splitting: 59.6 becomes 60 seconds, which carries into the
        // minutes, so the text is 01:00 and never 00:60.
        QTest::newRow("rounds up") << 59.6 << "01:00";
        QTest::newRow("half away from zero") << 2.5 << "00:03";
        QTest::newRow("negative") << -5.0 << "00:00";
        QTest::newRow("one hour") << 3600.0 << "1:00:00";
        QTest::newRow("1:02:03") << 3723.0 << "1:02:03";
        QTest::newRow("just under an hour") << 3599.4 << "59:59";
        // 3599.5 rounds to 3600, so the hour form is chosen from the rounded value, not from the
        // input.
        QTest::newRow("rounds into the hour") << 3599.5 << "1:00:00";
        QTest::newRow("hours unpadded") << 36000.0 << "10:00:00";
        // The expected text is 596523 h 14 min 8 s, that is 2147483648 (2^31) seconds, far below
        // 1e12: the input is capped before it is formatted.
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

    // Each row in another zone than the one before: a pass that kept the previous row's zone
    // shows the wrong day.
    void localDays_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QDate>("day");
        QTest::newRow("Bangkok evening is the next day") << QByteArray("Asia/Bangkok") << "2025-03-14T18:00:00Z" << QDate(2025, 3, 15);
        QTest::newRow("New York the same instant") << QByteArray("America/New_York") << "2025-03-14T18:00:00Z" << QDate(2025, 3, 14);
        QTest::newRow("Bangkok last second of the day") << QByteArray("Asia/Bangkok") << "2025-03-14T16:59:59Z" << QDate(2025, 3, 14);
        QTest::newRow("Berlin summer midnight") << QByteArray("Europe/Berlin") << "2025-06-30T22:00:00Z" << QDate(2025, 7, 1);
        QTest::newRow("New York daylight evening") << QByteArray("America/New_York") << "2025-11-02T03:59:59Z" << QDate(2025, 11, 1);
        QTest::newRow("Berlin before the spring change") << QByteArray("Europe/Berlin") << "2025-03-29T22:59:59Z" << QDate(2025, 3, 29);
        // At UTC+5:45, 18:15 UTC lands exactly on local midnight, the first second of the next
        // day.
        QTest::newRow("Kathmandu quarter-hour offset") << QByteArray("Asia/Kathmandu") << "2025-01-01T18:15:00Z" << QDate(2025, 1, 2);
        QTest::newRow("UTC epoch") << QByteArray("UTC") << "1970-01-01T00:00:00Z" << QDate(1970, 1, 1);
        // Half a second before the epoch must fall on the earlier day, so the conversion may not
        // truncate toward zero.
        QTest::newRow("half a second before the epoch") << QByteArray("UTC") << "1969-12-31T23:59:59.500Z" << QDate(1969, 12, 31);
        QTest::newRow("before 1970") << QByteArray("America/New_York") << "1969-07-21T02:56:00Z" << QDate(1969, 7, 20);
        QTest::newRow("after 2038") << QByteArray("Asia/Bangkok") << "2040-01-01T20:00:00Z" << QDate(2040, 1, 2);
        QTest::newRow("offset in the text") << QByteArray("Europe/Berlin") << "2025-12-31T23:30:00-01:00" << QDate(2026, 1, 1);
    }
    void localDays() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, utc);
        QFETCH(QDate, day);
        // Both whether TZ was set and its value are kept, so a TZ that was unset is unset again
        // afterwards instead of being left empty.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        const QDateTime instant = parseIsoDateTime(utc);
        QVERIFY(instant.isValid());
        const QDate shown = LocalDays().of(instant);  // before anything else reads the zone
        if (hadZone) qputenv("TZ", before);
        else qunsetenv("TZ");
        // tzset makes the C library read TZ again; without it the row's zone could stay in effect
        // for later rows and tests.
        tzset();
        // Compared only after TZ is restored, since a failing QCOMPARE returns from the slot and
        // would skip the restore.
        QCOMPARE(shown, day);
    }
};

QTEST_GUILESS_MAIN(TstFmt)
#include "tst_fmt.moc"
