// Task records and details, the edit and create bodies as they cross the wire, the members
// failure path, the paged list's query, stale replies, ranges and sorting, and the tasks
// tab's progress figure and event choices.
#include <QNetworkAccessManager>
#include <QtTest>
#include <condition_variable>
#include <mutex>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/tasks/tasklist.h"
#include "app/tasks/taskrecord.h"
#include "app/tasks/tasksheets.h"
#include "app/tasks/taskstab.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Parses a JSON object into the variant map the states take; text that is not JSON gives an empty
// map.
QVariantMap record(const QByteArray &json) { return QJsonDocument::fromJson(json).toVariant().toMap(); }

// Two members; the second has an empty name, so its label falls back to its email, and canAssign
// is true.
const char *kMembers = R"({"items":[{"id":"u2","name":"Mali","email":"mali@x.test"},)"
                       R"({"id":"u3","name":"","email":"ken@x.test"}],"canAssign":true})";

// One page reply whose totalPages is total / 25 rounded up, at least 1: 60 gives (60 + 24) / 25 =
// 3, and 0 gives 1. counts.all repeats the total, and DONE is always 1.
std::string pageReply(int page, int total, const char *items = "[]") {
    return QStringLiteral(R"({"items":%1,"page":%2,"total":%3,"totalPages":%4,"counts":{"all":%3,"DONE":1}})")
        .arg(items)
        .arg(page)
        .arg(total)
        .arg(std::max(1, (total + 24) / 25))
        .toStdString();
}
}  // namespace

class TstTasks : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

    // Every recorded request with exactly this method and path; paths are compared in their
    // percent-encoded form, as t%201 shows.
    std::vector<devserver::Recorded> requestsTo(const std::string &method, const std::string &path) {
        std::vector<devserver::Recorded> out;
        for (const auto &r : lb.srv->requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }
    void loadMembers(TaskMembers &team) { run(team.fetch()); }
    // 60 tasks, page 1 or 2 as asked.
    void serveSixtyTasks() {
        lb.srv->on("GET", "/api/m/tasks", [](const devserver::Request &r) {
            // Any query naming page=2 gets page 2 and every other one page 1, always of 60 tasks.
            const bool two = r.query.find("page=2") != std::string::npos;
            return Response::json(200, pageReply(two ? 2 : 1, 60));
        });
    }

private slots:
    void init() {
        // A new server, credential store and signed-in client with the default token for each
        // test; the toast is hidden so one left by an earlier test cannot pass the Toast checks.
        lb.start();
        lb.signIn();
        Toast::i().hide();
    }
    void cleanup() { lb.stop(); }

    void detailsFromRecords_data() {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("offered");
        const QStringList four{"TODO", "IN_PROGRESS", "DONE", "CANCELLED"};
        // done exactly true overrides any status; done given as text is ignored; an unknown status
        // is kept and appended after the four known ones; a null note takes the default passed to
        // TaskDetails.
        QTest::newRow("done wins over TODO") << QByteArray(R"({"status":"TODO","done":true})") << "DONE" << "default" << four;
        QTest::newRow("no status, no done") << QByteArray(R"({"text":"x"})") << "TODO" << "default" << four;
        QTest::newRow("done not exactly true") << QByteArray(R"({"status":"IN_PROGRESS","done":"yes"})") << "IN_PROGRESS"
                                               << "default" << four;
        QTest::newRow("unknown status kept and offered")
            << QByteArray(R"({"status":"BLOCKED","note":"wait"})") << "BLOCKED" << "wait" << four + QStringList{"BLOCKED"};
        QTest::newRow("null note takes the default") << QByteArray(R"({"note":null})") << "TODO" << "default" << four;
    }
    void detailsFromRecords() {
        QFETCH(QByteArray, task);
        QFETCH(QString, status);
        QFETCH(QString, note);
        QFETCH(QStringList, offered);
        TaskDetails d(record(task), "default");
        QCOMPARE(d.status(), status);
        QCOMPARE(d.note(), note);
        QCOMPARE(d.statuses(), offered);
    }

    // The PATCH as the backend receives it: text first, then the details in their order.
    void editBody_data() {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<bool>("canAssign");
        QTest::addColumn<QString>("assign");  // "-": untouched, "": unassign, else an id
        QTest::addColumn<bool>("clearDue");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        // The id holds a space, hence the encoded PATCH path; text and note are sent trimmed, and
        // u9 is not among the members.
        const QByteArray base =
            R"({"id":"t 1","text":"Old","status":"TODO","dueAt":"2025-03-14T05:00:00.000Z","assigneeId":"u9",)"
            R"("assignee":"Former","note":"  keep  "})";
        QTest::newRow("untouched outsider keeps the id")
            << base << true << "-" << false << "  Send minutes "
            << R"({"text":"Send minutes","assigneeId":"u9","dueAt":"2025-03-14T05:00:00.000Z","status":"TODO","note":"keep"})";
        QTest::newRow("unassigned, due cleared")
            << base << true << "" << true << "Send"
            << R"({"text":"Send","assigneeId":null,"dueAt":null,"status":"TODO","note":"keep"})";
        QTest::newRow("member chosen") << base << true << "u2" << false << "Send"
                                       << R"({"text":"Send","assigneeId":"u2","dueAt":"2025-03-14T05:00:00.000Z","status":"TODO","note":"keep"})";
        // Without the right to assign, the body has no assigneeId key at all, and a missing dueAt
        // is sent as null.
        QTest::newRow("no right to assign: no key")
            << QByteArray(R"({"id":"t 1","text":"x","status":"WAITING","note":"   "})") << false << "-" << false << "x"
            << R"({"text":"x","dueAt":null,"status":"WAITING","note":""})";
    }
    void editBody() {
        QFETCH(QByteArray, task);
        QFETCH(bool, canAssign);
        QFETCH(QString, assign);
        QFETCH(bool, clearDue);
        QFETCH(QString, text);
        QFETCH(QString, body);
        // canAssign comes from the members reply, so this row's flag decides whether the body may
        // carry an assignee.
        lb.srv->on("GET", "/api/m/task-members",
                   Response::json(200, canAssign ? kMembers : R"({"items":[],"canAssign":false})"));
        lb.srv->on("PATCH", "/api/m/tasks/t%201", Response::json(200, R"({"task":{}})"));
        EditTaskState st;
        st.setTask(record(task));
        loadMembers(*st.team());
        QCOMPARE(st.team()->canAssign(), canAssign);
        if (assign != "-") st.details()->chooseAssignee(assign);
        if (clearDue) st.details()->setDueAt({});
        QSignalSpy saved(&st, &EditTaskState::saved);
        // A successful save returns true and emits saved exactly once.
        QVERIFY(run(st.submit(text)));
        QCOMPARE(saved.count(), 1);
        const auto sent = requestsTo("PATCH", "/api/m/tasks/t%201");
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent[0].body), body);
    }

    void blankTextSendsNothing() {
        EditTaskState st;
        st.setTask(record(R"({"id":"t1","text":"x"})"));
        // Whitespace-only text fails at once: no request reaches the server and no error text is
        // set.
        QVERIFY(!run(st.submit(" \n\t ")));
        QCOMPARE(lb.srv->count(), size_t(0));
        QCOMPARE(st.error(), QString());
    }

    // The outsider assignee stays selectable, labelled by the record or by the fallback.
    void assigneeItems() {
        // The three cases: an outsider labelled by the record, an outsider labelled by the
        // fallback text, and an assignee already among the members, who is not listed twice.
        TaskDetails named(record(R"({"assigneeId":"u9","assignee":"Former"})"), {});
        TaskDetails nameless(record(R"({"assigneeId":"u9"})"), {});
        TaskDetails member(record(R"({"assigneeId":"u2"})"), {});
        const QVariantList members = record(kMembers).value("items").toList();
        const auto labels = [&](const TaskDetails &d) {
            QStringList out;
            for (const auto &i : d.assigneeItems(members)) out << i.toMap().value("label").toString();
            return out;
        };
        // Order: unassigned first, then any outsider, then the members by name, or by email when
        // the name is empty.
        QCOMPARE(labels(named), (QStringList{tx("task_unassigned"), "Former", "Mali", "ken@x.test"}));
        QCOMPARE(labels(nameless), (QStringList{tx("task_unassigned"), tx("task_current_assignee"), "Mali", "ken@x.test"}));
        QCOMPARE(labels(member), (QStringList{tx("task_unassigned"), "Mali", "ken@x.test"}));
    }

    // Members cannot be loaded: the row says so, saving sends no assignee; a retry recovers.
    void membersFailure() {
        lb.srv->on("GET", "/api/m/task-members", Response::json(500, R"({"error":"boom"})"), 1);
        lb.srv->on("PATCH", "/api/m/tasks/t1", Response::json(500, R"({"error":"boom"})"), 1);
        EditTaskState st;
        st.setTask(record(R"({"id":"t1","text":"x","assigneeId":"u2"})"));
        loadMembers(*st.team());
        // A failed members load sets teamError and removes the right to assign, so the PATCH below
        // omits assigneeId although the record names u2.
        QVERIFY(st.team()->teamError());
        QVERIFY(!st.team()->canAssign());
        QVERIFY(!run(st.submit("x")));
        // When tx returns the key itself, so there is no such translation, the expected message is
        // the generic one.
        QCOMPARE(st.error(), tx("err_boom") == "err_boom" ? tx("err_generic") : tx("err_boom"));
        QCOMPARE(QString::fromStdString(lb.srv->last().body), R"({"text":"x","dueAt":null,"status":"TODO","note":""})");

        lb.srv->on("GET", "/api/m/task-members", Response::json(200, kMembers));
        lb.srv->on("PATCH", "/api/m/tasks/t1", Response::json(200, R"({"task":{}})"));
        // Reloading on the same state clears teamError; the next save then carries the record's
        // assignee again.
        loadMembers(*st.team());
        QVERIFY(!st.team()->teamError());
        QCOMPARE(st.team()->members().size(), 2);
        QVERIFY(run(st.submit("x")));
        QCOMPARE(QString::fromStdString(lb.srv->last().body),
                 R"({"text":"x","assigneeId":"u2","dueAt":null,"status":"TODO","note":""})");
        // An earlier failure stays shown until another replaces it.
        QVERIFY(!st.error().isEmpty());
    }

    void normTaskSameWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("norm");
        QTest::newRow("blanks, capitals, line break") << "  Send   The MINUTES\n" << "send the minutes";
        // Tabs, the non-breaking space and the em space count as blanks just like the plain space.
        QTest::newRow("tabs and non-breaking space") << "\tBook\u00a0a\u2003room " << "book a room";
        QTest::newRow("empty") << "   " << "";
    }
    void normTaskSameWords() {
        QFETCH(QString, text);
        QFETCH(QString, norm);
        QCOMPARE(normTask(text), norm);
    }

    // Suggestions that exist are marked and never sent; the body keeps row order.
    void createFromSuggestions() {
        lb.srv->on("GET", "/api/m/task-members", Response::json(200, kMembers));
        lb.srv->on("POST", "/api/m/tasks", Response::json(200, R"({"created":2})"));
        CreateTasksState st;
        st.setProperty("eventId", "e1");
        st.setProperty("source", "session");
        st.setProperty("sessionId", "s1");
        st.setProperty("items", QVariantList{QVariantMap{{"text", "  Send the MINUTES "}},
                                             QVariantMap{{"text", "Book a room"}, {"note", "big one"}},
                                             QVariantMap{{"text", "Call Ken"}}});
        // Normalised, this equals the first suggestion, so row 0 is marked created and left out of
        // the selection.
        st.setExisting({"send the   minutes"});
        st.start();
        loadMembers(*st.team());
        auto row = [&](int i) { return qobject_cast<TaskRow *>(st.rows().at(i)); };
        QVERIFY(row(0)->created());
        QVERIFY(!row(0)->picked());
        row(0)->setPicked(true);  // a created row cannot be picked
        QVERIFY(!row(0)->picked());
        // selectable and count are both 2, rows 1 and 2; row 0 is excluded from both.
        QCOMPARE(st.selectable(), 2);
        QCOMPARE(st.count(), 2);
        QVERIFY(st.allPicked());
        // toggleAll clears every pick when all are picked, and picks them all again on the next
        // call.
        st.toggleAll();
        QCOMPARE(st.count(), 0);
        QVERIFY(!st.allPicked());
        st.toggleAll();
        st.addOwn();
        row(3)->setText("  ");  // blank: neither counted nor sent
        st.addOwn();
        // addOwn appends empty own rows, here at indexes 3 and 4.
        row(4)->setText(" Own one ");
        row(1)->details()->chooseAssignee("u3");
        row(1)->details()->setDueAt("2025-03-14T05:00:00.000Z");
        // Un-picking keeps the details.
        row(1)->setPicked(false);
        row(1)->setPicked(true);
        // Three picked rows with text, 1, 2 and 4; the blank row 3 and the created row 0 are left
        // out.
        QCOMPARE(st.count(), 3);
        QSignalSpy created(&st, &CreateTasksState::created);
        // The server's created count comes back as the result and is also carried by the created
        // signal.
        QCOMPARE(run(st.submit()), std::optional<qint64>(2));
        QCOMPARE(created.value(0).value(0).toInt(), 2);
        // Each item has an assigneeId, null when none was chosen, since the members reply allows
        // assigning; texts are trimmed and items follow row order.
        QCOMPARE(QString::fromStdString(lb.srv->last().body),
                 R"({"eventId":"e1","sessionId":"s1","source":"session","items":[)"
                 R"({"text":"Book a room","assigneeId":"u3","dueAt":"2025-03-14T05:00:00.000Z","status":"TODO","note":"big one"},)"
                 R"({"text":"Call Ken","assigneeId":null,"dueAt":null,"status":"TODO","note":""},)"
                 R"({"text":"Own one","assigneeId":null,"dueAt":null,"status":"TODO","note":""}]})");
    }

    void createEdgeCases_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("created");  // -1: the sheet stays open with an error
        QTest::newRow("count") << 200 << QByteArray(R"({"created":1})") << 1;
        // Without a count in a 2xx reply, the result is the number of items sent, here 1; a count
        // given as text is read as a number.
        QTest::newRow("2xx without a count closes with the number sent") << 200 << QByteArray(R"({"ok":true})") << 1;
        QTest::newRow("2xx with a text count") << 201 << QByteArray(R"({"created":"1"})") << 1;
        QTest::newRow("failure") << 500 << QByteArray(R"({"error":"boom"})") << -1;
    }
    void createEdgeCases() {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, created);
        lb.srv->on("POST", "/api/m/tasks", Response::json(status, reply.toStdString()));
        CreateTasksState st;
        st.setProperty("eventId", "e1");
        st.start();  // no suggestions: one empty own row
        QCOMPARE(st.rows().size(), 1);
        QCOMPARE(st.count(), 0);
        // An empty own row is not counted, so submit fails with select_none before any request.
        QVERIFY(!run(st.submit()));
        QCOMPARE(st.error(), tx("select_none"));
        QCOMPARE(lb.srv->count(), size_t(0));
        qobject_cast<TaskRow *>(st.rows().at(0))->setText("Typed");
        const auto result = run(st.submit());
        // On failure the result is empty and the rows stay for another try.
        QCOMPARE(result.has_value(), created >= 0);
        if (created >= 0) QCOMPARE(*result, qint64(created));
        else QCOMPARE(st.rows().size(), 1);
        // No members were loaded, so there is no assigneeId key; with sessionId and source unset,
        // the body sends null and manual.
        QCOMPARE(QString::fromStdString(lb.srv->last().body),
                 R"({"eventId":"e1","sessionId":null,"source":"manual","items":[)"
                 R"({"text":"Typed","dueAt":null,"status":"TODO","note":""}]})");
    }

    // The query in its order, form-encoded, eventId only when given.
    void pageQuery_data() {
        QTest::addColumn<QVariant>("eventId");
        QTest::addColumn<QString>("query");
        QTest::newRow("all events") << QVariant() << "page=1&pageSize=25&who=mine&status=all&sort=createdAt&direction=desc";
        // Form encoding of the event id: the space becomes +, a literal + becomes %2B, and ä its
        // UTF-8 bytes %C3%A4.
        QTest::newRow("one event")
            << QVariant("e 1+ä") << "page=1&pageSize=25&who=mine&status=all&sort=createdAt&direction=desc&eventId=e+1%2B%C3%A4";
    }
    void pageQuery() {
        QFETCH(QVariant, eventId);
        QFETCH(QString, query);
        lb.srv->on("GET", "/api/m/tasks", Response::json(200, pageReply(1, 0)));
        TaskListState st;
        st.setEventId(eventId);
        QCOMPARE(lb.srv->count(), size_t(0));  // settings before the first load send nothing
        run(st.load());
        QCOMPARE(QString::fromStdString(lb.srv->last().query), query);
        QCOMPARE(lb.srv->last().method, std::string("GET"));
        // With no tasks the range reads 0–0 / 0, and with a single page neither direction is open.
        QCOMPARE(st.rangeText(), QStringLiteral("0–0 / 0"));
        QVERIFY(!st.hasPrev());
        QVERIFY(!st.hasNext());
    }

    void rangeTexts_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        // The range is (page − 1) × size + 1 to the smaller of page × size and total: page 2 of 60
        // gives 26–50, page 3 gives 51–60, and no tasks give 0–0.
        QTest::newRow("none") << 1 << 25 << 0 << "0–0 / 0";
        QTest::newRow("page 2 of 60") << 2 << 25 << 60 << "26–50 / 60";
        QTest::newRow("last, short page") << 3 << 25 << 60 << "51–60 / 60";
        QTest::newRow("one page") << 1 << 100 << 7 << "1–7 / 7";
    }
    void rangeTexts() {
        QFETCH(int, page);
        QFETCH(int, size);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(TaskListState::rangeText(page, size, total), text);
    }

    // The same key again flips the direction, another key sorts ascending; both go to page 1.
    void sortToggling() {
        serveSixtyTasks();
        TaskListState st;
        st.start();
        // start loads asynchronously, so QTRY polls until the first request has been answered.
        QTRY_VERIFY(!st.loading() && lb.srv->count() == 1);
        st.next();
        QTRY_COMPARE(st.page(), 2);
        QTRY_VERIFY(!st.loading());
        QCOMPARE(st.rangeText(), QStringLiteral("26–50 / 60"));
        // The label of the current key shows its direction now and the one a toggle would give.
        QCOMPARE(st.sortItems().value(0).toMap().value("label").toString(), tx("m_created") + " ↓ → ↑");
        st.chooseSort("createdAt");
        // The server count climbs by one per load: 1 the first page, 2 the next page, 3 the
        // toggle, 4 the new key, 5 the page size.
        QTRY_VERIFY(!st.loading() && lb.srv->count() == 3);
        QCOMPARE(st.direction(), QStringLiteral("asc"));
        QCOMPARE(st.page(), 1);
        QCOMPARE(st.sortLabel(), tx("m_created") + " ↑");
        st.chooseSort("dueAt");
        QTRY_VERIFY(!st.loading() && lb.srv->count() == 4);
        QCOMPARE(QString::fromStdString(lb.srv->last().query),
                 "page=1&pageSize=25&who=mine&status=all&sort=dueAt&direction=asc");
        // Without showEvent the event key is not offered.
        for (const auto &i : st.sortItems()) QVERIFY(i.toMap().value("value") != "event");
        // The current page size again: page 1 and a reload.
        st.choosePageSize(25);
        QTRY_VERIFY(!st.loading() && lb.srv->count() == 5);
    }

    // Scope changes keep the filter and go to page 1; a new reloadTick reloads the same page.
    void ownerSettings() {
        serveSixtyTasks();
        TaskListState st;
        st.start();
        // Trace of the count: 1 start, 2 the filter, 3 the next page, 4 the tick reloading page 2,
        // 5 the new scope back on page 1 with the filter kept.
        QTRY_VERIFY(!st.loading() && lb.srv->count() == 1);
        st.setFilter("DONE");
        QTRY_VERIFY(!st.loading() && lb.srv->count() == 2);
        st.next();
        QTRY_VERIFY(!st.loading() && lb.srv->count() == 3);
        st.setReloadTick(1);
        QTRY_VERIFY(!st.loading() && lb.srv->count() == 4);
        QCOMPARE(QString::fromStdString(lb.srv->last().query),
                 "page=2&pageSize=25&who=mine&status=DONE&sort=createdAt&direction=desc");
        st.setWho("all");
        QTRY_VERIFY(!st.loading() && lb.srv->count() == 5);
        QCOMPARE(QString::fromStdString(lb.srv->last().query),
                 "page=1&pageSize=25&who=all&status=DONE&sort=createdAt&direction=desc");
    }

    // Two quick filter changes: the first reply, arriving last, is dropped and does not end
    // the newer request's loading.
    void staleReplyDropped() {
        std::mutex m;
        std::condition_variable cv;
        bool secondAnswered = false;
        lb.srv->on("GET", "/api/m/tasks", [&](const devserver::Request &r) {
            if (r.query.find("status=TODO") != std::string::npos) {
                std::unique_lock lock(m);
                cv.wait_for(lock, std::chrono::seconds(20), [&] { return secondAnswered; });
                return Response::json(200, pageReply(1, 1, R"([{"id":"old","text":"stale"}])"));
            }
            return Response::json(200, pageReply(1, 1, R"([{"id":"new","text":"fresh"}])"));
        });
        // Counts replies at the network manager whether or not the list accepts them, so the test
        // knows when the stale one has landed.
        QSignalSpy finished(&Api::i().http(), &QNetworkAccessManager::finished);
        TaskListState st;
        // Two filter changes in a row start two loads; only the latest may set items and end
        // loading.
        st.setFilter("TODO");
        st.setFilter("DONE");
        QTRY_VERIFY(!st.loading());
        QCOMPARE(st.items().value(0).toMap().value("id").toString(), "new");
        {
            std::lock_guard lock(m);
            secondAnswered = true;
        }
        cv.notify_all();
        QTRY_COMPARE(finished.count(), 2);
        // A few passes of the event loop let any handling of the stale reply run before the
        // checks.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCOMPARE(st.items().value(0).toMap().value("id").toString(), "new");
        QVERIFY(!st.loading());
    }

    void badReplies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("wantsCounts");
        QTest::addColumn<bool>("failed");
        // A missing or fractional page fails the load; missing counts fail it only when counts are
        // wanted.
        QTest::newRow("no page") << QByteArray(R"({"items":[],"counts":{}})") << false << true;
        QTest::newRow("page not whole") << QByteArray(R"({"items":[],"page":1.5,"counts":{}})") << false << true;
        QTest::newRow("no counts, counts wanted") << QByteArray(R"({"items":[],"page":1})") << true << true;
        QTest::newRow("no counts, none wanted") << QByteArray(R"({"items":[],"page":1})") << false << false;
    }
    void badReplies() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, wantsCounts);
        QFETCH(bool, failed);
        lb.srv->on("GET", "/api/m/tasks", Response::json(200, pageReply(1, 3, R"([{"id":"a"}])")), 1);
        TaskListState st;
        st.setProperty("wantsCounts", wantsCounts);
        // A good one-item page is loaded first, so a later failure can be shown to keep it.
        run(st.load());
        lb.srv->on("GET", "/api/m/tasks", Response::json(200, reply.toStdString()));
        run(st.load());
        // failed reflects only the latest load.
        QCOMPARE(st.failed(), failed);
        // After a failure the last good page stays.
        if (failed) QCOMPARE(st.items().size(), 1);
    }

    void deleteTask() {
        lb.srv->on("DELETE", "/api/m/tasks/t1", Response::json(500, R"({"error":"boom"})"), 1);
        lb.srv->on("GET", "/api/m/tasks", Response::json(200, pageReply(1, 0)));
        TaskListState st;
        QSignalSpy changed(&st, &TaskListState::changed);
        run(st.removeTask("t1"));
        // A failed delete shows an error toast, emits no changed and does not reload: the one
        // request counted is the DELETE itself.
        QVERIFY(Toast::i().error());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(lb.srv->count(), size_t(1));  // no reload after a failure
        lb.srv->on("DELETE", "/api/m/tasks/t1", Response::json(200, R"({"ok":true})"));
        run(st.removeTask("t1"));
        QCOMPARE(Toast::i().text(), tx("deleted"));
        QCOMPARE(changed.count(), 1);
        // After success the list reloads once, asynchronously.
        QTRY_COMPARE(requestsTo("GET", "/api/m/tasks").size(), size_t(1));
    }

    void progress_data() {
        QTest::addColumn<QVariantMap>("counts");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("fraction");
        // Cancelled tasks leave the total: of is all − CANCELLED and done is DONE. 1 of 8 is
        // 12.5%, rounded to 13; 3 done of 4 − 1 = 3 is 100; all cancelled shows 0 of 0 without
        // dividing by zero; empty counts or all 0 hide the figure.
        QTest::newRow("none yet") << QVariantMap{} << false << 0 << 0 << 0 << 0.0;
        QTest::newRow("all 0") << QVariantMap{{"all", 0}} << false << 0 << 0 << 0 << 0.0;
        QTest::newRow("12.5 rounds up") << QVariantMap{{"all", 8}, {"DONE", 1}} << true << 1 << 8 << 13 << 0.125;
        QTest::newRow("a third") << QVariantMap{{"all", 3}, {"DONE", 1}, {"CANCELLED", 0}} << true << 1 << 3 << 33
                                 << 1.0 / 3;
        QTest::newRow("all cancelled") << QVariantMap{{"all", 2}, {"CANCELLED", 2}} << true << 0 << 0 << 0 << 0.0;
        QTest::newRow("cancelled left out") << QVariantMap{{"all", 4}, {"DONE", 3}, {"CANCELLED", 1}} << true << 3 << 3
                                            << 100 << 1.0;
    }
    void progress() {
        QFETCH(QVariantMap, counts);
        QFETCH(bool, shown);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, percent);
        QFETCH(double, fraction);
        const TaskProgress p = taskProgress(counts);
        QCOMPARE(p.shown, shown);
        if (!shown) return;
        QCOMPARE(p.done, a);
        QCOMPARE(p.of, b);
        QCOMPARE(p.percent, percent);
        QCOMPARE(p.fraction, fraction);
    }

    // Only events the user may change, at most 15, labelled by name and date.
    void eventChoices() {
        // The viewer-access event is dropped, and the 20 extra ones fill the list up to the cap of
        // 15. A numeric id becomes text, and the label joins name and date with ·, or is the date
        // alone when there is no name.
        QVariantList events{QVariantMap{{"id", "v"}, {"name", "Shared"}, {"access", "viewer"}},
                            QVariantMap{{"id", 7}, {"name", "Undated"}},
                            QVariantMap{{"id", "d"}, {"name", "Dated"}, {"date", "2025-03-15T10:00:00"}},
                            QVariantMap{{"id", "n"}, {"date", "2025-03-15T10:00:00"}}};
        for (int i = 0; i < 20; ++i) events << QVariantMap{{"id", QString("x%1").arg(i)}, {"name", "More"}};
        const QVariantList c = taskEventChoices(events);
        QCOMPARE(c.size(), 15);
        QCOMPARE(c[0].toMap().value("value").toString(), "7");
        QCOMPARE(c[0].toMap().value("label").toString(), "Undated");
        QCOMPARE(c[1].toMap().value("label").toString(), "Dated · 15 Mar 2025");
        QCOMPARE(c[2].toMap().value("label").toString(), "15 Mar 2025");
    }

    // The tab's flow: events load, then the choices; a failure is an error toast.
    void newTaskEvents() {
        lb.srv->on("GET", "/api/events", Response::json(500, R"({"error":"boom"})"), 1);
        TasksTabState st;
        QSignalSpy ready(&st, &TasksTabState::eventsReady);
        // A failed load shows an error toast and emits no eventsReady; a successful one emits it
        // once with the choices built from the reply.
        run(st.loadEvents());
        QVERIFY(Toast::i().error());
        QCOMPARE(ready.count(), 0);
        lb.srv->on("GET", "/api/events", Response::json(200, R"({"items":[{"id":"e1","name":"Only"}]})"));
        run(st.loadEvents());
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready[0][0].toList().size(), 1);
    }
};

QTEST_MAIN(TstTasks)
#include "tst_tasks.moc"
