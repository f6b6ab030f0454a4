// Event records and the events tab: which side of the switch an event is on, order and month
// groups, the filter and the counts; the short date per language; the event form's body as it
// crosses the wire, its refusal of an empty name and its first date.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>
#include <ctime>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/meetings/eventfmt.h"
#include "app/meetings/eventformstate.h"
#include "app/meetings/eventsstate.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Setting TZ and then calling tzset makes the C library reread the zone. Every local-time check
// below relies on this. For example, 05:00Z reads as noon on the same day in Bangkok, which is
// UTC+7.
void setZone(const char *tz) {
    qputenv("TZ", tz);
    tzset();
}

// Ten event objects plus a string and a null. Each object tests one rule: c has only createdAt, a
// and b carry offsets, d has ended, e and f are hit by the filter, h and n have dates that cannot
// be used, and i falls in a new month locally. g is 17:31Z on 14 March, which is 00:31 on the 15th
// in Bangkok.
QVariantList fixture() {
    const QByteArray json = R"([
      {"id":"c","name":"Kick-off","createdAt":"2025-02-01T03:00:00.000Z"},
      {"id":"a","name":"Standup","date":"2025-03-15T00:30:00+07:00"},
      {"id":"b","name":"Retro","date":"2025-03-14T23:59:00+07:00"},
      {"id":"d","name":"Offsite","date":"2026-01-10T05:00:00.000Z","endedAt":"2025-03-01T05:00:00.000Z"},
      {"id":"e","name":"Planning","tag":"q1","date":"2025-04-20T05:00:00.000Z"},
      {"id":"f","name":"Review","venue":"Head office","date":"2025-03-20T05:00:00.000Z"},
      {"id":"g","name":"Early","date":"2025-03-14T17:31:00.000Z"},
      {"id":"h","name":"Broken","date":"not a date"},
      {"id":"n","name":null,"date":5,"venue":["x"],"tag":{},"createdAt":"2025-03-16T01:00:00.000Z"},
      {"id":"i","name":"New year","date":"2024-12-31T20:00:00.000Z"},
      "junk", null
    ])";
    // The two trailing entries survive as a string and a null in the list, so the grouping must
    // skip anything that is not a map.
    return QJsonDocument::fromJson(json).toVariant().toList();
}

// "2025-03[2]:a,b 2025-04[1]:c"
QString shape(const EventGrouping &g) {
    // A head row opens a new group, written as key, count in brackets, then a colon. Each
    // following card row adds its id to that group. A grouping with no rows gives an empty string.
    QStringList groups;
    QString cur;
    for (const auto &r : g.rows) {
        if (r.head) {
            // The open group is pushed only when the next head arrives; the last group is pushed
            // after the loop.
            if (!cur.isEmpty()) groups << cur;
            cur = r.key + "[" + QString::number(r.count) + "]:";
        } else {
            // A text ending in ':' has no id yet, so the first id gets no comma.
            cur += (cur.endsWith(':') ? "" : ",") + r.event.value("id").toString();
        }
    }
    if (!cur.isEmpty()) groups << cur;
    return groups.join(' ');
}

// Built with no zone, so this is 10:00 local time in Bangkok on 15 March 2025. Entries without a
// usable date are placed at this moment.
const QDateTime kNow(QDate(2025, 3, 15), QTime(10, 0));
}  // namespace

// Each test gets a fresh loopback server that is started and signed in. init restores Bangkok
// before each test because formBodyBytesInTwoZones switches the zone to Bogota.
class TstEvents : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

private slots:
    // Sets the zone once before any test. init sets it again before each test.
    void initTestCase() { setZone("Asia/Bangkok"); }
    void init() {
        setZone("Asia/Bangkok");
        lb.start();
        lb.signIn();
    }
    void cleanup() { lb.stop(); }

    void grouping_data() {
        QTest::addColumn<bool>("upcoming");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("rows");
        // Today 00:30 local (given with an offset or in UTC) is upcoming, yesterday 23:59 is
        // history; no date or one that does not parse is upcoming, grouped by createdAt or now;
        // ended is history even when dated next year; months follow local time.
        QTest::newRow("upcoming") << true << ""
                                  << "2025-02[1]:c 2025-03[5]:a,g,h,n,f 2025-04[1]:e";
        // History runs newest first. d is grouped by its 2026 date even though its endedAt is in
        // 2025. i at 20:00Z on 31 Dec 2024 is 03:00 on 1 Jan 2025 locally, so it lands in 2025-01.
        QTest::newRow("history") << false << "" << "2026-01[1]:d 2025-03[1]:b 2025-01[1]:i";
        // The filter is trimmed and matched without regard to case. " OFFICE " therefore finds f's
        // venue "Head office".
        QTest::newRow("venue, any case") << true << "  OFFICE " << "2025-03[1]:f";
        // "Q1" matches e's tag "q1", so the filter covers tags as well as venues and names.
        QTest::newRow("tag") << true << "Q1" << "2025-04[1]:e";
        QTest::newRow("name in history") << false << "retro" << "2025-03[1]:b";
        // When nothing matches, no month heading is produced either, and shape gives "".
        QTest::newRow("nothing") << true << "zzz" << "";
    }
    void grouping() {
        QFETCH(bool, upcoming);
        QFETCH(QString, filter);
        QFETCH(QString, rows);
        const EventGrouping g = groupEvents(fixture(), upcoming, filter, kNow);
        QCOMPARE(shape(g), rows);
        // The counts ignore the filter and the switch; odd entries are no events.
        QCOMPARE(g.total, 10);
        QCOMPARE(g.upcoming, 7);
    }

    void monthHeadingsInTheInterfaceLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("label");
        QTest::newRow("en") << "en" << "March 2025";
        // The Thai label uses the Buddhist year: 2025 + 543 = 2568.
        QTest::newRow("th") << "th" << "มีนาคม 2568";
        QTest::newRow("de") << "de" << "März 2025";
        QTest::newRow("ja") << "ja" << "2025年3月";
        QTest::newRow("zh") << "zh" << "2025年3月";
    }
    void monthHeadingsInTheInterfaceLanguage() {
        QFETCH(QString, lang);
        QFETCH(QString, label);
        run(I18n::instance().setLang(lang));
        // monthLabel takes the same "yyyy-MM" key that the grouping's head rows carry.
        QCOMPARE(monthLabel("2025-03"), label);
    }

    // The date block's weekday under the day's number: in Japanese "14" over "月" reads as a
    // month, so that one is bracketed.
    void dateBlockWeekday_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("weekday");
        QTest::newRow("ja") << "ja" << "(月)";
        QTest::newRow("zh") << "zh" << "周一";
        QTest::newRow("de") << "de" << "Mo.";
        QTest::newRow("en") << "en" << "Mon";
        QTest::newRow("th") << "th" << "จ.";
    }
    void dateBlockWeekday() {
        QFETCH(QString, lang);
        QFETCH(QString, weekday);
        run(I18n::instance().setLang(lang));
        // 14 April 2025, a Monday, at noon in Bangkok.
        const QVariantMap block = EventFmt().dateBlock({{"date", "2025-04-14T05:00:00Z"}});
        QCOMPARE(block.value("day").toString(), "14");
        QCOMPARE(block.value("weekday").toString(), weekday);
    }

    void stateKeepsSwitchAndFilterAndTheListOnAFailedReload() {
        // The assertions need the first reload to get the fixture list and the second reload to
        // get the 500.
        lb.srv->on("GET", "/api/events", Response::json(500, R"({"error":"boom"})"));
        lb.srv->on("GET", "/api/events", Response::json(200, QJsonDocument::fromVariant(QVariantMap{{"items", fixture()}}).toJson().toStdString()),
                    1);
        EventsState st;
        // Injecting kNow fixes which entries are upcoming. Without it, a, b, g and h would depend
        // on the real clock.
        st.setNow([] { return kNow; });
        run(st.reload());
        QVERIFY(st.loaded());
        st.setSeg("history");
        st.setFilter("retro");
        // History filtered by "retro" leaves only b, shown as one month heading and one card.
        QCOMPARE(st.rows()->rowCount(), 2);  // heading and card
        // The counts stay at 7 and 3 under the history switch and the "retro" filter.
        QCOMPARE(st.upcomingCount(), 7);
        QCOMPARE(st.historyCount(), 3);
        run(st.reload());
        QVERIFY(st.loaded());
        // A failed reload sets failure but leaves loaded true. The filtered rows and the history
        // switch are kept as well.
        QVERIFY(!st.failure().isEmpty());
        QCOMPARE(st.rows()->rowCount(), 2);
        QCOMPARE(st.seg(), "history");
        const auto r = lb.srv->last();
        QCOMPARE(r.method, "GET");
        QCOMPARE(r.path, "/api/events");
    }

    // When there is no earlier list, a failed load leaves loaded false. The "request_failed" code
    // is shown as readable text, not as the raw code.
    void firstFailureHasNoList() {
        lb.srv->on("GET", "/api/events", Response::json(503, R"({"error":"request_failed"})"));
        EventsState st;
        run(st.reload());
        QVERIFY(!st.loaded());
        QCOMPARE(st.failure(), "The request failed. Please try again.");
    }

    void fmtDatePerLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QString>("shown");
        // 05:00Z is noon on the 15th in Bangkok, so every language shows the 15th.
        const QVariant d = QString("2025-03-15T05:00:00.000Z");
        QTest::newRow("th: Buddhist year") << "th" << d << "15 มี.ค. 2568";
        QTest::newRow("en") << "en" << d << "15 Mar 2025";
        QTest::newRow("de") << "de" << d << "15 März 2025";
        QTest::newRow("ja: year first") << "ja" << d << "2025年3月15日";
        QTest::newRow("zh: year first") << "zh" << d << "2025年3月15日";
        // 18:00Z on the 14th is 01:00 on the 15th in Bangkok. The shown day follows local time.
        QTest::newRow("local day, not UTC") << "en" << QVariant(QString("2025-03-14T18:00:00Z")) << "15 Mar 2025";
        // A missing, null or empty value, a text that does not parse, and a plain number all give
        // "". A number such as 20250315 is not read as a date.
        QTest::newRow("none") << "en" << QVariant() << "";
        QTest::newRow("null") << "en" << QVariant::fromValue(nullptr) << "";
        QTest::newRow("empty") << "th" << QVariant(QString()) << "";
        QTest::newRow("not a date") << "en" << QVariant(QString("soon")) << "";
        QTest::newRow("a number") << "en" << QVariant(20250315) << "";
    }
    void fmtDatePerLanguage() {
        QFETCH(QString, lang);
        QFETCH(QVariant, text);
        QFETCH(QString, shown);
        run(I18n::instance().setLang(lang));
        QCOMPARE(fmtDate(text), shown);
    }

    void kindRules_data() {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("icon");
        // kind is read first, and eventKind only when kind is absent or null. MEETING and
        // INTERVIEW count as single, STUDY does not, and an unknown or absent kind gets the
        // "event" icon.
        QTest::newRow("meeting") << QVariantMap{{"kind", "MEETING"}} << true << "groups";
        QTest::newRow("interview via eventKind") << QVariantMap{{"eventKind", "INTERVIEW"}} << true << "record_voice_over";
        QTest::newRow("kind wins") << QVariantMap{{"kind", "STUDY"}, {"eventKind", "MEETING"}} << false << "school";
        QTest::newRow("null kind falls back") << QVariantMap{{"kind", QVariant::fromValue(nullptr)}, {"eventKind", "MEETING"}}
                                              << true << "groups";
        QTest::newRow("unknown") << QVariantMap{{"kind", "PARTY"}} << false << "event";
        QTest::newRow("none") << QVariantMap{} << false << "event";
    }
    void kindRules() {
        QFETCH(QVariantMap, record);
        QFETCH(bool, single);
        QFETCH(QString, icon);
        // The same kindOf result feeds both the single check and the icon lookup.
        QCOMPARE(isSingleKind(kindOf(record)), single);
        QCOMPARE(kindIcon(kindOf(record)), icon);
    }

    void openEventReadsKindThenEventKind() {
        QObject stack;
        // Attached so that openEvent's push reaches the spy. It is detached again before the local
        // stack is destroyed at the end of the scope.
        Navigator::i().attach(&stack);
        QSignalSpy pushes(&Navigator::i(), &Navigator::pushRequested);
        EventFmt fmt;
        QVERIFY(fmt.openEvent({{"id", "e7"}, {"eventKind", "INTERVIEW"}}));
        // A record without an id is refused, and no push is sent for it.
        QVERIFY(!fmt.openEvent({{"name", "no id"}}));
        Navigator::i().detach(&stack);
        // Only the first openEvent pushed a screen. Its props carry the id, an empty name since
        // none was given, and single true from eventKind INTERVIEW.
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes[0][0].toString(), "EventDetailScreen");
        const QVariantMap props = pushes[0][1].toMap();
        QCOMPARE(props.value("eventId").toString(), "e7");
        QCOMPARE(props.value("name").toString(), "");
        QCOMPARE(props.value("single").toBool(), true);
    }

    // ---- the form

    void formBodyBytesInTwoZones_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("date");
        // The picked day is sent as noon local time. Noon in Bangkok (UTC+7) is 05:00Z; noon in
        // Bogota (UTC−5) is 17:00Z.
        QTest::newRow("seven hours ahead") << QByteArray("Asia/Bangkok") << "2025-03-15T05:00:00.000Z";
        QTest::newRow("five hours behind") << QByteArray("America/Bogota") << "2025-03-15T17:00:00.000Z";
    }
    void formBodyBytesInTwoZones() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, date);
        setZone(zone.constData());
        lb.srv->on("POST", "/api/events", Response::json(200, R"({"event":{"id":"e9","name":"Board"}})"));
        EventFormState form;
        form.start();
        form.setKind("MEETING");
        form.pickDay(QVariantMap{{"year", 2025}, {"month", 3}, {"day", 15}});
        QSignalSpy saved(&form, &EventFormState::saved);
        // The name "  Board " and the tag " q1" are trimmed. The body is compared byte for byte,
        // so the member order name, venue, tag, date, kind is fixed.
        QVERIFY(run(form.submit("  Board ", "", " q1")));
        QCOMPARE(saved.size(), 1);
        // The saved signal carries the event object from the server's reply.
        QCOMPARE(saved[0][0].toMap().value("id").toString(), "e9");
        const auto r = lb.srv->last();
        QCOMPARE(r.method, "POST");
        QCOMPARE(r.path, "/api/events");
        QCOMPARE(QString::fromStdString(r.body),
                 R"({"name":"Board","venue":"","tag":"q1","date":")" + date + R"(","kind":"MEETING"})");
    }

    void editingKeepsAnUntouchedDate() {
        lb.srv->on("PUT", "/api/events/e3", Response::json(200, R"({"event":{"id":"e3"}})"));
        EventFormState form;
        // setEvent is called before start, and start reads the record to fill the form's kind and
        // date.
        form.setEvent({{"id", "e3"}, {"name", "Sync"}, {"venue", "Room 1"}, {"kind", "STUDY"},
                       {"date", "2025-03-15T05:00:00.000Z"}});
        form.start();
        QCOMPARE(form.kind(), "STUDY");
        QCOMPARE(form.dateText(), "15 Mar 2025");
        // Resubmitting the initial values returns the untouched date in the same millisecond form
        // in which it arrived.
        QVERIFY(run(form.submit(form.initialName(), "", form.initialTag())));
        const auto r = lb.srv->last();
        QCOMPARE(r.method, "PUT");
        QCOMPARE(r.path, "/api/events/e3");
        // An emptied venue goes as an empty text, not null.
        QCOMPARE(r.body, R"({"name":"Sync","venue":"","tag":"","date":"2025-03-15T05:00:00.000Z","kind":"STUDY"})");
    }

    void emptyNameIsRefusedAndNothingIsSent_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        // A name of spaces and a tab counts as empty once trimmed.
        QTest::newRow("spaces") << "   \t ";
    }
    void emptyNameIsRefusedAndNothingIsSent() {
        QFETCH(QString, name);
        EventFormState form;
        form.start();
        QVERIFY(!run(form.submit(name, "Hall", "")));
        // error holds the translated text for the key. The next check shows that the translation
        // table supplies the text and the key is not echoed back.
        QCOMPARE(form.error(), tx("err_name_required"));
        QVERIFY(form.error() != "err_name_required");  // the table has the text
        // No request reached the server, so the refusal happens before anything is sent.
        QCOMPARE(lb.srv->count(), size_t(0));
    }

    void failedSaveKeepsTheFormOpenWithTheError() {
        lb.srv->on("POST", "/api/events", Response::json(400, R"({"error":"name_required"})"));
        EventFormState form;
        form.start();
        QSignalSpy saved(&form, &EventFormState::saved);
        // A 400 reply makes submit return false. No saved signal is sent, an error is set and the
        // saving flag is cleared.
        QVERIFY(!run(form.submit("Board", "", "")));
        QCOMPARE(saved.size(), 0);
        QVERIFY(!form.error().isEmpty());
        QVERIFY(!form.saving());
    }

    void firstDates_data() {
        QTest::addColumn<QVariantMap>("event");
        QTest::addColumn<QVariantMap>("prefill");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sent");  // the body's date member
        // A prefill day becomes noon local on that day; noon on 2 April in Bangkok is 05:00Z.
        QTest::newRow("prefill day") << QVariantMap{} << QVariantMap{{"date", "2025-04-02"}} << "2 Apr 2025"
                                     << "\"2025-04-02T05:00:00.000Z\"";
        // A date that is present but invalid leaves the form with no date, shown as "-" and sent
        // as null. Here 30 February does not exist; the other rows use a number, a missing edit
        // date and month 13. Compare prefillWithoutADayStartsNow, where an absent or blank date
        // falls back to now.
        QTest::newRow("prefill not a day") << QVariantMap{} << QVariantMap{{"date", "2025-02-30"}} << "-" << "null";
        QTest::newRow("prefill garbage") << QVariantMap{} << QVariantMap{{"date", 7}} << "-" << "null";
        QTest::newRow("edit without date") << QVariantMap{{"id", "e1"}, {"name", "x"}} << QVariantMap{} << "-" << "null";
        QTest::newRow("edit bad date") << QVariantMap{{"id", "e1"}, {"date", "2025-13-01T00:00:00Z"}} << QVariantMap{}
                                       << "-" << "null";
    }
    void firstDates() {
        QFETCH(QVariantMap, event);
        QFETCH(QVariantMap, prefill);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        EventFormState form;
        form.setEvent(event);
        form.setPrefill(prefill);
        form.start();
        QCOMPARE(form.dateText(), shown);
        // body is static and builds the payload from plain parts. dump gives the member's JSON
        // text, so a date appears quoted and a missing date appears as null.
        const auto body = EventFormState::body("n", "", "", form.date(), form.kind());
        QCOMPARE(QString::fromStdString(body["date"].dump()), sent);
    }

    // A prefill whose date is null or empty holds no date: the form starts now, as a new empty
    // one does, and saving sends that day; a prefill day starts at noon on it.
    void prefillWithoutADayStartsNow_data() {
        QTest::addColumn<QByteArray>("prefill");  // as the backend's parse reply has it
        QTest::addColumn<QDate>("day");           // invalid: today
        QTest::newRow("absent") << QByteArray(R"({"name":"Board"})") << QDate();
        QTest::newRow("null") << QByteArray(R"({"name":"Board","date":null})") << QDate();
        QTest::newRow("empty") << QByteArray(R"({"name":"Board","date":""})") << QDate();
        QTest::newRow("blank") << QByteArray(R"({"name":"Board","date":"  "})") << QDate();
        QTest::newRow("a day") << QByteArray(R"({"name":"Board","date":"2025-04-02"})") << QDate(2025, 4, 2);
    }
    void prefillWithoutADayStartsNow() {
        QFETCH(QByteArray, prefill);
        QFETCH(QDate, day);
        lb.srv->on("POST", "/api/events", Response::json(200, R"({"event":{"id":"e9"}})"));
        EventFormState form;
        form.setPrefill(QJsonDocument::fromJson(prefill).toVariant().toMap());
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        form.start();
        const QDateTime after = QDateTime::currentDateTime();
        QVERIFY(form.hasDate());
        QVERIFY(form.dateText() != "-");
        if (day.isValid()) {
            // A prefill day starts at noon on that day. Without one, the start time must fall
            // between the two clock readings taken around start.
            QCOMPARE(form.date(), QDateTime(day, QTime(12, 0)));
        } else {
            QVERIFY2(form.date() >= before && form.date() <= after, qPrintable(form.date().toString(Qt::ISODate)));
        }
        QVERIFY(run(form.submit("Board", "", "")));
        const QJsonObject sent = QJsonDocument::fromJson(QByteArray::fromStdString(lb.srv->last("POST", "/api/events").body)).object();
        // The sent date is read back with milliseconds, as the form writes it.
        const QDateTime date = QDateTime::fromString(sent.value("date").toString(), Qt::ISODateWithMs);
        QVERIFY2(date.isValid(), qPrintable(QJsonDocument(sent).toJson()));
        // Even when the form started at the current time, the day is sent at noon. A start at
        // 10:00 local is therefore sent as 12:00 local on the same day.
        QCOMPARE(date.toLocalTime().date(), day.isValid() ? day : before.date());
        QCOMPARE(date.toLocalTime().time(), QTime(12, 0));
    }

    void newFormStartsOnTodayWithEventKind() {
        EventFormState form;
        // The prefill supplies the kind and the initial name for a new form.
        form.setPrefill({{"name", "Chat with Lee"}, {"kind", "CONVERSATION"}});
        form.start();
        QCOMPARE(form.kind(), "CONVERSATION");
        QCOMPARE(form.initialName(), "Chat with Lee");
        QCOMPARE(form.date().date(), QDate::currentDate());
        EventFormState empty;
        empty.start();
        // Without a prefill, the kind is "EVENT" and the form still starts with a date.
        QCOMPARE(empty.kind(), "EVENT");
        QVERIFY(empty.hasDate());
    }
};

// QTEST_MAIN supplies main, which runs each private slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstEvents)
#include "tst_events.moc"
