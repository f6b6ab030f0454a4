// The main shell offscreen against the stand-in: five tabs created at once, the refresh
// counters behind the navigation bar, and requests for the files tab.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/home/shellstate.h"
#include "app/documents/filesintent.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Through the visual tree: the navigation bar's buttons hang there, not under a QObject parent.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    // Depth-first with the parent checked before its children, so the first item in tree order
    // with that name wins; a null root or no match gives nullptr.
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}
}  // namespace

class TstShell : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<QQuickView> view;
    // Found in the view's QML tree and owned there, so it is only valid while view lives.
    ShellState *shell = nullptr;

    int count(const std::string &path) const {
        int n = 0;
        // Adding the bool counts each request whose path equals the given one exactly.
        for (const auto &r : srv->requests()) n += r.path == path;
        return n;
    }
    // Every dashboard load sends its three requests; wait until all have arrived. The events
    // tab asks for the events too, once per selection.
    void waitForLoads(int loads, int eventsTabLoads = 0) {
        // QTRY_COMPARE waits for equality, not for at least: a load too many keeps the count past
        // the target and fails once the wait times out.
        QTRY_COMPARE(count("/api/m/home"), loads);
        QTRY_COMPARE(count("/api/m/tasks"), loads);
        QTRY_COMPARE(count("/api/events"), loads + eventsTabLoads);
    }
    void tap(int index) {
        // The navigation bar's buttons are named "nav_0" to "nav_4" by index.
        auto *item = findItem(view->rootObject(), QStringLiteral("nav_%1").arg(index));
        QVERIFY(item);
        // The centre in scene coordinates, which are the view window's coordinates that mouseClick
        // expects.
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, c.toPoint());
    }

private slots:
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        srv->on("GET", "/api/m/home", Response::json(200, R"({"stats":{"events":2},"active":[]})"));
        srv->on("GET", "/api/m/tasks", Response::json(200, R"({"items":[]})"));
        srv->on("GET", "/api/events", Response::json(200, R"({"items":[]})"));
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp(srv->origin());
        run(I18n::instance().setLang("en"));
        run(Api::i()._session(QVariantMap{{"token", "tok"}, {"user", QVariantMap{{"name", "Ann"}}}}));
        // FilesIntent::i() outlives each test, so a request left by an earlier test would
        // otherwise move the new shell.
        FilesIntent::i().clear();
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath("qrc:/");
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(480, 892);
        view->setSource(QUrl("qrc:/Tovimbra/MainShell.qml"));
        // value(0) yields an empty error when there are no errors, so the message can always be
        // built.
        QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().value(0).toString()));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // findChild searches the QObject tree recursively from the root object.
        shell = view->rootObject()->findChild<ShellState *>();
        QVERIFY(shell);
    }
    void cleanup() {
        // The view goes first, so nothing in the QML is still talking to the server when the
        // server is destroyed.
        view.reset();
        srv.reset();
    }

    void everyTabIsThereAndTheDashboardLoadsOnce() {
        waitForLoads(1);
        for (const char *name : {"EventsScreen", "placeholder_TasksTab", "placeholder_FilesTab",
                                 "placeholder_MoreTab"})
            QVERIFY2(view->rootObject()->findChild<QObject *>(name), name);
        QVERIFY(view->rootObject()->findChild<QObject *>("HomeTab"));
        // Index 0 is the dashboard.
        QCOMPARE(shell->current(), 0);
        testenv::spin(0);
        // After pending events have run, only the first load's three requests have arrived: one
        // each of home, tasks and events.
        QCOMPARE(srv->count(), size_t(3));
    }

    void selectingATabCountsItsRefresh_data() {
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("counters");  // dashboard, events, tasks, files
        // Tapping the tab that is already current still counts one dashboard refresh; the settings
        // tab (4) has no counter at all.
        QTest::newRow("dashboard again") << QList<int>{0} << 0 << QList<int>{1, 0, 0, 0};
        QTest::newRow("settings twice") << QList<int>{4, 4} << 4 << QList<int>{0, 0, 0, 0};
        QTest::newRow("events, tasks, files") << QList<int>{1, 2, 3} << 3 << QList<int>{0, 1, 1, 1};
        QTest::newRow("events twice, back home") << QList<int>{1, 1, 0} << 0 << QList<int>{1, 2, 0, 0};
    }
    void selectingATabCountsItsRefresh() {
        QFETCH(QList<int>, taps);
        QFETCH(int, current);
        QFETCH(QList<int>, counters);
        waitForLoads(1);
        for (int t : taps) tap(t);
        QTRY_COMPARE(shell->current(), current);
        // Example: "events twice, back home" gives {1, 2, 0, 0}, so the wait below expects 2 home
        // and 2 tasks requests and 2 + 2 = 4 events requests.
        QCOMPARE((QList<int>{shell->homeRefresh(), shell->eventsRefresh(), shell->tasksRefresh(),
                             shell->filesRefresh()}),
                 counters);
        // Each dashboard count is one more load; the other tabs load nothing of the dashboard's.
        waitForLoads(1 + counters[0], counters[1]);
    }

    void filesRequestShowsTheFilesTab() {
        waitForLoads(1);
        tap(1);
        QTRY_COMPARE(shell->current(), 1);
        FilesIntent::i().request("minutes.pdf", "shared");
        // The request switches to the files tab (3) at once, with no refresh counted, so no QTRY
        // is needed.
        QCOMPARE(shell->current(), 3);
        QCOMPARE(shell->filesRefresh(), 0);
        tap(2);
        QTRY_COMPARE(shell->current(), 2);
        // Clearing the request moves nothing.
        FilesIntent::i().clear();
        // The shell stays on the tasks tab the user chose after the request.
        QCOMPARE(shell->current(), 2);
    }
};

QTEST_MAIN(TstShell)
#include "tst_shell.moc"
