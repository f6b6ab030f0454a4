// Questions about a session against the stand-in over loopback: blanks refused, the newest
// answer shown, a failure beside the answer before it.
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/sessiondetailstate.h"
#include "meetings/sessionfixture.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;
using namespace sessiontest;

// Each slot forwards to the fixture, so every test gets the fixture's one-time setup, a fresh
// per-test setup and its teardown.
class TstSessionQuestions : public QObject, public Fixture {
    Q_OBJECT

private slots:
    void initTestCase() { Fixture::initTestCase(); }
    void init() { Fixture::init(); }
    void cleanup() { Fixture::cleanup(); }

    void askRefusesBlankAndShowsTheNewest() {
        serve(pageJson("DONE", R"(,"summary":{}, "audioUrl":"/files/a.wav")"));
        auto st = state();
        run(st->reload());
        // Clearing here leaves only the requests made by the blank question to be counted on the
        // next lines.
        lb.srv->clear();
        // A question of only spaces and a newline counts as blank, and the check below proves that
        // it sends no request.
        run(st->questions()->askQuestion("   \n "));
        QCOMPARE(lb.srv->count(), size_t(0));

        Gate gate;
        auto opened = gate.opened;
        // The handler blocks on the gate until release(), so the first answer stays held at the
        // server while the second question is asked.
        lb.srv->on("POST", "/api/sessions/s1/ask", [opened](const devserver::Request &) {
            opened.wait();
            return Response::json(200, R"({"answer":"old","t":"00:10"})");
        }, 1);
        bool olderDone = false;
        auto olderFn = [&]() -> QCoro::Task<> {
            co_await st->questions()->askQuestion("first?");
            olderDone = true;
        };
        auto older = olderFn();
        // Waits until the held request has reached the server, so the second question is surely
        // the later of the two.
        waitFor([&] { return lb.srv->count() == 1; });
        // Registered after the held handler, this reply serves the second question.
        lb.srv->on("POST", "/api/sessions/s1/ask", Response::json(200, R"({"answer":"new","t":"01:05"})"));
        run(st->questions()->askQuestion("  second?  "));
        // Released only after the newer question has finished, so the older answer arrives last
        // and must not replace the newer one.
        gate.release();
        waitFor([&] { return olderDone; });
        QCOMPARE(st->questions()->answer().value("answer").toString(), "new");
        // The padded question is sent trimmed.
        QCOMPARE(bodiesOf(*lb.srv, "POST", "/api/sessions/s1/ask").back(), R"({"q":"second?"})");
        QVERIFY(!st->questions()->asking());
        // A failure keeps the answer shown and puts the error beside it.
        lb.srv->on("POST", "/api/sessions/s1/ask", Response::json(500, R"({"error":"boom"})"));
        run(st->questions()->askQuestion("third?"));
        QCOMPARE(st->questions()->answer().value("answer").toString(), "new");
        QVERIFY(!st->questions()->error().isEmpty());
    }

};

QTEST_MAIN(TstSessionQuestions)
#include "tst_sessionquestions.moc"
