// Notifications against the stand-in: the text and age of a record, the bell's badge and its
// count, the list's local-first read and delete with ids sent as text, and where each one leads.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/documents/filesintent.h"
#include "app/notifications/notifications.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Three records in a fixed order that the tests index into: row 0 is unread with a numeric id 7
// and a docName, row 1 is read with the text id n2 and no data, and row 2 is unread with the text
// id n3 and empty data. The stated unread total of 2 matches the two unread rows.
const char *kList = R"({"items":[)"
                    R"({"id":7,"type":"file_shared","read":false,"createdAt":"2026-01-01T00:00:00Z","data":{"docName":"Plan.pdf"}},)"
                    R"({"id":"n2","type":"session_failed","read":true,"createdAt":"2026-01-01T00:00:00Z"},)"
                    R"({"id":"n3","type":"event_shared","read":false,"createdAt":"2026-01-01T00:00:00Z","data":{}}],"unread":2})";
}  // namespace

class TstNotifications : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

    // Copies the recorded requests whose HTTP method matches, keeping the order in which the
    // server logged them.
    std::vector<devserver::Recorded> sent(const std::string &method) const {
        std::vector<devserver::Recorded> out;
        for (const auto &r : lb.srv->requests())
            if (r.method == method) out.push_back(r);
        return out;
    }
    // Every request the stand-in has seen: "METHOD target body".
    QStringList wire() const {
        QStringList out;
        for (const auto &r : lb.srv->requests())
            out << QString::fromStdString(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
        return out;
    }
    // Brings a state to the three fixture rows, then clears the request log so later wire() and
    // count() checks see only what the test itself caused. A failing QCOMPARE here returns from
    // this helper only, but the failure is still recorded.
    void loaded(NotificationsState &st) {
        lb.srv->on("GET", "/api/notifications", Response::json(200, kList));
        run(st.load());
        QCOMPARE(st.items().size(), 3);
        lb.srv->clear();
    }

private slots:
    // Each test gets a freshly started server and a signed-in session. The FilesIntent singleton
    // is cleared so that a query left by an earlier test's routing cannot satisfy this one.
    void init() {
        lb.start();
        lb.signIn();
        FilesIntent::i().clear();
    }
    void cleanup() { lb.stop(); }

    void text_data() {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariantMap>("params");
        // notifText always fills all four placeholders, so rows without data still expect every
        // key, each with an empty value.
        const QVariantMap noParams{{"by", ""}, {"event", ""}, {"file", ""}, {"title", ""}};
        // docName fills file and byName fills by; with no eventName the key takes the _solo form.
        QTest::newRow("file added, no event") << QVariantMap{{"type", "file_added"}, {"data", QVariantMap{{"docName", "A.pdf"}, {"byName", "Bo"}}}}
                                              << "notif_file_added_solo"
                                              << QVariantMap{{"by", "Bo"}, {"event", ""}, {"file", "A.pdf"}, {"title", ""}};
        // An eventName drops _solo, and with no title of its own the title falls back to the event
        // name.
        QTest::newRow("file added to an event") << QVariantMap{{"type", "file_added"}, {"data", QVariantMap{{"eventName", "Sync"}}}}
                                                << "notif_file_added"
                                                << QVariantMap{{"by", ""}, {"event", "Sync"}, {"file", ""}, {"title", "Sync"}};
        // An explicit title in the data wins over the event name, while event still carries the
        // name.
        QTest::newRow("title over the event name") << QVariantMap{{"type", "session_failed"}, {"data", QVariantMap{{"eventName", "Sync"}, {"title", "Second half"}}}}
                                                   << "notif_session_failed"
                                                   << QVariantMap{{"by", ""}, {"event", "Sync"}, {"file", ""}, {"title", "Second half"}};
        QTest::newRow("no data") << QVariantMap{{"type", "event_shared"}} << "notif_event_shared" << noParams;
    }
    void text() {
        QFETCH(QVariantMap, record);
        QFETCH(QString, key);
        QFETCH(QVariantMap, params);
        I18n::Params p;
        // A QVariantMap iterates in key order, so the parameters are built as by, event, file,
        // title.
        for (auto it = params.begin(); it != params.end(); ++it) p.append({it.key(), it.value()});
        // Both sides go through tx, so the check holds whatever the translated wording is.
        QCOMPARE(notifText(record), tx(key, p));
        QVERIFY(!notifText(record).startsWith("notif_"));  // the table has the key
    }

    void age_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("n");
        // n of -1 marks a key that takes no count. The rows pin each threshold from both sides:
        // under 60 s is now, minutes run from 60 s up to 59 at 3599 s, hours from 3600 s up to 23
        // at 86399 s, and days from 86400 s. A time in the future also shows as now.
        QTest::newRow("59 s") << 59 << "notif_now" << -1;
        QTest::newRow("60 s") << 60 << "notif_ago_min" << 1;
        QTest::newRow("3599 s") << 3599 << "notif_ago_min" << 59;
        QTest::newRow("3600 s") << 3600 << "notif_ago_hour" << 1;
        QTest::newRow("86399 s") << 86399 << "notif_ago_hour" << 23;
        QTest::newRow("86400 s") << 86400 << "notif_ago_day" << 1;
        QTest::newRow("future") << -500 << "notif_now" << -1;
    }
    void age() {
        QFETCH(int, seconds);
        QFETCH(QString, key);
        QFETCH(int, n);
        // now carries 400 ms, and the ISODate form of the record time drops them, so the real gap
        // is the row's seconds plus 0.4. For example, the 59 s row is really 59.4 s, and it must
        // still read as now.
        const QDateTime now = QDateTime::fromString("2026-06-01T12:00:00.400Z", Qt::ISODateWithMs);
        const QString at = now.addSecs(-seconds).toUTC().toString(Qt::ISODate);  // whole seconds
        // A key without a count is looked up with no parameters; otherwise n is passed as text.
        const QString want = n < 0 ? tx(key) : tx(key, {{"n", QString::number(n)}});
        QCOMPARE(notifAgo(at, now), want);
    }
    // A time that cannot be parsed gives an empty string instead of an age, here with notifAgo's
    // default now.
    void unparsableAgeIsEmpty() { QCOMPARE(notifAgo("yesterday-ish"), QString()); }

    void badge_data() {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("shown");
        // Zero shows no badge text at all, counts up to 99 show as digits, and anything above 99
        // is capped at "99+".
        QTest::newRow("0") << qint64(0) << "";
        QTest::newRow("7") << qint64(7) << "7";
        QTest::newRow("99") << qint64(99) << "99";
        QTest::newRow("100") << qint64(100) << "99+";
        QTest::newRow("5000") << qint64(5000) << "99+";
    }
    void badge() {
        QFETCH(qint64, unread);
        QFETCH(QString, shown);
        QCOMPARE(bellBadge(unread), shown);
    }

    void routing_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<QString>("scope");
        using T = NotifTarget;
        // file_shared routes to the files tab with the shared scope and no props.
        QTest::newRow("file shared") << "file_shared" << QVariantMap{{"docName", "Plan.pdf"}} << int(T::Files) << QVariantMap{} << "shared";
        // file_added also routes to files, with scope all, even though its data has an eventId.
        QTest::newRow("file added") << "file_added" << QVariantMap{{"docName", "A"}, {"eventId", "e1"}} << int(T::Files) << QVariantMap{} << "all";
        // A numeric eventId comes back as the text "12"; INTERVIEW sets single; a missing
        // eventName leaves name empty.
        QTest::newRow("event shared, meeting") << "event_shared" << QVariantMap{{"eventId", 12}, {"kind", "INTERVIEW"}} << int(T::Event)
                                               << QVariantMap{{"eventId", "12"}, {"name", ""}, {"single", true}} << "";
        // STUDY gives single false, and name comes from eventName; the kind is read here from
        // eventKind instead of kind.
        QTest::newRow("event shared, study") << "event_shared" << QVariantMap{{"eventId", "e3"}, {"eventName", "R2"}, {"eventKind", "STUDY"}}
                                             << int(T::Event) << QVariantMap{{"eventId", "e3"}, {"name", "R2"}, {"single", false}} << "";
        // event_shared with no ids leads nowhere.
        QTest::newRow("event shared, nothing") << "event_shared" << QVariantMap{} << int(T::None) << QVariantMap{} << "";
        // A failed MEETING session opens its event rather than the session.
        QTest::newRow("failed meeting session") << "session_failed"
                                                << QVariantMap{{"sessionId", "s1"}, {"eventId", "e1"}, {"eventKind", "MEETING"}}
                                                << int(T::Event) << QVariantMap{{"eventId", "e1"}, {"name", ""}, {"single", true}} << "";
        // A failed STUDY session opens the session itself, with its numeric id turned into text
        // and its title passed along.
        QTest::newRow("failed study session") << "session_failed"
                                              << QVariantMap{{"sessionId", 99}, {"eventId", "e1"}, {"eventKind", "STUDY"}, {"title", "T"}}
                                              << int(T::Session) << QVariantMap{{"sessionId", "99"}, {"title", "T"}} << "";
        // An unknown type that has a sessionId but no eventId still routes to the session.
        QTest::newRow("meeting session without event") << "other" << QVariantMap{{"sessionId", "s1"}, {"kind", "MEETING"}}
                                                       << int(T::Session) << QVariantMap{{"sessionId", "s1"}, {"title", ""}} << "";
        QTest::newRow("event only") << "other" << QVariantMap{{"eventId", "e9"}} << int(T::Event)
                                    << QVariantMap{{"eventId", "e9"}, {"name", ""}, {"single", false}} << "";
        // An event name without an id is not enough to route anywhere.
        QTest::newRow("nothing") << "other" << QVariantMap{{"eventName", "x"}} << int(T::None) << QVariantMap{} << "";
    }
    void routing() {
        QFETCH(QString, type);
        QFETCH(QVariantMap, data);
        QFETCH(int, kind);
        QFETCH(QVariantMap, props);
        QFETCH(QString, scope);
        const NotifTarget t = notifTarget(type, data);
        QCOMPARE(int(t.kind), kind);
        QCOMPARE(t.props, props);
        QCOMPARE(t.scope, scope);
        // The screen name is checked only for the two kinds that open a detail screen.
        if (kind == NotifTarget::Event) QCOMPARE(t.screen, "EventDetailScreen");
        if (kind == NotifTarget::Session) QCOMPARE(t.screen, "SessionDetailScreen");
    }

    // The files tab learns what to search; the routing does that without any view.
    void fileNotificationAsksTheFilesTab() {
        openNotificationTarget("file_shared", {{"docName", "Plan.pdf"}});
        QVERIFY(FilesIntent::i().pending());
        QCOMPARE(FilesIntent::i().q(), "Plan.pdf");
        QCOMPARE(FilesIntent::i().scope(), "shared");
    }

    void listLoadsItemsAndCount() {
        NotificationsState st;
        // One page of the list is asked for, limited to 40 records.
        lb.srv->on("GET", "/api/notifications", Response::json(200, kList));
        run(st.load());
        QCOMPARE(st.unread(), 2);
        QCOMPARE(st.items().size(), 3);
        QCOMPARE(wire(), QStringList{"GET /api/notifications?limit=40"});
    }

    // A failed first load shows the failure; a later failure keeps the list and says nothing.
    void listFailures() {
        NotificationsState st;
        // With nothing loaded yet, the 500 reply leaves the state unloaded and shows the error
        // text built from the status and the body's message.
        lb.srv->on("GET", "/api/notifications", Response::json(500, R"({"error":"boom"})"));
        run(st.load());
        QVERIFY(!st.loaded());
        QCOMPARE(st.error(), errText(ApiError(500, "boom")));
        // A successful load clears the earlier error.
        loaded(st);
        QVERIFY(st.error().isEmpty());
        // A later 503 neither empties the list nor sets an error.
        lb.srv->on("GET", "/api/notifications", Response::json(503, "{}"));
        run(st.load());
        QCOMPARE(st.items().size(), 3);
    }

    // Tapping an unread row: shown read at once, the count lowered, its id sent as text;
    // tapping a read row sends nothing but still opens its target.
    void tapMarksReadLocallyFirst() {
        NotificationsState st;
        loaded(st);
        // The read request is made to fail, to show that the local change made by the tap is not
        // rolled back.
        lb.srv->on("POST", "/api/notifications/read", Response::json(500, "{}"));
        st.tap(0);
        QCOMPARE(st.unread(), 1);
        QCOMPARE(st.items().at(0).toMap().value("read"), QVariant(true));
        QCOMPARE(FilesIntent::i().q(), "Plan.pdf");
        // The POST is sent asynchronously, so the test waits for it; the numeric id 7 goes out as
        // the string "7".
        QTRY_COMPARE(lb.srv->count(), size_t(1));
        QCOMPARE(wire(), QStringList{R"(POST /api/notifications/read {"ids":["7"]})"});
        // Lets the failed reply be handled before the row is checked again.
        testenv::spin(0);
        QCOMPARE(st.items().at(0).toMap().value("read"), QVariant(true));  // the failure is not undone
        FilesIntent::i().clear();
        // Tapping the row again, now read, still routes to its file but sends nothing.
        st.tap(0);
        QCOMPARE(FilesIntent::i().q(), "Plan.pdf");
        // Row 1 is n2, already read: no request is sent and the count stays at 1.
        st.tap(1);
        testenv::spin(0);
        QCOMPARE(lb.srv->count(), size_t(1));
        QCOMPARE(st.unread(), 1);
    }

    void deleteRemovesAtOnce() {
        NotificationsState st;
        loaded(st);
        // Removing index 1 drops n2 and shifts n3 into index 1, so the second remove(1) deletes
        // the unread n3.
        st.remove(1);  // read: the count stays
        QCOMPARE(st.unread(), 2);
        st.remove(1);  // unread
        QCOMPARE(st.unread(), 1);
        QCOMPARE(st.items().size(), 1);
        QTRY_COMPARE(lb.srv->count(), size_t(2));
        QStringList w = wire();
        // The two DELETEs may reach the server in either order, so the lines are sorted before
        // comparing.
        w.sort();
        QCOMPARE(w, (QStringList{"DELETE /api/notifications/n2", "DELETE /api/notifications/n3"}));
    }

    // The rows the view shows, through a load, a tap, a delete, read-all and a reload: a
    // sound model whose rows say what the records say, with each change signalled for its
    // rows alone.
    void rowsFollowTheList() {
        NotificationsState st;
        NotificationRows &rows = *st.rows();
        // The tester checks the model's consistency on every change and reports any breach as a
        // QtTest failure.
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counts(&rows, &NotificationRows::countChanged);
        loaded(st);
        QCOMPARE(rows.rowCount(), 3);
        // Going from empty to three rows signals countChanged exactly once.
        QCOMPARE(counts.size(), 1);
        // Looks up a role by its name through roleNames(), so the test does not depend on role
        // numbers.
        auto role = [&](int row, const char *name) { return rows.data(rows.index(row), rows.roleNames().key(name)); };
        QCOMPARE(role(0, "notifId").toString(), "7");
        QCOMPARE(role(0, "line").toString(), notifText(st.items().at(0).toMap()));
        QCOMPARE(role(0, "type").toString(), "file_shared");
        QCOMPARE(role(0, "ago").toString(), notifAgo("2026-01-01T00:00:00Z"));
        QCOMPARE(role(0, "unread").toBool(), true);
        QCOMPARE(role(1, "unread").toBool(), false);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        st.tap(0);
        // One dataChanged signal whose top-left and bottom-right are both row 0: only the tapped
        // row is redrawn.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 0);
        QCOMPARE(changed[0][1].toModelIndex().row(), 0);
        QCOMPARE(role(0, "unread").toBool(), false);
        QCOMPARE(role(0, "record").toMap().value("read"), QVariant(true));
        // Removing row 0 drops record 7, leaving n2 at row 0 and the unread n3 at row 1.
        st.remove(0);
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(role(0, "notifId").toString(), "n2");
        QCOMPARE(role(1, "unread").toBool(), true);
        run(st.markAll());
        QCOMPARE(role(1, "unread").toBool(), false);
        QCOMPARE(role(1, "record").toMap().value("read"), QVariant(true));
        // A new load shows what the backend says again.
        loaded(st);
        QCOMPARE(role(0, "unread").toBool(), true);
        QCOMPARE(role(2, "unread").toBool(), true);
    }

    void markAllShowsReadEvenWhenItFails() {
        NotificationsState st;
        loaded(st);
        lb.srv->on("POST", "/api/notifications/read", Response::json(500, "{}"));
        // Read-all sends {"all":true} and marks every row read locally, even though the server
        // answers 500.
        run(st.markAll());
        QCOMPARE(st.unread(), 0);
        for (const QVariant &v : st.items()) QCOMPARE(v.toMap().value("read"), QVariant(true));
        QCOMPARE(wire(), QStringList{R"(POST /api/notifications/read {"all":true})"});
    }

    // The bell reads at once, on every change of its refresh counter and on each tick of its
    // 60-s timer; a failed read keeps the count.
    void bellCounts() {
        // The reply is set up before the bell is built, because the bell reads the count as soon
        // as it is constructed.
        lb.srv->on("GET", "/api/notifications/unread-count", Response::json(200, R"({"unread":4})"));
        NotificationBellState bell;
        QTRY_COMPARE(bell.unread(), 4);
        QCOMPARE(bell.badge(), "4");
        QCOMPARE(bell.timer().interval(), 60000);
        QVERIFY(bell.timer().isActive());
        QSignalSpy changed(&bell, &NotificationBellState::unreadChanged);
        lb.srv->on("GET", "/api/notifications/unread-count", Response::json(200, R"({"unread":4})"));
        // A new refresh value triggers a second read, which is the second request since
        // construction.
        bell.setRefresh(1);
        QTRY_COMPARE(lb.srv->count(), size_t(2));
        testenv::spin(0);
        QCOMPARE(changed.count(), 0);  // the same count draws nothing
        lb.srv->on("GET", "/api/notifications/unread-count", Response::json(500, "{}"));
        // Emitting the timer's timeout directly stands for one tick without waiting 60 s.
        QMetaObject::invokeMethod(&bell.timer(), "timeout", Qt::DirectConnection);
        QTRY_COMPARE(lb.srv->count(), size_t(3));
        testenv::spin(0);
        // The failed read leaves the last good count of 4.
        QCOMPARE(bell.unread(), 4);
        lb.srv->on("GET", "/api/notifications/unread-count", Response::json(200, R"({"unread":120})"));
        bell.setRefresh(2);
        // A count of 120 is capped in the badge as "99+".
        QTRY_COMPARE(bell.badge(), "99+");
        // The bell only ever asks for the unread count, never for the list itself.
        for (const auto &r : lb.srv->requests()) QCOMPARE(r.target, "/api/notifications/unread-count");
    }
};

QTEST_MAIN(TstNotifications)
#include "tst_notifications.moc"
