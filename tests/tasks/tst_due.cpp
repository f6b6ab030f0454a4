// Due-date rules, event dates in the interface language, and the single-recording kinds.
#include <QtTest>
#include <ctime>

#include "app/core/i18n.h"
#include "app/meetings/eventfmt.h"
#include "app/tasks/due.h"
#include "support/fakes.h"
#include "support/testenv.h"

using testenv::run;

namespace {
// An ISO text for half past the given hour of that local day, so the rows can test the start and
// the end of a day.
QString localAt(QDate d, int hour) { return QDateTime(d, QTime(hour, 30)).toString(Qt::ISODate); }
}  // namespace

class TstDue : public QObject {
    Q_OBJECT
private slots:
    void init() {
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        // Runs before each test, so no stored setting or sign-in from an earlier test carries
        // over; resetApp also sets the time zone id.
        testenv::resetApp();
    }

    void dueStates_data() {
        const QDate today = QDate::currentDate();
        QTest::addColumn<QVariant>("dueAt");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("state");
        // The rows bracket each boundary: 00:30 and 23:30 today are both today, 2 and 3 days ahead
        // are soon, 4 days ahead is later; done wins over any date, and unreadable or null text
        // gives none.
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
        // Counts calendar days, not elapsed hours: 00:30 tomorrow is 1 even when less than a day
        // away. The optional second argument takes the place of today, and unlike dueState,
        // unreadable text throws instead of giving a state.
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
        // The Thai row shows the year in the Buddhist era: 2025 + 543 = 2568.
        QTest::newRow("thai, Buddhist year") << "th" << QVariant("2025-03-15T10:00:00") << "15 มี.ค. 2568";
        QTest::newRow("none") << "en" << QVariant() << "";
        QTest::newRow("not a date") << "en" << QVariant("soon") << "";
    }
    void shortDates() {
        QFETCH(QString, lang);
        QFETCH(QVariant, text);
        QFETCH(QString, shown);
        run(I18n::instance().setLang(lang));
        // Empty both for a null value and for text that is not a date.
        QCOMPARE(fmtDate(text), shown);
    }

    // The stored 05:00 UTC form is the chosen day in every zone from UTC-5 to UTC+14, also
    // where 05:00 UTC is the previous local evening, so opening and confirming keeps the day.
    void dueDatesInZones_data() {
        QTest::addColumn<QByteArray>("zone");
        // Worked: 02:00Z is 09:00 on the 14th in Bangkok (UTC+7), 22:00 on the 13th in New York
        // (UTC-4 after the March clock change), 21:00 on the 13th in Chicago (UTC-5) and 16:00 on
        // the 14th in Kiritimati (UTC+14).
        QTest::addColumn<QDate>("dayOfOtherTime");  // local day of 2025-03-14T02:00:00Z
        // dueRange is given 12:00Z on the 14th, which is the 15th in Kiritimati and the 14th in
        // the other zones; the range runs from one year before that local day to three years after
        // it, less a day.
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::newRow("Bangkok") << QByteArray("Asia/Bangkok") << QDate(2025, 3, 14) << QDate(2024, 3, 14)
                                 << QDate(2028, 3, 13);
        QTest::newRow("New York") << QByteArray("America/New_York") << QDate(2025, 3, 13) << QDate(2024, 3, 14)
                                  << QDate(2028, 3, 13);
        QTest::newRow("Chicago") << QByteArray("America/Chicago") << QDate(2025, 3, 13) << QDate(2024, 3, 14)
                                 << QDate(2028, 3, 13);
        QTest::newRow("Kiritimati") << QByteArray("Pacific/Kiritimati") << QDate(2025, 3, 14) << QDate(2024, 3, 15)
                                    << QDate(2028, 3, 14);
    }
    void dueDatesInZones() {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, dayOfOtherTime);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        run(I18n::instance().setLang("en"));  // an earlier test leaves its last language behind
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ, so local-time conversions in this process follow
        // the row's zone until it is restored at the end.
        tzset();
        const QDate chosen(2025, 3, 14);
        const QString stored = dueText(chosen);
        // The stored text is the same 05:00Z form whatever the zone.
        QCOMPARE(stored, QStringLiteral("2025-03-14T05:00:00.000Z"));
        QCOMPARE(dueDay(stored), chosen);
        // Open on the stored day and confirm: the same text again.
        QCOMPARE(dueText(dueStart(stored, QDate(2030, 1, 1))), stored);
        QCOMPARE(dueDateText(stored), QStringLiteral("14 Mar 2025"));
        // With the 14th due: on the 14th it is today, a day later overdue, three days before soon,
        // four days before later; from the 12th it is 2 days away.
        QCOMPARE(dueState(stored, false, QDate(2025, 3, 14)), QStringLiteral("today"));
        QCOMPARE(dueState(stored, false, QDate(2025, 3, 15)), QStringLiteral("overdue"));
        QCOMPARE(dueState(stored, false, QDate(2025, 3, 11)), QStringLiteral("soon"));
        QCOMPARE(dueState(stored, false, QDate(2025, 3, 10)), QStringLiteral("later"));
        QCOMPARE(daysUntil(stored, QDate(2025, 3, 12)), 2);
        // In winter 05:00 UTC is 23:00 of the day before in Chicago.
        const QString winter = dueText(QDate(2025, 1, 14));
        // dueDay and dueState must give the chosen 14th in every row, Chicago included.
        QCOMPARE(dueDay(winter), QDate(2025, 1, 14));
        QCOMPARE(dueText(dueStart(winter, QDate(2030, 1, 1))), winter);
        QCOMPARE(dueDateText(winter), QStringLiteral("14 Jan 2025"));
        QCOMPARE(dueState(winter, false, QDate(2025, 1, 14)), QStringLiteral("today"));
        // Any other time is the local day.
        QCOMPARE(dueDay("2025-03-14T02:00:00.000Z"), dayOfOtherTime);
        QCOMPARE(dueStart(QVariant(), QDate(2030, 1, 1)), QDate(2030, 1, 1));
        QCOMPARE(dueStart("unreadable", QDate(2030, 1, 1)), QDate(2030, 1, 1));
        const auto [from, to] = dueRange(QDateTime(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC));
        QCOMPARE(from, first);
        QCOMPARE(to, last);
        qputenv("TZ", before);
        tzset();
    }

    void storedFormKeepsFourDigits() {
        // The year is zero-padded: 987 becomes 0987.
        QCOMPARE(dueText(QDate(987, 1, 2)), QStringLiteral("0987-01-02T05:00:00.000Z"));
        QCOMPARE(dueText(QDate(2028, 12, 31)), QStringLiteral("2028-12-31T05:00:00.000Z"));
    }

    void singleRecordingKinds() {
        // The match is exact and case-sensitive: lower-case meeting, empty text and null are all
        // rejected.
        for (const char *k : {"MEETING", "INTERVIEW"}) QVERIFY(isSingleKind(k));
        for (const char *k : {"EVENT", "STUDY", "CONVERSATION", "PERSONAL", "OTHER", "meeting", ""})
            QVERIFY(!isSingleKind(k));
        QVERIFY(!isSingleKind(QVariant()));
    }
};

QTEST_MAIN(TstDue)
#include "tst_due.moc"
