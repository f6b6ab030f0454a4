// The dashboard against the stand-in: the 8-second reload while a session runs, which events
// and tasks it lists, overlapping loads, and deleting a task after confirming.
#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include <future>

#include "app/core/api.h"
#include "app/home/homestate.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "support/fakes.h"
#include "support/testenv.h"
#include "quickfind.h"

using devserver::Response;
using homeview::findItem;
using testenv::run;

namespace {
// One active session, so the dashboard polls. audioSec 3725 is 1 h 2 min 5 s, which the tests
// expect in tile 2 as "1:02:05".
const char *kActive = R"({"stats":{"events":3,"done":1,"sessions":2,"audioSec":3725,"openTodos":4},)"
                      R"("active":[{"id":"s1","title":"Sync","event":"Weekly","status":"TRANSCRIBING","progress":40}]})";
// No active session and no audioSec, so a load of this reply arms no timer and tile 2 reads
// "00:00".
const char *kIdle = R"({"stats":{"events":3,"done":2,"sessions":2,"openTodos":4},"active":[]})";

// An ISO date-time string for today moved by fromToday days. For example, day(1) is tomorrow's
// date followed by "T10:00:00".
QString day(int fromToday, const QString &time = "10:00:00") {
    return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate) + "T" + time;
}

// The "id" of each entry, in list order. An entry that is not a map gives an empty string.
QStringList ids(const QVariantList &list) {
    QStringList out;
    for (const auto &v : list) out << v.toMap().value("id").toString();
    return out;
}

// Every change signal of the state and of its list of sessions, recorded by name.
struct ChangeLog {
    // Each spy paired with its name. Held by unique_ptr because QSignalSpy, a QObject, cannot be
    // copied or moved inside the vector.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
    // Spies on the notify signal of each property HomeState itself declares. Starting at
    // propertyOffset skips QObject's own properties. It then adds the model and count signals of
    // the session list.
    explicit ChangeLog(HomeState &st) {
        const QMetaObject *mo = st.metaObject();
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            if (p.hasNotifySignal())
                spies.emplace_back(p.name(), std::make_unique<QSignalSpy>(&st, p.notifySignal()));
        }
        ActiveList *list = st.activeList();
        spies.emplace_back("rowsInserted", std::make_unique<QSignalSpy>(list, &QAbstractItemModel::rowsInserted));
        spies.emplace_back("rowsRemoved", std::make_unique<QSignalSpy>(list, &QAbstractItemModel::rowsRemoved));
        spies.emplace_back("modelReset", std::make_unique<QSignalSpy>(list, &QAbstractItemModel::modelReset));
        spies.emplace_back("layoutChanged", std::make_unique<QSignalSpy>(list, &QAbstractItemModel::layoutChanged));
        spies.emplace_back("dataChanged", std::make_unique<QSignalSpy>(list, &QAbstractItemModel::dataChanged));
        spies.emplace_back("count", std::make_unique<QSignalSpy>(list, &ActiveList::countChanged));
    }
    // Lists only the spies that caught something, as "name xN", in the order they were made. An
    // empty list means nothing at all was emitted.
    QStringList fired() const {
        QStringList out;
        for (const auto &[name, spy] : spies)
            if (!spy->isEmpty()) out << QStringLiteral("%1 x%2").arg(name).arg(spy->count());
        return out;
    }
};

// Counts recorded requests whose method and path match exactly. The path is compared in its
// encoded form, for example "/api/m/tasks/t%201".
int countOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    int n = 0;
    for (const auto &r : srv.requests()) n += r.method == method && r.path == path;
    return n;
}
}  // namespace

class TstHome : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;

    // Default empty tasks and events lists, so that the home loads in each test do not fail on
    // those two routes.
    void serveLists(const std::string &tasks = R"({"items":[]})", const std::string &events = R"({"items":[]})") {
        srv->on("GET", "/api/m/tasks", Response::json(200, tasks));
        srv->on("GET", "/api/events", Response::json(200, events));
    }

private slots:
    // A new server for each test, fake credentials, and the app reset to that origin. English is
    // set so the expected texts match. The session's user "ann" gives the avatar "A".
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp(srv->origin());
        run(I18n::instance().setLang("en"));
        run(Api::i()._session(QVariantMap{{"token", "tok"}, {"user", QVariantMap{{"name", "ann"}}}}));
    }
    void cleanup() { srv.reset(); }

    void reloadsEvery8SecondsWhileASessionRuns() {
        serveLists();
        srv->on("GET", "/api/m/home", Response::json(200, kIdle));
        // The count limits this rule to two replies. Loads one and two get kActive, and the third
        // falls back to kIdle.
        srv->on("GET", "/api/m/home", Response::json(200, kActive), 2);  // newer rules win
        HomeState st;
        QTimer &timer = st.refreshTimer();
        run(st.reload());
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 8000);
        QVERIFY(timer.isSingleShot());
        QCOMPARE(st.active().size(), 1);
        // Tile 2 shows the audio time. 3725 s becomes "1:02:05".
        QCOMPARE(st.tiles().at(2).toMap().value("value").toString(), "1:02:05");

        // The timer's turn: another load, still active, armed again.
        QMetaObject::invokeMethod(&timer, "timeout");
        // Emitting timeout by name stands in for the 8 s wait and must start a second home load.
        QTRY_COMPARE(countOf(*srv, "GET", "/api/m/home"), 2);
        QTRY_VERIFY(!st.inFlight());
        QVERIFY(timer.isActive());

        // The session finished: the next load starts no timer.
        QMetaObject::invokeMethod(&timer, "timeout");
        QTRY_COMPARE(countOf(*srv, "GET", "/api/m/home"), 3);
        QTRY_VERIFY(!st.inFlight());
        QVERIFY(!timer.isActive());
        QVERIFY(st.active().isEmpty());
        QCOMPARE(st.tiles().at(2).toMap().value("value").toString(), "00:00");  // no audioSec
    }

    // The first load takes the one-shot kActive reply and arms the poll. The second gets the 500:
    // no timer is armed, but the earlier content stays and the failure is set.
    void failedLoadStopsPollingAndKeepsTheContent() {
        serveLists();
        srv->on("GET", "/api/m/home", Response::json(500, R"({"error":"boom"})"));
        srv->on("GET", "/api/m/home", Response::json(200, kActive), 1);
        HomeState st;
        run(st.reload());
        QVERIFY(st.refreshTimer().isActive());
        st.refreshTimer().stop();  // as if it had fired
        run(st.reload());
        QVERIFY(!st.refreshTimer().isActive());
        QVERIFY(st.loaded());
        QCOMPARE(st.active().size(), 1);
        QVERIFY(!st.failure().isEmpty());
    }

    // A failed load that is not the poll's own (F5, a return from a page, a saved task) keeps
    // what is shown and leaves the pending poll alone: the dashboard goes on polling and the
    // next poll that answers clears the failure.
    void failedReloadKeepsPolling_data() {
        // The two reload kinds that are not the poll's own, passed as ints and cast back in the
        // test.
        QTest::addColumn<int>("kind");
        QTest::newRow("F5") << int(HomeState::Kind::Pull);
        QTest::newRow("quiet reload") << int(HomeState::Kind::Quiet);
    }
    void failedReloadKeepsPolling() {
        QFETCH(int, kind);
        serveLists();
        srv->on("GET", "/api/m/home", Response::json(200, kActive));
        HomeState st;
        QTimer &timer = st.refreshTimer();
        timer.setInterval(700);  // the 8 s themselves are checked above
        run(st.reload());
        QVERIFY(timer.isActive());
        // A one-time 500 for the next load only. Later polls get kActive again, which is how the
        // failure clears.
        srv->on("GET", "/api/m/home", Response::json(500, R"({"error":"boom"})"), 1);
        run(st.reload(HomeState::Kind(kind)));
        QVERIFY(!st.failure().isEmpty());
        QCOMPARE(st.active().size(), 1);
        QVERIFY(timer.isActive());
        // Home loads counted after the failed one. Two more must follow from polling alone.
        const size_t failed = srv->count("GET", "/api/m/home");
        QTRY_VERIFY(srv->count("GET", "/api/m/home") >= failed + 2);  // two more polls came
        QTRY_VERIFY(st.failure().isEmpty());
        // The timer may be between firing and the reload it started, so either it is armed or a
        // load is out.
        QVERIFY(timer.isActive() || st.inFlight());
    }

    // With nothing loaded yet, the failure text is shown and no poll is armed.
    void firstLoadFailureShowsTheFailure() {
        serveLists();
        srv->on("GET", "/api/m/home", Response::json(503, R"({"error":"request_failed"})"));
        HomeState st;
        run(st.reload());
        QVERIFY(!st.loaded());
        QCOMPARE(st.failure(), "The request failed. Please try again.");
        QVERIFY(!st.refreshTimer().isActive());
    }

    // Failing tasks and events routes only empty those lists. Only the home route's failure sets
    // the failure text.
    void failedListsShowAsEmpty() {
        srv->on("GET", "/api/m/home", Response::json(200, kIdle));
        srv->on("GET", "/api/m/tasks", Response::json(500, R"({"error":"boom"})"));
        srv->on("GET", "/api/events", Response::json(500, R"({"error":"boom"})"));
        HomeState st;
        run(st.reload());
        QVERIFY(st.loaded());
        QVERIFY(st.failure().isEmpty());
        QVERIFY(st.upcoming().isEmpty());
        QVERIFY(st.dueTasks().isEmpty());
    }

    // An older load that ends last must not bring back what a newer one no longer has.
    void onlyTheNewestLoadApplies() {
        srv->on("GET", "/api/m/home", Response::json(200, kIdle));
        srv->on("GET", "/api/events", Response::json(200, R"({"items":[]})"));
        srv->on("GET", "/api/m/tasks", Response::json(200, R"({"items":[]})"));
        // A one-shot, delayed tasks reply holding an old task. Only the first load's tasks request
        // gets it, 300 ms late. The newer load gets the empty list at once.
        srv->on("GET", "/api/m/tasks", [](const devserver::Request &) {
            Response r = Response::json(200, QStringLiteral(R"({"items":[{"id":"t1","text":"old","dueAt":"%1"}]})")
                                                 .arg(day(1)).toStdString());
            r.delayMs = 300;
            return r;
        }, 1);
        HomeState st;
        auto older = st.reload();
        // The newer load starts only once the older one's tasks request is out, so the older one
        // ends last.
        QTRY_COMPARE(countOf(*srv, "GET", "/api/m/tasks"), 1);
        run(st.reload());
        run(std::move(older));
        // The older load finished after the newer one, and its old task is not shown.
        QVERIFY(st.dueTasks().isEmpty());
    }

    // A poll that brings what is shown changes nothing: no signal, so nothing redraws.
    void equalReplyEmitsNoChange_data() {
        // The second reply is either identical to the first or has s1's progress moved from 40 to
        // 55. The latter must give exactly one dataChanged.
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("fired");
        QTest::newRow("equal") << QString(kActive) << QStringList{};
        QString moved = kActive;
        moved.replace(R"("progress":40)", R"("progress":55)");
        QTest::newRow("one progress moved") << moved << QStringList{"dataChanged x1"};
    }
    void equalReplyEmitsNoChange() {
        QFETCH(QString, second);
        QFETCH(QStringList, fired);
        // One overdue task and one event two days ahead. The lists have content, which an equal
        // reply must also leave alone.
        serveLists(QStringLiteral(R"({"items":[{"id":"t1","text":"a","dueAt":"%1"}]})").arg(day(-1)).toStdString(),
                   QStringLiteral(R"({"items":[{"id":"e1","name":"b","date":"%1"}]})").arg(day(2)).toStdString());
        srv->on("GET", "/api/m/home", Response::json(200, kActive));
        HomeState st;
        run(st.reload());
        QVERIFY(st.loaded());
        // A newer rule that replaces the reply of the second load with this row's body.
        srv->on("GET", "/api/m/home", Response::json(200, second.toStdString()));
        // Created after the first load, so only signals from the second load are logged.
        ChangeLog log(st);
        run(st.reload());  // a quiet load, as the timer's
        QCOMPARE(countOf(*srv, "GET", "/api/m/home"), 2);
        QCOMPARE(log.fired(), fired);
        QVERIFY(st.refreshTimer().isActive());
    }

    // The next poll is armed only once no load is in flight; a pull is not ignored while a
    // load runs, shows the spinner until it ends, and the newest load's reply is the one shown.
    void pollWaitsForLoadsInFlight() {
        serveLists();
        srv->on("GET", "/api/m/home", Response::json(200, kActive));
        HomeState st;
        QTimer &timer = st.refreshTimer();
        run(st.reload());
        QVERIFY(timer.isActive());

        // The server handler blocks on this promise. Release sets it once, from release() or when
        // the scope ends, so the handler is never left waiting after an early return.
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        struct Release {
            std::promise<void> &p;
            bool done = false;
            void operator()() { if (!done) { done = true; p.set_value(); } }
            ~Release() { (*this)(); }
        } release{gate};
        // A one-shot handler that blocks until release and then answers kIdle, which has no
        // sessions.
        srv->on("GET", "/api/m/home", [open](const devserver::Request &) {
            open.wait();
            return Response::json(200, kIdle);
        }, 1);
        QSignalSpy spinner(&st, &HomeState::refreshingChanged);
        auto slow = st.reload();  // quiet, like the timer's
        // A quiet load in flight stops the timer. The next poll is not armed until no load is out.
        QVERIFY(!timer.isActive());
        QTRY_COMPARE(countOf(*srv, "GET", "/api/m/home"), 2);
        // A quiet load shows no spinner.
        QCOMPARE(spinner.count(), 0);

        auto pulled = st.reload(HomeState::Kind::Pull);
        QVERIFY(st.refreshing());
        run(std::move(pulled));
        QCOMPARE(countOf(*srv, "GET", "/api/m/home"), 3);
        // Two refreshingChanged signals: the pull turned the spinner on, then off when it ended.
        QCOMPARE(spinner.count(), 2);
        QVERIFY(!st.refreshing());
        // The pull got kActive, because the one-shot slow rule was already used by the quiet load.
        QCOMPARE(st.active().size(), 1);
        QVERIFY(!timer.isActive());  // the slow load is still out

        release();
        run(std::move(slow));
        QCOMPARE(st.active().size(), 1);  // older than the pull: not applied
        QVERIFY(timer.isActive());
    }

    // The list of sessions follows a new reply row by row; the view keeps what stayed.
    void sessionListMerges_data() {
        // A layout is a space-separated list of ids, where "*" marks a session with other
        // progress. expected is the signal log the assign must produce.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("from empty") << "" << "a b c" << QStringList{"ins 0-2"};
        QTest::newRow("to empty") << "a b c" << "" << QStringList{"rem 0-2"};
        QTest::newRow("one finished") << "a b c d" << "a b d" << QStringList{"rem 2-2"};
        QTest::newRow("one started first") << "a b" << "n a b" << QStringList{"ins 0-0"};
        QTest::newRow("content moved") << "a b c" << "a b* c" << QStringList{"chg 1"};
        // From "a* b c d*" to "a x y d": a and d stay with new progress (chg 0 and chg 3), b and c
        // go as one block 1-2, and x and y come in at 1-2.
        QTest::newRow("middle replaced, ends changed") << "a* b c d*" << "a x y d" << QStringList{"chg 0", "rem 1-2", "ins 1-2", "chg 3"};
        QTest::newRow("same") << "a b" << "a b" << QStringList{};
    }
    void sessionListMerges() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, expected);
        // "b*" is session b with other content.
        auto rows = [](const QString &layout) {
            QVariantList out;
            for (const QString &w : layout.split(' ', Qt::SkipEmptyParts))
                out << QVariantMap{{"id", QString(w).remove('*')}, {"progress", w.endsWith('*') ? 50 : 10}};
            return out;
        };
        ActiveList list;
        // Assigned before the spies are connected, so the starting rows are not logged.
        list.assign(rows(before));
        QStringList seen;
        connect(&list, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int a, int b) { seen << QStringLiteral("ins %1-%2").arg(a).arg(b); });
        connect(&list, &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int a, int b) { seen << QStringLiteral("rem %1-%2").arg(a).arg(b); });
        connect(&list, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &a, const QModelIndex &) { seen << QStringLiteral("chg %1").arg(a.row()); });
        connect(&list, &QAbstractItemModel::modelReset, this, [&] { seen << "reset"; });
        // assign returns true only when something changed. The "same" row expects false and no
        // signals.
        QCOMPARE(list.assign(rows(after)), !expected.isEmpty());
        QCOMPARE(seen, expected);
        QCOMPARE(list.rows(), rows(after));
        QCOMPARE(list.rowCount(), int(rows(after).size()));
        // The first row's IdRole data must match the new first id, so the roles follow the rows.
        if (list.rowCount()) QCOMPARE(list.data(list.index(0), ActiveList::IdRole), rows(after).first().toMap().value("id"));
    }

    void avatarInitial_data() {
        // The initial is the name's first character as is, upper-cased in the plain rows, and "?"
        // for an empty name. A leading space is kept. A character outside the basic plane, two
        // UTF-16 units, comes back whole, not as half a pair.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("plain") << "ann" << "A";
        QTest::newRow("as it is, leading space kept") << " ann" << " ";
        QTest::newRow("accented") << QString::fromUtf8("émile") << QString::fromUtf8("É");
        QTest::newRow("Thai") << QString::fromUtf8("สมชาย") << QString::fromUtf8("ส");
        QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\x90\x90\xA8x") << QString::fromUtf8("\xF0\x90\x90\x80");
    }
    void avatarInitial() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(HomeState::initialOf(name), initial);
    }

    void upcomingEvents_data() {
        QTest::addColumn<QVariantList>("events");
        QTest::addColumn<QStringList>("shown");
        auto ev = [](const char *id, const QVariant &date, QVariantMap more = {}) {
            more.insert("id", id);
            if (date.isValid()) more.insert("date", date);
            return QVariant(more);
        };
        // Midnight today still counts as upcoming, while the last minute of yesterday does not.
        QTest::newRow("today at midnight, not yesterday")
            << QVariantList{ev("a", day(0, "00:00:00")), ev("b", day(-1, "23:59:00"))} << QStringList{"a"};
        // Ended events, viewer access, a missing date and an unparsable date are all dropped. An
        // editor's event two days ahead is kept.
        QTest::newRow("ended, viewer, no date, unreadable")
            << QVariantList{ev("a", day(1), {{"endedAt", day(0)}}), ev("b", day(1), {{"access", "viewer"}}),
                            ev("c", {}), ev("d", "soon"), ev("e", day(2), {{"access", "editor"}})}
            << QStringList{"e"};
        // Seven events in shuffled order come back sorted by date, and only the first six are
        // listed.
        QTest::newRow("by date text, first six")
            << QVariantList{ev("g", day(7)), ev("a", day(1)), ev("c", day(3)), ev("b", day(2)), ev("f", day(6)),
                            ev("e", day(5)), ev("d", day(4))}
            << QStringList{"a", "b", "c", "d", "e", "f"};
    }
    void upcomingEvents() {
        QFETCH(QVariantList, events);
        QFETCH(QStringList, shown);
        QCOMPARE(ids(HomeState::upcomingOf(events, QDate::currentDate())), shown);
    }

    void dueTasks_data() {
        QTest::addColumn<QVariantList>("tasks");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("overdue");
        auto task = [](const char *id, const QVariant &dueAt, QVariantMap more = {}) {
            more.insert("id", id);
            if (dueAt.isValid()) more.insert("dueAt", dueAt);
            return QVariant(more);
        };
        // Done, cancelled and undated tasks are never listed. Only d, due tomorrow, is, and it is
        // not overdue.
        QTest::newRow("done, cancelled and undated never")
            << QVariantList{task("a", day(-2), {{"done", true}}), task("b", day(-2), {{"status", "CANCELLED"}}),
                            task("c", {}), task("d", day(1), {{"status", "TODO"}})}
            << QStringList{"d"} << 0;
        QVariantList nine;
        QStringList firstEight;
        // t9 is due nine days ago, down to t1 one day ago. Sorted by due date, t9 comes first, so
        // the first eight are t9 to t2.
        for (int i = 9; i >= 1; --i) nine << task(qPrintable(QString("t%1").arg(i)), day(-i));
        for (int i = 9; i >= 2; --i) firstEight << QString("t%1").arg(i);
        QTest::newRow("nine overdue: eight by due date, nine counted") << nine << firstEight << 9;
    }
    void dueTasks() {
        QFETCH(QVariantList, tasks);
        QFETCH(QStringList, listed);
        QFETCH(int, overdue);
        // dueOf is cut to kMaxDue here, which this row expects to be eight, while overdueOf counts
        // all nine.
        QCOMPARE(ids(HomeState::dueOf(tasks).mid(0, HomeState::kMaxDue)), listed);
        QCOMPARE(HomeState::overdueOf(tasks, QDate::currentDate()), overdue);
    }

    void overdueTasksTurnTheTileRed() {
        QVariantList items;
        for (int i = 1; i <= 9; ++i)
            items << QVariantMap{{"id", QString("t%1").arg(i)}, {"text", "x"}, {"dueAt", day(-i)}};
        serveLists(json::dump(json::fromVariant(QVariantMap{{"items", items}})).toStdString());
        srv->on("GET", "/api/m/home", Response::json(200, kIdle));
        HomeState st;
        run(st.reload());
        // Tile 3 takes its value "4" from the stats' openTodos. The label adds the nine overdue
        // from the tasks list, and any overdue turns it red.
        const QVariantMap tile = st.tiles().at(3).toMap();
        QCOMPARE(tile.value("value").toString(), "4");
        QCOMPARE(tile.value("label").toString(), "Open tasks · 9 overdue");
        QCOMPARE(tile.value("tone").toString(), "red");
        QCOMPARE(st.dueTasks().size(), 8);
        // "A" comes from the session user "ann" set in init.
        QCOMPARE(st.avatar(), "A");
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("kept") << false << 200 << "";
        QTest::newRow("deleted") << true << 200 << "Deleted";
        QTest::newRow("failed") << true << 404 << "This item no longer exists. It may have been deleted.";
    }
    void deleteAsksFirst() {
        QFETCH(bool, confirm);
        QFETCH(int, status);
        QFETCH(QString, toast);
        srv->on("GET", "/api/m/home", Response::json(200, kIdle));
        // A task id with a space and a text with markup. The DELETE path must carry the id encoded
        // as "t%201", and the text must show as plain text, not as bold markup.
        serveLists(QStringLiteral(R"({"items":[{"id":"t 1","text":"Call <b>Bo</b>","dueAt":"%1","event":"Sync"}]})")
                       .arg(day(1))
                       .toStdString());
        // The status chosen by the row answers each task delete. A non-200 reply carries a
        // not_found error, which gives the row's toast text.
        srv->on("DELETE", "/api/m/tasks/*", Response::json(status, status == 200 ? "{}" : R"({"error":"not_found"})"));
        // Hidden so that a toast left by an earlier test is not taken for this one's.
        Toast::i().hide();

        auto shown = homeview::open("HomeTab");
        QVERIFY(shown);
        QQuickView &view = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *row = nullptr;
        // The row item is named "due_" plus the task id, so the space in the id stays in the name.
        QTRY_VERIFY((row = findItem(view.rootObject(), "due_t 1")));
        QCOMPARE(findItem(row, "text")->property("text").toString(), "Call <b>Bo</b>");
        QCOMPARE(findItem(row, "text")->property("textFormat").toInt(), int(Qt::PlainText));
        auto *del = findItem(row, "delete");
        QVERIFY(del);
        // Clicks the centre of the delete button, mapped to scene coordinates for the view.
        QTest::mouseClick(&view, Qt::LeftButton, {}, del->mapToScene(QPointF(del->width() / 2, del->height() / 2)).toPoint());

        QQuickItem *dialog = nullptr;
        // Waits for the button the row will press, which also shows that the confirm dialog is
        // open.
        QTRY_VERIFY((dialog = findItem(view.contentItem(), confirm ? "confirmButton" : "keepButton")));
        QCOMPARE(findItem(view.contentItem(), "confirmText")->property("text").toString(), "Call <b>Bo</b>");
        // Home loads counted before the choice, so a reload after deleting shows as exactly one
        // more.
        const int loadsBefore = countOf(*srv, "GET", "/api/m/home");
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          dialog->mapToScene(QPointF(dialog->width() / 2, dialog->height() / 2)).toPoint());
        // Keeping closes the dialog, sends no delete and shows no toast.
        if (!confirm) {
            QTRY_VERIFY(!findItem(view.contentItem(), "keepButton"));
            QCOMPARE(countOf(*srv, "DELETE", "/api/m/tasks/t%201"), 0);
            QVERIFY(!Toast::i().showing());
            return;
        }
        QTRY_COMPARE(countOf(*srv, "DELETE", "/api/m/tasks/t%201"), 1);
        QTRY_VERIFY(Toast::i().showing());
        QCOMPARE(Toast::i().text(), toast);
        QCOMPARE(Toast::i().error(), status != 200);
        // Deleted: the tab reloads; failed: the list stays as it was.
        if (status == 200) QTRY_COMPARE(countOf(*srv, "GET", "/api/m/home"), loadsBefore + 1);
        else QCOMPARE(countOf(*srv, "GET", "/api/m/home"), loadsBefore);
    }
};

QTEST_MAIN(TstHome)
#include "tst_home.moc"
