// The event page against the stand-in: its three loads and what they give, the 6-second
// reload while work is in progress, overlapping loads, the layout by kind, the menu only once
// the event is there, end/reopen/delete, and the event summary's wait.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>
#include <ctime>
#include <QCoroTimer>
#include <future>

#include "app/core/api.h"
#include "app/core/fmt.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/eventdetailstate.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Body of the event's sessions route: the event object plus the sessions array under "items".
std::string page(const std::string &event, const std::string &sessions = "[]") {
    return R"({"event":)" + event + R"(,"items":)" + sessions + "}";
}
const std::string kEvent = R"({"id":"e1","name":"Offsite","kind":"EVENT","date":"2025-03-15T05:00:00.000Z",)"
                           R"("venue":"Hall","tag":"","summaryAt":"T1",)"
                           R"("summary":{"todos":["Share the notes","Book a room"]}})";
std::string sessionsWith(const char *status) {
    return std::string(R"([{"id":"s1","title":"Part 1","status":")") + status + R"(","progress":40}])";
}

// Counts requests whose method and path match exactly, with the query ignored.
int countOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    int n = 0;
    for (const auto &r : srv.requests()) n += r.method == method && r.path == path;
    return n;
}

// Runs the reload at once instead of after the timer's 6 s. Stopping the timer first means
// isActive afterwards shows only whether that load armed it again.
void fire(QTimer &t) {
    t.stop();
    QMetaObject::invokeMethod(&t, "timeout");
}
}  // namespace

class TstEventPage : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

    void serveRest(const std::string &catalog = R"({"open":2,"texts":["  share   THE notes "]})") {
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, catalog));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[{"id":"d1"},{"id":"d2"}]})"));
    }
    // "Passed in" is the title shown until the event itself has loaded.
    static std::unique_ptr<EventDetailState> state(bool single = false) {
        auto st = std::make_unique<EventDetailState>();
        st->setEventId("e1");
        st->setName("Passed in");
        st->setSingle(single);
        return st;
    }

private slots:
    void initTestCase() {
        // A fixed zone keeps the formatted date the same wherever the test runs. tzset makes the C
        // runtime pick up the new TZ.
        qputenv("TZ", "Asia/Bangkok");
        tzset();
    }
    void init() {
        lb.start();
        lb.signIn();
        Toast::i().hide();
    }
    void cleanup() { lb.stop(); }

    void threeLoadsAtOnceAndWhatTheyGive() {
        serveRest();
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, page(kEvent, R"([{"id":"s1","status":"DONE","durationSec":60},)"
                                                    R"({"id":"s2","status":"QUEUED"},)"
                                                    R"({"id":"s3","status":"DONE","durationSec":125}])")));
        auto st = state();
        QCOMPARE(st->title(), "Passed in");
        QVERIFY(!st->menuOffered());
        // One reload issues the sessions, catalog and docs requests. They may arrive in any order,
        // hence the sort before comparing.
        run(st->reload());

        QStringList sent;
        for (const auto &r : lb.srv->requests())
            sent << QString::fromStdString(r.method + " " + r.path + "?" + r.query);
        sent.sort();
        QCOMPARE(sent, (QStringList{"GET /api/docs?eventId=e1", "GET /api/events/e1/sessions?",
                                    "GET /api/m/tasks/catalog?eventId=e1"}));
        QCOMPARE(st->title(), "Offsite");
        QCOMPARE(st->meta(), "15 Mar 2025 · Hall");  // an empty tag counts as absent
        // Two DONE sessions, s1 and s3, which give 60 + 125 = 185 s, shown as 03:05. An EVENT that
        // is not single gets 4 tabs.
        QCOMPARE(st->doneCount(), 2);
        QCOMPARE(fmtTs(st->totalSec()), "03:05");
        QCOMPARE(st->openTasks(), 2);
        QCOMPARE(st->docCount(), 2);
        QCOMPARE(st->loadCount(), 1);
        QCOMPARE(st->tabCount(), 4);
        QVERIFY(st->menuOffered());
        // One of the two action items is a task already (case and blanks aside).
        QCOMPARE(st->todos().size(), 2);
        QCOMPARE(st->todosExisting(), 1);
        QVERIFY(st->reloadTimer().isActive());  // s2 is queued
    }

    void failedDocumentsCountAsNone() {
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":0,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(500, R"({"error":"boom"})"));
        lb.srv->on("GET", "/api/events/e1/sessions", Response::json(200, page(kEvent)));
        auto st = state();
        // -1 marks the count as not yet known. A failed documents request turns it into 0 without
        // setting failure.
        QCOMPARE(st->docCount(), -1);
        run(st->reload());
        QVERIFY(st->loaded());
        QCOMPARE(st->docCount(), 0);
        QVERIFY(st->failure().isEmpty());
    }

    void reloadsEvery6SecondsOnlyWhileWorkRunsAndAfterSuccess() {
        serveRest();
        lb.srv->on("GET", "/api/events/e1/sessions", Response::json(200, page(kEvent, sessionsWith("DONE"))));
        // As the steps below consume them, the replies come out as transcribing, transcribing,
        // 503, done, which is four sessions requests in all.
        lb.srv->on("GET", "/api/events/e1/sessions", Response::json(503, R"({"error":"busy"})"), 1);
        lb.srv->on("GET", "/api/events/e1/sessions", Response::json(200, page(kEvent, sessionsWith("TRANSCRIBING"))), 2);
        auto st = state();
        QTimer &timer = st->reloadTimer();
        run(st->reload());
        QVERIFY(timer.isActive());
        QVERIFY(timer.isSingleShot());
        QCOMPARE(timer.interval(), 6000);

        fire(timer);  // still transcribing: armed again
        QTRY_COMPARE(st->loadCount(), 2);
        QVERIFY(timer.isActive());

        fire(timer);  // this load fails: the data stays, no message, no timer
        QTRY_VERIFY(!st->failure().isEmpty());
        QVERIFY(!timer.isActive());
        // The failed load is not counted and the second load's sessions stay on the page.
        QCOMPARE(st->loadCount(), 2);
        QCOMPARE(st->sessions().value(0).toMap().value("status").toString(), "TRANSCRIBING");
        QVERIFY(!Toast::i().showing());

        run(st->reload());  // pulled by hand: all done, so no timer
        QCOMPARE(st->loadCount(), 3);
        QVERIFY(st->failure().isEmpty());
        QVERIFY(!timer.isActive());
        QCOMPARE(countOf(*lb.srv, "GET", "/api/events/e1/sessions"), 4);
    }

    void overlappingLoadsApplyOnlyTheNewest() {
        serveRest();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The held handler, registered once, answers the first request. The unlimited "newer"
        // reply answers every later one.
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, page(R"({"id":"e1","name":"newer"})")));
        lb.srv->on(
            "GET", "/api/events/e1/sessions",
            devserver::Handler([released](const devserver::Request &) {
                released.wait();
                return Response::json(200, page(R"({"id":"e1","name":"older"})"));
            }),
            1);
        auto st = state();
        auto older = st->reload();
        // The newer reload starts only once the older request is held at the server.
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events/e1/sessions"), 1);
        run(st->reload());
        QCOMPARE(st->title(), "newer");
        release.set_value();
        run(std::move(older));
        QCOMPARE(st->title(), "newer");
        // The older reply arriving last changes neither the title nor loadCount.
        QCOMPARE(st->loadCount(), 1);
    }

    void layoutFromTheFlagUntilTheKindIsKnown_data() {
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // Before the load, the flag alone decides: single gives 3 tabs, otherwise 4. After it, the
        // kind decides: EVENT gives 4, MEETING and INTERVIEW give 3.
        QTest::newRow("flag set, event") << true << "EVENT" << 3 << 4;
        QTest::newRow("flag unset, meeting") << false << "MEETING" << 4 << 3;
        QTest::newRow("flag set, interview") << true << "INTERVIEW" << 3 << 3;
    }
    void layoutFromTheFlagUntilTheKindIsKnown() {
        QFETCH(bool, flag);
        QFETCH(QString, kind);
        QFETCH(int, before);
        QFETCH(int, after);
        serveRest();
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, page(R"({"id":"e1","kind":")" + kind.toStdString() + R"("})")));
        auto st = state(flag);
        QCOMPARE(st->tabCount(), before);
        run(st->reload());
        QCOMPARE(st->tabCount(), after);
    }

    void meetingFetchesItsFinishedRecordingOnce() {
        serveRest();
        lb.srv->on("GET", "/api/sessions/s1",
                   Response::json(200, R"({"session":{"id":"s1","status":"DONE"},"summary":{"tldr":"Short","points":["a"]}})"));
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, page(R"({"id":"e1","kind":"MEETING"})", sessionsWith("DONE"))));
        auto st = state(true);
        run(st->reload());
        // A single MEETING with a DONE session also fetches that session, and its summary shows up
        // in firstPage.
        QTRY_COMPARE(st->firstPage().value("summary").toMap().value("tldr").toString(), "Short");
        run(st->reload());
        // Lets any late fetch reach the server before counting: the second reload must not ask for
        // s1 again.
        testenv::spin(0);
        QCOMPARE(countOf(*lb.srv, "GET", "/api/sessions/s1"), 1);
    }

    // The real page offscreen: no menu before the event has loaded (editing then would create
    // a second event), the menu once it has; the tab bar appears with the loaded layout.
    void pageOffersTheMenuOnlyOnceLoaded() {
        serveRest();
        lb.srv->on("GET", "/api/events/e1/sessions", Response::json(200, page(R"({"id":"e1","name":"Board","kind":"MEETING"})")));
        // The first sessions load fails, so the page opens on the failure panel. Its action
        // retries, and that load succeeds.
        lb.srv->on("GET", "/api/events/e1/sessions", Response::json(500, R"({"error":"boom"})"), 1);
        QQuickView view;
        view.engine()->addImportPath("qrc:/");
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 892);
        view.setInitialProperties({{"eventId", "e1"}, {"name", "From the list"}, {"single", false}});
        view.setSource(QUrl("qrc:/Tovimbra/EventDetailScreen.qml"));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QQuickItem *root = view.rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "failurePanel"));
        QVERIFY(!testenv::findVisible(root, "menuButton"));
        QVERIFY(!testenv::findVisible(root, "tabBar"));
        QCOMPARE(testenv::findVisible(root, "pageTitle")->property("text").toString(), "From the list");

        QMetaObject::invokeMethod(testenv::findVisible(root, "failurePanel"), "actionClicked");
        QTRY_VERIFY(testenv::findVisible(root, "menuButton"));
        QCOMPARE(testenv::findVisible(root, "pageTitle")->property("text").toString(), "Board");
        QCOMPARE(testenv::findVisible(root, "tabBar")->property("labels").toStringList().size(), 3);
    }

    void endAndReopen_data() {
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("error");
        // Each row gives the event's ended state, the reply to the POST, the route the POST must
        // hit, and the toast and error flag expected.
        QTest::newRow("end") << false << 200 << "{}" << "/api/events/e1/end" << tx("event_ended_toast") << false;
        QTest::newRow("reopen") << true << 200 << "{}" << "/api/events/e1/reopen" << tx("event_reopened_toast") << false;
        QTest::newRow("still recording") << false << 409 << R"({"error":"event_recording"})" << "/api/events/e1/end"
                                         << tx("err_event_recording") << true;
        QTest::newRow("other refusal") << false << 503 << R"({"error":"request_failed"})" << "/api/events/e1/end"
                                       << tx("err_request_failed") << true;
    }
    void endAndReopen() {
        QFETCH(bool, ended);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, path);
        QFETCH(QString, toast);
        QFETCH(bool, error);
        serveRest();
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, page(ended ? R"({"id":"e1","endedAt":"2025-03-15T05:00:00Z"})" : R"({"id":"e1"})")));
        lb.srv->on("POST", path.toStdString(), Response::json(status, reply.toStdString()));
        auto st = state();
        run(st->reload());
        QCOMPARE(st->ended(), ended);
        // Clearing the log after loading makes the first logged request the end or reopen POST.
        lb.srv->clear();
        run(st->endOrReopen());
        const auto r = lb.srv->requests().at(0);
        QCOMPARE(r.method, "POST");
        QCOMPARE(QString::fromStdString(r.path), path);
        QCOMPARE(r.body, "{}");
        QCOMPARE(Toast::i().text(), toast);
        QCOMPARE(Toast::i().error(), error);
        // Success reloads the page; a refusal leaves it as it was.
        if (!error) QTRY_COMPARE(st->loadCount(), 2);
        // Gives a wrongly started reload time to finish, so the count also checks that a refusal
        // reloads nothing.
        testenv::spin(0);
        QCOMPARE(st->loadCount(), error ? 1 : 2);
    }

    void deleteClosesThePageOrSaysWhy_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("deleted") << 200;
        QTest::newRow("refused") << 404;
    }
    void deleteClosesThePageOrSaysWhy() {
        QFETCH(int, status);
        lb.srv->on("DELETE", "/api/events/e1", Response::json(status, status == 200 ? "{}" : R"({"error":"not_found"})"));
        auto st = state();
        QSignalSpy gone(st.get(), &EventDetailState::deleted);
        run(st->removeEvent());
        QCOMPARE(lb.srv->last().method, "DELETE");
        QCOMPARE(lb.srv->last().path, "/api/events/e1");
        QCOMPARE(gone.size(), status == 200 ? 1 : 0);
        // A refused delete emits no deleted signal and shows a toast instead.
        QCOMPARE(Toast::i().showing(), status != 200);
    }

    // ---- the event summary's wait

    void summaryWait_data() {
        // The initial reload also consumes one T1 reply, hence unchanged + 1 below. With 2: the
        // initial load and checks 1 and 2 see T1, check 3 sees T2, so 3 waits. With 1000, T2 never
        // shows and the wait stops after 40 checks.
        QTest::addColumn<int>("unchanged");  // checks that still see the old summaryAt
        QTest::addColumn<int>("checks");
        QTest::newRow("arrives at the third check") << 2 << 3;
        QTest::newRow("never arrives: 40 checks") << 1000 << 40;
    }
    void summaryWait() {
        QFETCH(int, unchanged);
        QFETCH(int, checks);
        serveRest();
        lb.srv->on("POST", "/api/events/e1/summarize", Response::json(200, R"({"ok":true})"));
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, page(R"({"id":"e1","summaryAt":"T2"})", sessionsWith("DONE"))));
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, page(R"({"id":"e1","summaryAt":"T1"})", sessionsWith("DONE"))), unchanged + 1);
        auto st = state();
        run(st->reload());
        QList<EventDetailState::ms> waits;
        // Records each wait and returns at once, so no real 4 s pass.
        st->sleeper = [&waits](EventDetailState::ms d) -> QCoro::Task<> {
            waits << d;
            co_return;
        };
        // From here the log holds only the summarize POST, the checks and the final reload.
        lb.srv->clear();
        run(st->summarizeAndWait());
        QCOMPARE(waits.size(), checks);
        QVERIFY(std::all_of(waits.begin(), waits.end(), [](auto d) { return d.count() == 4000; }));
        QCOMPARE(lb.srv->requests().at(0).method, "POST");
        QCOMPARE(lb.srv->requests().at(0).path, "/api/events/e1/summarize");
        QCOMPARE(lb.srv->requests().at(0).body, "{}");
        QVERIFY(!st->summarising());
        QVERIFY(!Toast::i().error());  // giving up says nothing
        // Then the page reloads once.
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/m/tasks/catalog"), 1);
        // Each check fetches only the sessions; the closing reload fetches sessions and catalog
        // once more.
        QCOMPARE(countOf(*lb.srv, "GET", "/api/events/e1/sessions"), checks + 1);
    }

    void summaryRefusalIsShownAndThePageReloads() {
        serveRest();
        lb.srv->on("GET", "/api/events/e1/sessions", Response::json(200, page(R"({"id":"e1"})", sessionsWith("DONE"))));
        lb.srv->on("POST", "/api/events/e1/summarize", Response::json(409, R"({"error":"request_failed"})"));
        auto st = state();
        // The state is never reloaded first: the refused POST shows an error toast, summarising
        // ends, and the page still reloads.
        run(st->summarizeAndWait());
        QVERIFY(Toast::i().error());
        QVERIFY(!st->summarising());
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/m/tasks/catalog"), 1);
    }

    void summaryWaitEndsWithThePage() {
        serveRest();
        lb.srv->on("POST", "/api/events/e1/summarize", Response::json(200, R"({"ok":true})"));
        lb.srv->on("GET", "/api/events/e1/sessions", Response::json(200, page(R"({"id":"e1","summaryAt":"T1"})")));
        // Released to a raw pointer because the sleeper deletes the state itself. The QPointer
        // tells when the deletion has happened.
        auto *st = state().release();
        run(st->reload());
        int calls = 0;
        QPointer<EventDetailState> watch(st);
        st->sleeper = [&calls, st](EventDetailState::ms) -> QCoro::Task<> {
            // The second wait deletes the page. The zero sleep suspends so the event loop can
            // carry out deleteLater while the wait is pending.
            if (++calls == 2) st->deleteLater();
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        };
        lb.srv->clear();
        st->summarize();
        QTRY_VERIFY(watch.isNull());
        testenv::spin(0);
        QCOMPARE(calls, 2);
        // One check ran; after the page went there was no second check and no reload.
        QCOMPARE(countOf(*lb.srv, "GET", "/api/events/e1/sessions"), 1);
        // The one check came between the two waits; after the deletion nothing was fetched.
        QCOMPARE(countOf(*lb.srv, "GET", "/api/m/tasks/catalog"), 0);
    }
};

QTEST_MAIN(TstEventPage)
#include "tst_eventpage.moc"
