// A session's action items: the model as a list view sees it, and the ticks of one item going
// to the stand-in one after the other, in order.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/actionitemsmodel.h"
#include "app/meetings/sessiondetailstate.h"
#include "meetings/sessionfixture.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;
using namespace sessiontest;

// Also inherits the shared Fixture, which is not a QObject, so it has no slots of its own; each
// private slot below forwards to the Fixture step of the same name, because QtTest only calls
// slots.
class TstActionItems : public QObject, public Fixture {
    Q_OBJECT

private slots:
    void initTestCase() { Fixture::initTestCase(); }
    void init() { Fixture::init(); }
    void cleanup() { Fixture::cleanup(); }

    void ticksOfOneItemGoInOrder() {
        // The second item's done is the string "yes", not a JSON true.
        serve(pageJson("DONE", R"(,"summary":{"todos":[{"text":"Share the notes","done":false},{"text":"Book","done":"yes"}]})"));
        auto st = state();
        run(st->reload());
        QCOMPARE(st->actionItems()->list().at(1).toMap().value("done").toBool(), false);  // only true counts
        Gate gate;
        auto opened = gate.opened;
        // The handler copies these pointers by value, so the test and every call share one set of
        // counters; they are atomic because the test reads them while requests are being served.
        // inFlight counts the PATCHes being handled right now, and most records the highest that
        // count ever reached.
        auto inFlight = std::make_shared<std::atomic<int>>(0), most = std::make_shared<std::atomic<int>>(0);
        auto calls = std::make_shared<std::atomic<int>>(0);
        lb.srv->on("PATCH", "/api/sessions/s1/todos/0", [=](const devserver::Request &) {
            const int now = ++*inFlight;
            if (now > *most) *most = now;
            // Only the first PATCH blocks until the gate opens. If the ticks were sent in
            // parallel, the second would arrive while the first is held and push most to 2.
            // Replies by call: 1 gets 200, 2 gets 500, 3 gets 200.
            if (++*calls == 1) opened.wait();
            --*inFlight;
            // The second one fails: reported, not turned back.
            return *calls == 2 ? Response::json(500, R"({"error":"boom"})") : Response::json(200, R"({"ok":true})");
        });
        st->actionItems()->tick(0, true);
        st->actionItems()->tick(0, false);
        st->actionItems()->tick(0, true);
        QCOMPARE(st->actionItems()->list().at(0).toMap().value("done").toBool(), true);  // shown at once
        // Two requests in all, the page's GET and the first PATCH, means the first tick has
        // reached the handler and is held there.
        waitFor([&] { return lb.srv->count() == 2; });
        gate.release();
        waitFor([&] { return countOf(*lb.srv, "PATCH", "/api/sessions/s1/todos/0") == 3; });
        waitFor([&] { return *inFlight == 0; });
        // A peak of 1 proves that each tick's request waited for the previous reply.
        QCOMPARE(most->load(), 1);
        const auto bodies = bodiesOf(*lb.srv, "PATCH", "/api/sessions/s1/todos/0");
        QCOMPARE(bodies, (std::vector<std::string>{R"({"done":true})", R"({"done":false})", R"({"done":true})"}));
        waitFor([&] { return Toast::i().showing(); });
        // The failed middle tick is not rolled back, and the third tick's true stands.
        QCOMPARE(st->actionItems()->list().at(0).toMap().value("done").toBool(), true);
    }
    // The items as a list view gets them, through reloads: the same items again change
    // nothing, other items replace them, a tick changes its row alone; a viewer's are not ticked.
    void itemsFollowTheSummary() {
        ActionItemsModel items;
        QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&items, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&items, &QAbstractItemModel::dataChanged);
        QSignalSpy counted(&items, &ActionItemsModel::countChanged);
        const QVariantList todos{QVariantMap{{"text", "Share the notes"}, {"note", "all"}, {"done", true}},
                                 QVariantMap{{"text", "Book"}, {"done", "true"}},  // only a JSON true is done
                                 QStringLiteral("Call Ann"),                       // a bare entry is its text
                                 QVariantMap{{"note", "no text"}}};
        // Four rows, one countChanged emission. Row 3 has no text and comes out as an empty
        // string.
        items.adopt("s1", todos, false);
        QCOMPARE(items.rowCount(), 4);
        QCOMPARE(counted.count(), 1);
        const auto row = [&](int r, int role) { return items.data(items.index(r), role); };
        QCOMPARE(row(0, ActionItemsModel::TextRole).toString(), "Share the notes");
        QCOMPARE(row(0, ActionItemsModel::NoteRole).toString(), "all");
        QCOMPARE(row(0, ActionItemsModel::DoneRole).toBool(), true);
        QCOMPARE(row(1, ActionItemsModel::DoneRole).toBool(), false);
        QCOMPARE(row(2, ActionItemsModel::TextRole).toString(), "Call Ann");
        QCOMPARE(row(3, ActionItemsModel::TextRole).toString(), "");
        QCOMPARE(items.roleNames().value(ActionItemsModel::DoneRole), QByteArray("done"));

        // Adopting an equal list adds no reset, so the count stays at the first adopt's single
        // reset. A tick on row 1 then emits dataChanged for that row only.
        items.adopt("s1", todos, false);
        QCOMPARE(resets.count(), 1);
        lb.srv->on("PATCH", "/api/sessions/s1/todos/1", Response::json(200, R"({"ok":true})"));
        run(items.setDone(1, true));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(bodiesOf(*lb.srv, "PATCH", "/api/sessions/s1/todos/1"), std::vector<std::string>{R"({"done":true})"});

        // With the last argument true, setDone sends nothing and the row stays unticked. An
        // out-of-range row such as 5 also sends nothing.
        items.adopt("s1", QVariantList{QVariantMap{{"text", "Other"}}}, true);
        QCOMPARE(resets.count(), 2);
        QCOMPARE(items.count(), 1);
        QCOMPARE(counted.count(), 2);
        lb.srv->clear();
        run(items.setDone(0, true));
        run(items.setDone(5, true));
        QCOMPARE(lb.srv->count(), size_t(0));
        QCOMPARE(row(0, ActionItemsModel::DoneRole).toBool(), false);
        // A null QVariant clears the list.
        items.adopt("s1", QVariant(), false);
        QCOMPARE(items.rowCount(), 0);
    }
};

QTEST_MAIN(TstActionItems)
#include "tst_actionitems.moc"
