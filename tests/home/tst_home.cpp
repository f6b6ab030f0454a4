// The dashboard against the stand-in: the 8-second reload while a session runs, which events
// and tasks it lists, overlapping loads, and deleting a task after confirming.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/core/api.h"
#include "app/home/homestate.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
const char *kActive = R"({"stats":{"events":3,"done":1,"sessions":2,"audioSec":3725,"openTodos":4},)"
                      R"("active":[{"id":"s1","title":"Sync","event":"Weekly","status":"TRANSCRIBING","progress":40}]})";
const char *kIdle = R"({"stats":{"events":3,"done":2,"sessions":2,"openTodos":4},"active":[]})";

QString day(int fromToday, const QString &time = "10:00:00") {
    return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate) + "T" + time;
}

QStringList ids(const QVariantList &list) {
    QStringList out;
    for (const auto &v : list) out << v.toMap().value("id").toString();
    return out;
}

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}

int countOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    int n = 0;
    for (const auto &r : srv.requests()) n += r.method == method && r.path == path;
    return n;
}
}  // namespace

class TstHome : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;

    void serveLists(const std::string &tasks = R"({"items":[]})", const std::string &events = R"({"items":[]})") {
        srv->on("GET", "/api/m/tasks", Response::json(200, tasks));
        srv->on("GET", "/api/events", Response::json(200, events));
    }

private slots:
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
        srv->on("GET", "/api/m/home", Response::json(200, kActive), 2);  // newer rules win
        HomeState st;
        QTimer &timer = st.refreshTimer();
        run(st.reload());
        QVERIFY(timer.isActive());
        QCOMPARE(timer.interval(), 8000);
        QVERIFY(timer.isSingleShot());
        QCOMPARE(st.active().size(), 1);
        QCOMPARE(st.tiles().at(2).toMap().value("value").toString(), "1:02:05");

        // The timer's turn: another load, still active, armed again.
        QMetaObject::invokeMethod(&timer, "timeout");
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

    void firstLoadFailureShowsTheFailure() {
        serveLists();
        srv->on("GET", "/api/m/home", Response::json(503, R"({"error":"request_failed"})"));
        HomeState st;
        run(st.reload());
        QVERIFY(!st.loaded());
        QCOMPARE(st.failure(), "The request failed. Please try again.");
        QVERIFY(!st.refreshTimer().isActive());
    }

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
        srv->on("GET", "/api/m/tasks", [](const devserver::Request &) {
            Response r = Response::json(200, QStringLiteral(R"({"items":[{"id":"t1","text":"old","dueAt":"%1"}]})")
                                                 .arg(day(1)).toStdString());
            r.delayMs = 300;
            return r;
        }, 1);
        HomeState st;
        auto older = st.reload();
        QTRY_COMPARE(countOf(*srv, "GET", "/api/m/tasks"), 1);
        run(st.reload());
        run(std::move(older));
        QVERIFY(st.dueTasks().isEmpty());
    }

    void upcomingEvents_data() {
        QTest::addColumn<QVariantList>("events");
        QTest::addColumn<QStringList>("shown");
        auto ev = [](const char *id, const QVariant &date, QVariantMap more = {}) {
            more.insert("id", id);
            if (date.isValid()) more.insert("date", date);
            return QVariant(more);
        };
        QTest::newRow("today at midnight, not yesterday")
            << QVariantList{ev("a", day(0, "00:00:00")), ev("b", day(-1, "23:59:00"))} << QStringList{"a"};
        QTest::newRow("ended, viewer, no date, unreadable")
            << QVariantList{ev("a", day(1), {{"endedAt", day(0)}}), ev("b", day(1), {{"access", "viewer"}}),
                            ev("c", {}), ev("d", "soon"), ev("e", day(2), {{"access", "editor"}})}
            << QStringList{"e"};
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
        QTest::newRow("done, cancelled and undated never")
            << QVariantList{task("a", day(-2), {{"done", true}}), task("b", day(-2), {{"status", "CANCELLED"}}),
                            task("c", {}), task("d", day(1), {{"status", "TODO"}})}
            << QStringList{"d"} << 0;
        QVariantList nine;
        QStringList firstEight;
        for (int i = 9; i >= 1; --i) nine << task(qPrintable(QString("t%1").arg(i)), day(-i));
        for (int i = 9; i >= 2; --i) firstEight << QString("t%1").arg(i);
        QTest::newRow("nine overdue: eight by due date, nine counted") << nine << firstEight << 9;
    }
    void dueTasks() {
        QFETCH(QVariantList, tasks);
        QFETCH(QStringList, listed);
        QFETCH(int, overdue);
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
        const QVariantMap tile = st.tiles().at(3).toMap();
        QCOMPARE(tile.value("value").toString(), "4");
        QCOMPARE(tile.value("label").toString(), "Open tasks · 9 overdue");
        QCOMPARE(tile.value("tone").toString(), "red");
        QCOMPARE(st.dueTasks().size(), 8);
        QCOMPARE(st.avatar(), "A");
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::newRow("kept") << false << 200 << "";
        QTest::newRow("deleted") << true << 200 << "Deleted";
        QTest::newRow("failed") << true << 404 << "Something went wrong. Please try again.";
    }
    void deleteAsksFirst() {
        QFETCH(bool, confirm);
        QFETCH(int, status);
        QFETCH(QString, toast);
        srv->on("GET", "/api/m/home", Response::json(200, kIdle));
        serveLists(QStringLiteral(R"({"items":[{"id":"t 1","text":"Call <b>Bo</b>","dueAt":"%1","event":"Sync"}]})")
                       .arg(day(1))
                       .toStdString());
        srv->on("DELETE", "/api/m/tasks/*", Response::json(status, status == 200 ? "{}" : R"({"error":"not_found"})"));
        Toast::i().hide();

        QQuickView view;
        view.engine()->addImportPath("qrc:/");
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 892);
        view.setSource(QUrl("qrc:/Tovimbra/HomeTab.qml"));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = findItem(view.rootObject(), "due_t 1")));
        QCOMPARE(findItem(row, "text")->property("text").toString(), "Call <b>Bo</b>");
        QCOMPARE(findItem(row, "text")->property("textFormat").toInt(), int(Qt::PlainText));
        auto *del = findItem(row, "delete");
        QVERIFY(del);
        QTest::mouseClick(&view, Qt::LeftButton, {}, del->mapToScene(QPointF(del->width() / 2, del->height() / 2)).toPoint());

        QQuickItem *dialog = nullptr;
        QTRY_VERIFY((dialog = findItem(view.contentItem(), confirm ? "confirmButton" : "keepButton")));
        QCOMPARE(findItem(view.contentItem(), "confirmText")->property("text").toString(), "Call <b>Bo</b>");
        const int loadsBefore = countOf(*srv, "GET", "/api/m/home");
        QTest::mouseClick(&view, Qt::LeftButton, {},
                          dialog->mapToScene(QPointF(dialog->width() / 2, dialog->height() / 2)).toPoint());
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
