// The main shell offscreen against the stand-in: five tabs created at once, the refresh
// counters behind the navigation bar, and requests for the files tab.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/startup.h"
#include "app/core/toast.h"
#include "app/home/shellstate.h"
#include "app/documents/filesintent.h"
#include "support/fakes.h"
#include "support/testenv.h"
#include "quickfind.h"

using devserver::Response;
using testenv::run;

namespace {
// The navigation bar's buttons, whether shown or not.
QQuickItem *findItem(QQuickItem *root, const QString &name) { return homeview::findItem(root, name, false); }
}  // namespace

class TstShell : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<QQuickView> view;
    ShellState *shell = nullptr;

    int count(const std::string &path) const {
        int n = 0;
        for (const auto &r : srv->requests()) n += r.path == path;
        return n;
    }
    // Task pages (the tasks tab) against the dashboard's plain task list.
    int pages() const {
        int n = 0;
        for (const auto &r : srv->requests()) n += r.path == "/api/m/tasks" && r.query.rfind("page=", 0) == 0;
        return n;
    }
    // Every dashboard load sends its three requests; wait until all have arrived. The events
    // tab asks for the events too, once per selection, and the tasks tab for a page; the files
    // tab asks for the events (for its add button) when it starts and each time it is selected.
    void waitForLoads(int loads, int eventsTabLoads = 0, int tasksTabLoads = 0) {
        QTRY_COMPARE(count("/api/m/home"), loads);
        QTRY_COMPARE(pages(), tasksTabLoads);
        QTRY_COMPARE(count("/api/m/tasks") - pages(), loads);
        QTRY_COMPARE(count("/api/events"), loads + eventsTabLoads + 1 + shell->filesRefresh());
    }
    std::vector<std::string> fileQueries() const {
        std::vector<std::string> out;
        for (const auto &r : srv->requests())
            if (r.path == "/api/docs/files") out.push_back(r.query);
        return out;
    }
    void tap(int index) {
        auto *item = findItem(view->rootObject(), QStringLiteral("nav_%1").arg(index));
        QVERIFY(item);
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, c.toPoint());
    }

private slots:
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        srv->on("GET", "/api/m/home", Response::json(200, R"({"stats":{"events":2},"active":[]})"));
        srv->on("GET", "/api/m/tasks", Response::json(200, R"({"items":[]})"));
        srv->on("GET", "/api/events", Response::json(200, R"({"items":[]})"));
        srv->on("GET", "/api/docs/files", Response::json(200, R"({"items":[],"total":0})"));
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp(srv->origin());
        run(I18n::instance().setLang("en"));
        run(Api::i()._session(QVariantMap{{"token", "tok"}, {"user", QVariantMap{{"name", "Ann"}}}}));
        FilesIntent::i().clear();
        QVERIFY((view = homeview::open("MainShell")));
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        shell = view->rootObject()->findChild<ShellState *>();
        QVERIFY(shell);
    }
    void cleanup() {
        view.reset();
        srv.reset();
    }

    void everyTabIsThereAndTheDashboardLoadsOnce() {
        waitForLoads(1);
        for (const char *name : {"EventsScreen", "TasksTab", "FilesTab", "MoreTab"})
            QVERIFY2(view->rootObject()->findChild<QObject *>(name), name);
        QVERIFY(view->rootObject()->findChild<QObject *>("HomeTab"));
        QCOMPARE(shell->current(), 0);
        QTRY_COMPARE(fileQueries().size(), size_t(1));
        testenv::spin(0);
        // The dashboard's three requests, the bell's count, the settings tab's usage and the
        // files tab's first page and events, once each.
        QStringList paths;
        for (const auto &r : srv->requests()) paths << QString::fromStdString(r.path);
        paths.sort();
        QCOMPARE(paths, (QStringList{"/api/docs/files", "/api/events", "/api/events", "/api/m/home", "/api/m/storage",
                                     "/api/m/tasks", "/api/notifications/unread-count"}));
    }

    void selectingATabCountsItsRefresh_data() {
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("counters");  // dashboard, events, tasks, files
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
        QCOMPARE((QList<int>{shell->homeRefresh(), shell->eventsRefresh(), shell->tasksRefresh(),
                             shell->filesRefresh()}),
                 counters);
        // Each dashboard count is one more load; the other tabs load nothing of the dashboard's.
        waitForLoads(1 + counters[0], counters[1], counters[2]);
    }

    // F5 and Ctrl+R reload the tab shown: the dashboard by its pull (with the spinner), a tab
    // without one through its refresh counter, settings not at all.
    void reloadKeysReloadTheCurrentTab_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QList<int>>("counters");
        QTest::addColumn<int>("loads");
        QTest::newRow("dashboard, F5") << 0 << int(Qt::Key_F5) << 0 << QList<int>{0, 0, 0, 0} << 2;
        QTest::newRow("dashboard, Ctrl+R") << 0 << int(Qt::Key_R) << int(Qt::ControlModifier) << QList<int>{0, 0, 0, 0} << 2;
        QTest::newRow("events, F5") << 1 << int(Qt::Key_F5) << 0 << QList<int>{0, 1, 0, 0} << 1;
        QTest::newRow("files, Ctrl+R") << 3 << int(Qt::Key_R) << int(Qt::ControlModifier) << QList<int>{0, 0, 0, 1} << 1;
        QTest::newRow("settings, F5") << 4 << int(Qt::Key_F5) << 0 << QList<int>{0, 0, 0, 0} << 1;
    }
    void reloadKeysReloadTheCurrentTab() {
        QFETCH(int, tab);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QList<int>, counters);
        QFETCH(int, loads);
        waitForLoads(1);
        if (tab) tap(tab);
        QTRY_COMPARE(shell->current(), tab);
        auto *home = view->rootObject()->findChild<QObject *>("HomeTab");
        QSignalSpy spinner(home->property("homeState").value<QObject *>(), SIGNAL(refreshingChanged()));
        waitForLoads(1, tab == 1 ? 1 : 0);  // the events tab loads on its first show
        QTest::keyClick(view.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE((QList<int>{shell->homeRefresh(), shell->eventsRefresh(), shell->tasksRefresh(),
                             shell->filesRefresh()}),
                 counters);
        waitForLoads(loads, tab == 1 ? 2 : 0);  // the events tab reloads through its own pull
        // So does the files tab: its start, its selection, then the pull.
        if (tab == 3) QTRY_COMPARE(fileQueries().size(), size_t(3));
        if (loads > 1) QTRY_COMPARE(spinner.count(), 2);  // on while the pull ran, then off
        testenv::spin(0);
        QCOMPARE(count("/api/m/home"), loads);
    }

    // Under the whole interface root: a notice sits above the navigation bar, not over it.
    void toastSitsAboveTheBar() {
        view.reset();
        Startup::onboarded() = true;
        QVERIFY((view = homeview::open("App")));
        QQuickItem *bar = nullptr;
        QTRY_VERIFY((bar = findItem(view->contentItem(), "navBar")) && bar->isVisible() && bar->height() > 0);
        Toast::i().show("Saved");
        QQuickItem *toast = findItem(view->contentItem(), "toast");
        QVERIFY(toast);
        QTRY_VERIFY(toast->opacity() == 1);
        QTRY_COMPARE(toast->property("y").toReal(), toast->parentItem()->height() - bar->height() - toast->height() - 24);
        const qreal toastBottom = toast->mapToScene(QPointF(0, toast->height())).y();
        const qreal barTop = bar->mapToScene(QPointF(0, 0)).y();
        QVERIFY2(toastBottom <= barTop, qPrintable(QStringLiteral("%1 > %2").arg(toastBottom).arg(barTop)));
        Toast::i().hide();
    }

    void filesRequestShowsTheFilesTab() {
        waitForLoads(1);
        tap(1);
        QTRY_COMPARE(shell->current(), 1);
        QTRY_COMPARE(fileQueries().size(), size_t(1));
        FilesIntent::i().request("minutes.pdf", "shared");
        QCOMPARE(shell->current(), 3);
        QCOMPARE(shell->filesRefresh(), 0);
        // The tab took it: its field and switch show it, and one load ran with them.
        QVERIFY(!FilesIntent::i().pending());
        QTRY_COMPARE(fileQueries().size(), size_t(2));
        QCOMPARE(fileQueries()[1], "scope=shared&q=minutes.pdf&offset=0&limit=50");
        QCOMPARE(findItem(view->rootObject(), "filesSearch")->property("text").toString(), "minutes.pdf");
        QCOMPARE(findItem(view->rootObject(), "scopeSwitch")->property("value").toString(), "shared");
        tap(2);
        QTRY_COMPARE(shell->current(), 2);
        // Clearing the request moves nothing.
        FilesIntent::i().clear();
        QCOMPARE(shell->current(), 2);
    }
};

QTEST_MAIN(TstShell)
#include "tst_shell.moc"
