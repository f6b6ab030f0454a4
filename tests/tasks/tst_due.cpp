// Due-date rules, event dates in the interface language, and the single-recording kinds.
#include <QtTest>

#include "app/core/i18n.h"
#include "app/meetings/eventfmt.h"
#include "app/tasks/due.h"
#include "support/fakes.h"
#include "support/testenv.h"

using testenv::run;

namespace {
QString localAt(QDate d, int hour) { return QDateTime(d, QTime(hour, 30)).toString(Qt::ISODate); }
}  // namespace

class TstDue : public QObject {
    Q_OBJECT
private slots:
    void init() {
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp();
    }

    void dueStates_data() {
        const QDate today = QDate::currentDate();
        QTest::addColumn<QVariant>("dueAt");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("state");
        QTest::newRow("today early") << QVariant(localAt(today, 0)) << false << "today";
        QTest::newRow("today late") << QVariant(localAt(today, 23)) << false << "today";
        QTest::newRow("yesterday") << QVariant(localAt(today.addDays(-1), 23)) << false << "overdue";
        QTest::newRow("day after tomorrow") << QVariant(localAt(today.addDays(2), 9)) << false << "soon";
        QTest::newRow("three days") << QVariant(localAt(today.addDays(3), 9)) << false << "soon";
        QTest::newRow("four days") << QVariant(localAt(today.addDays(4), 9)) << false << "later";
        QTest::newRow("done") << QVariant(localAt(today.addDays(-5), 9)) << true << "none";
        QTest::newRow("unreadable") << QVariant("next week") << false << "none";
        QTest::newRow("null") << QVariant() << false << "none";
        // A date stored at 05:00 UTC by the picker.
        QTest::newRow("stored form") << QVariant(today.addDays(10).toString(Qt::ISODate) + "T05:00:00.000Z") << false
                                     << "later";
    }
    void dueStates() {
        QFETCH(QVariant, dueAt);
        QFETCH(bool, done);
        QFETCH(QString, state);
        QCOMPARE(dueState(dueAt, done), state);
    }

    void daysUntilCountsCalendarDays() {
        const QDate today = QDate::currentDate();
        QCOMPARE(daysUntil(localAt(today, 0)), 0);
        QCOMPARE(daysUntil(localAt(today.addDays(1), 0)), 1);
        QCOMPARE(daysUntil(localAt(today.addDays(-3), 23)), -3);
        // Across a change of clocks (late March in much of Europe) still whole days.
        QCOMPARE(daysUntil("2025-03-31T12:00:00", QDate(2025, 3, 29)), 2);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, daysUntil("tomorrow"));
    }

    void shortDates_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("english") << "en" << QVariant("2025-03-15T10:00:00") << "15 Mar 2025";
        QTest::newRow("german") << "de" << QVariant("2025-03-15T10:00:00") << "15 März 2025";
        QTest::newRow("thai, Buddhist year") << "th" << QVariant("2025-03-15T10:00:00") << "15 มี.ค. 2568";
        QTest::newRow("none") << "en" << QVariant() << "";
        QTest::newRow("not a date") << "en" << QVariant("soon") << "";
    }
    void shortDates() {
        QFETCH(QString, lang);
        QFETCH(QVariant, text);
        QFETCH(QString, shown);
        run(I18n::instance().setLang(lang));
        QCOMPARE(fmtDate(text), shown);
    }

    void singleRecordingKinds() {
        for (const char *k : {"MEETING", "INTERVIEW"}) QVERIFY(isSingleKind(k));
        for (const char *k : {"EVENT", "STUDY", "CONVERSATION", "PERSONAL", "OTHER", "meeting", ""})
            QVERIFY(!isSingleKind(k));
        QVERIFY(!isSingleKind(QVariant()));
    }
};

QTEST_MAIN(TstDue)
#include "tst_due.moc"
