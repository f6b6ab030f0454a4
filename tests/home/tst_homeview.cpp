// The dashboard and the shell as a keyboard and a screen reader meet them, offscreen against
// the stand-in: Tab order and arrow keys, deleting a task without the mouse, every control's
// role and translated name, and texts that stay inside their boxes in every language.
#include <QAccessible>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/home/homestate.h"
#include "support/fakes.h"
#include "support/testenv.h"
#include "quickfind.h"

using devserver::Response;
using homeview::findAll;
using homeview::findItem;
using testenv::run;

namespace {
QString day(int fromToday) { return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate) + "T10:00:00"; }

const char *kHome = R"({"stats":{"events":3,"done":1,"sessions":2,"audioSec":3725,"openTodos":4},)"
                    R"("active":[{"id":"s1","title":"Sync","event":"Weekly","status":"TRANSCRIBING","progress":40},)"
                    R"({"id":"s2","title":"Talk","event":"Weekly","status":"RECORDING"}]})";

// The nearest ancestor (or the item itself) with an object name.
QString nameOf(QQuickItem *item) {
    for (; item; item = item->parentItem())
        if (!item->objectName().isEmpty()) return item->objectName();
    return {};
}
}  // namespace

class TstHomeView : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<QQuickView> view;

    int count(const std::string &method, const std::string &path) const {
        int n = 0;
        for (const auto &r : srv->requests()) n += r.method == method && r.path == path;
        return n;
    }
    void show(const QString &screen, const char *lang = "en") {
        run(I18n::instance().setLang(lang));
        QVERIFY((view = homeview::open(screen)));
        view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTRY_VERIFY(findItem(view->rootObject(), "due_t1"));
        settle();
    }
    // Layouts settle before the next frame: wait for the tiles to have their width.
    void settle() {
        QTRY_VERIFY(findItem(view->rootObject(), "tile_calendar") &&
                    findItem(view->rootObject(), "tile_calendar")->width() > 100);
    }
    QQuickItem *focused() const { return view->activeFocusItem(); }
    // Presses Tab until the focus is on `name` (at most 40 times).
    bool tabTo(const QString &name, QQuickItem *within = nullptr) {
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(view.get(), Qt::Key_Tab);
            QQuickItem *f = focused();
            if (f && f->objectName() == name && (!within || within->isAncestorOf(f))) return true;
        }
        return false;
    }

private slots:
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        srv->on("GET", "/api/m/home", Response::json(200, kHome));
        srv->on("GET", "/api/m/tasks",
                Response::json(200, QStringLiteral(R"({"items":[{"id":"t1","text":"Call Bo","dueAt":"%1"},)"
                                                   R"({"id":"t2","text":"Write notes","dueAt":"%2","event":"Weekly"}]})")
                                        .arg(day(-1), day(1))
                                        .toStdString()));
        srv->on("GET", "/api/events",
                Response::json(200, QStringLiteral(R"({"items":[{"id":"e1","name":"Review","date":"%1","venue":"Lab"},)"
                                                   R"({"id":"e2","name":"Retro","date":"%2"}]})")
                                        .arg(day(0), day(3))
                                        .toStdString()));
        srv->on("DELETE", "/api/m/tasks/*", Response::json(200, "{}"));
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp(srv->origin());
        run(Api::i()._session(QVariantMap{{"token", "tok"}, {"user", QVariantMap{{"name", "Ann"}}}}));
        Toast::i().hide();
    }
    void cleanup() {
        view.reset();
        srv.reset();
    }

    // Tab walks the dashboard in reading order: bell, avatar, the two tiles that lead
    // somewhere, the list of sessions, then the sections below; arrows move within lists.
    void tabOrderAndArrows() {
        show("HomeTab");
        QStringList order;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(view.get(), Qt::Key_Tab);
            order << nameOf(focused());
        }
        QCOMPARE(order, (QStringList{"notificationBell", "avatar", "tile_calendar", "tile_tasks", "active_s1", "seeAll",
                                     "upcoming_e1", "upcoming_e2", "seeAll", "due_t1", "edit", "delete"}));
        // Back from the first control below the list lands on the list.
        QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(nameOf(focused()), "edit");
        QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(nameOf(focused()), "due_t1");

        // In the list of sessions, Down moves to the next row and Shift+Tab leaves the list
        // for the last tile.
        QVERIFY(tabTo("active_s1"));
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(focused()->objectName(), "active_s2");
        QCOMPARE(findItem(view->rootObject(), "homeList")->property("currentIndex").toInt(), 1);
        QTest::keyClick(view.get(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused()->objectName(), "tile_tasks");
        // Down from a row of a card goes to the next row.
        QVERIFY(tabTo("upcoming_e1"));
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(focused()->objectName(), "upcoming_e2");
    }

    // Pulling the list down past its top and letting go reloads with the spinner, also while
    // another load is still out.
    void pullReloads() {
        show("HomeTab");
        auto *st = view->rootObject()->property("homeState").value<HomeState *>();
        Response stalled;
        stalled.stall = true;
        srv->on("GET", "/api/m/home", stalled, 1);
        st->load();  // a quiet load that never ends
        QTRY_COMPARE(count("GET", "/api/m/home"), 2);
        QVERIFY(!st->refreshing());
        QQuickItem *list = findItem(view->rootObject(), "homeList");
        QPoint at(240, 300);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 20; ++i) {
            at.ry() += 15;
            QTest::mouseMove(view.get(), at, 16);
        }
        QVERIFY(list->property("verticalOvershoot").toReal() < -70);
        QVERIFY(findItem(view->rootObject(), "pullSpinner"));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at, 16);
        QVERIFY(st->refreshing());
        QTRY_COMPARE(count("GET", "/api/m/home"), 3);
        QTRY_VERIFY(!st->refreshing());
    }

    // The whole of deleting a task with the keyboard alone: Tab to its delete button, Enter,
    // Tab to the dialog's confirm button, Space.
    void deleteTaskWithKeyboard() {
        show("HomeTab");
        QQuickItem *row = findItem(view->rootObject(), "due_t2");
        QVERIFY(tabTo("due_t1"));
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(focused(), row);
        QVERIFY(tabTo("delete", row));
        QTest::keyClick(view.get(), Qt::Key_Return);
        QQuickItem *confirm = nullptr;
        QTRY_VERIFY((confirm = findItem(view->contentItem(), "confirmButton")));
        QCOMPARE(findItem(view->contentItem(), "confirmText")->property("text").toString(), "Write notes");
        QVERIFY(tabTo("confirmButton"));
        const int loads = count("GET", "/api/m/home");
        QTest::keyClick(view.get(), Qt::Key_Space);
        QTRY_COMPARE(count("DELETE", "/api/m/tasks/t2"), 1);
        QCOMPARE(count("DELETE", "/api/m/tasks/t1"), 0);
        QTRY_VERIFY(Toast::i().showing());
        QCOMPARE(Toast::i().text(), "Deleted");
        QTRY_COMPARE(count("GET", "/api/m/home"), loads + 1);
    }

    // Each control a screen reader meets has a role and a translated name (German here, so a
    // missing translation or a bare key shows), and the tabs say which one is selected.
    void controlsHaveRoleAndName() {
        show("MainShell", "de");
        struct Want {
            const char *object;
            QAccessible::Role role;
            QString name;
        };
        const QList<Want> wants = {
            {"nav_0", QAccessible::PageTab, tx("nav_dashboard")},
            {"nav_2", QAccessible::PageTab, tx("nav_tasks")},
            {"notificationBell", QAccessible::Button, tx("notifications")},
            {"avatar", QAccessible::Graphic, tx("home_account", {{"n", "Ann"}})},
            {"tile_calendar", QAccessible::Button, "3 " + tx("stat_events")},
            {"tile_bars", QAccessible::StaticText, "1:02:05 " + tx("stat_audio")},
            {"homeList", QAccessible::List, tx("in_progress")},
            {"active_s2", QAccessible::ListItem, "Talk, Weekly, "},
            {"active_s1", QAccessible::ListItem, "Sync, Weekly, "},
            {"upcoming_e1", QAccessible::ListItem, "Review, "},
            {"due_t1", QAccessible::ListItem, "Call Bo, " + tx("due_overdue")},
            {"delete", QAccessible::Button, tx("delete_task")},
            {"seeAll", QAccessible::Button, tx("see_all")},
        };
        for (const Want &w : wants) {
            QQuickItem *item = findItem(view->rootObject(), w.object);
            QVERIFY2(item, w.object);
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
            QVERIFY2(a, w.object);
            QCOMPARE(a->role(), w.role);
            QVERIFY2(a->text(QAccessible::Name).startsWith(w.name),
                     qPrintable(QStringLiteral("%1: \"%2\"").arg(w.object, a->text(QAccessible::Name))));
        }
        auto checked = [&](const char *tab) {
            return QAccessible::queryAccessibleInterface(findItem(view->rootObject(), tab))->state().checked;
        };
        QVERIFY(checked("nav_0"));
        QVERIFY(!checked("nav_2"));
    }

    // A first load that fails is announced as an alert.
    void failureIsAnAlert() {
        srv->on("GET", "/api/m/home", Response::json(503, R"({"error":"request_failed"})"));
        run(I18n::instance().setLang("de"));
        QVERIFY((view = homeview::open("HomeTab")));
        QQuickItem *panel = nullptr;
        QTRY_VERIFY((panel = findItem(view->rootObject(), "failurePanel")));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(panel);
        QCOMPARE(a->role(), QAccessible::AlertMessage);
        QCOMPARE(a->text(QAccessible::Name), tx("err_load"));
        QVERIFY(!a->text(QAccessible::Description).isEmpty());
        QCOMPARE(a->text(QAccessible::Description), view->rootObject()->property("homeState").value<HomeState *>()->failure());
    }

    // No text runs out of its tile, pill or tab in any language (the open-tasks tile with its
    // overdue count is the longest).
    void textsStayInTheirBoxes_data() {
        QTest::addColumn<QString>("lang");
        for (const char *l : {"th", "en", "zh", "ja", "de"}) QTest::newRow(l) << QString(l);
    }
    void textsStayInTheirBoxes() {
        QFETCH(QString, lang);
        show("MainShell", qPrintable(lang));
        QList<QQuickItem *> boxes;
        findAll(view->rootObject(), [](QQuickItem *i) {
            const QString n = i->objectName();
            return n.startsWith("tile_") || n == "pill" || n == "dueBadge" || n.startsWith("nav_");
        }, boxes);
        QVERIFY(boxes.size() >= 4 + 2 + 2 + 5);
        for (QQuickItem *box : boxes) homeview::textsInside(box);
    }
};

QTEST_MAIN(TstHomeView)
#include "tst_homeview.moc"
