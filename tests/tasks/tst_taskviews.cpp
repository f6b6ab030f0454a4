// The task screens as real views offscreen: the tasks tab over the stand-in program with
// 10,000 tasks builds only the cards in view and pages; a read-only list offers no change;
// the edit sheet's due-date picker opens at the nearest end of its range and writes the
// stored form of the picked day; the create-tasks sheet marks what exists. With
// TOVIMBRA_SHOTS set to a folder: pictures in each language, light and dark.
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <ctime>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "app/core/toast.h"
#include "app/tasks/due.h"
#include "app/tasks/tasks.h"
#include "app/tasks/taskstab.h"
#include "backend.h"
#include "support/standin_process.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Task cards that exist in the view (ListView builds delegates only for what it shows).
int builtCards(QQuickItem *root) {
    // Walks every item under root depth-first and counts those whose objectName starts with
    // "task_", so nested cards count too. The generic lambda takes itself as an argument because a
    // lambda cannot name itself to recurse.
    int n = 0;
    const auto walk = [&](auto &self, QQuickItem *item) -> void {
        if (item->objectName().startsWith("task_")) ++n;
        for (QQuickItem *c : item->childItems()) self(self, c);
    };
    walk(walk, root);
    return n;
}

// Yields an empty string when no visible item has that name, so a comparison fails with a readable
// value instead of dereferencing null.
QString textOf(QQuickItem *root, const char *name) {
    QQuickItem *i = testenv::findVisible(root, name);
    return i ? i->property("text").toString() : QString();
}

// Sheets and dialogs are looked up under the view's content item. A missing object reads as false,
// so QTRY loops can poll before the popup has been created.
bool opened(QQuickView &v, const char *name) {
    QObject *p = v.contentItem()->findChild<QObject *>(name);
    return p && p->property("opened").toBool();
}

// One page of three tasks. %1 and %2 become the due dates of t1 and t2 through page(). t3 has no
// due date, a text with markup, and a status that is not among the counts keys; readOnlyList
// relies on all three. The counts object is separate from "total", and filterChipsShowTheirCounts
// swaps it out.
const char *kPage =
    R"({"items":[{"id":"t1","text":"Send the minutes to the whole team before Friday","note":"Include the)"
    R"( action items","status":"IN_PROGRESS","dueAt":"%1","assignee":"Mali","event":"Weekly product sync",)"
    R"("eventId":"e1","source":"session","session":"Sync, part 1","creator":"Somchai","createdAt":"2025-03-10T05:00:00.000Z"},)"
    R"({"id":"t2","text":"Book the lab","status":"DONE","done":true,"dueAt":"%2","source":"event","event":"Study",)"
    R"("createdAt":"2025-03-11T05:00:00.000Z"},{"id":"t3","text":"Call <b>Ken</b>","status":"BLOCKED","source":"manual",)"
    R"("createdAt":"2025-03-12T05:00:00.000Z"}],"page":1,"total":3,"totalPages":1,)"
    R"("counts":{"all":8,"TODO":3,"IN_PROGRESS":1,"DONE":1,"CANCELLED":0}})";

// The dates are computed at call time, so t1 is due today and t2 two days earlier on whatever day
// the test runs. dueText gives them the app's stored form, so the view parses them like real data.
std::string page() {
    return QString(kPage).arg(dueText(QDate::currentDate()), dueText(QDate::currentDate().addDays(-2))).toStdString();
}

// A signed-in client on a recording stand-in that answers the task page.
void serve(testenv::Loopback &lb) {
    // Start first, then sign in, then register the task page. Tests add more routes on the same
    // server after this returns.
    lb.start();
    lb.signIn();
    lb.srv->on("GET", "/api/m/tasks", Response::json(200, page()));
}
}  // namespace

// Each slot builds its own server and view. Theme and I18n are process-wide singletons, though, so
// a slot that changes them affects later slots unless it sets them back, as shots does with the
// dark theme.
class TstTaskViews : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // TZ must be set before tzset() so local time follows it. Due labels and the day
        // boundaries of dueText and dueRange then do not depend on the machine's zone.
        qputenv("TZ", "Asia/Bangkok");
        tzset();
        // Fonts come from the distribution folder, so text widths, and with them the chip-fit
        // check, match on every machine.
        Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
        // With animation off, sheets and lists settle without transitions, and the QTRY waits
        // measure only loading.
        Theme::i().setAnimated(false);
    }

    // A typed row shows its fields; Tab walks from the text to them and the due button
    // shows where the keyboard is.
    void createSheetTabWalksTheFields() {
        testenv::Loopback lb;
        serve(lb);
        // canAssign true gives the create sheet a member to offer, so the assignee box has
        // something to show.
        lb.srv->on("GET", "/api/m/task-members",
                   Response::json(200, R"({"items":[{"id":"u2","name":"Mali Srisuk","email":"m@x.test"}],"canAssign":true})"));
        auto v = testenv::quickView("TasksTab");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t1"));
        // Opens the create sheet for event e1 directly, skipping the event picker that the
        // new-task button goes through.
        QMetaObject::invokeMethod(root, "createFor", Q_ARG(QVariant, QVariant("e1")), Q_ARG(QVariant, QVariant("Alpha")));
        QTRY_VERIFY(opened(*v, "createTasksSheet"));
        QQuickItem *c = v->contentItem();
        QTRY_VERIFY(testenv::findVisible(c, "rowText")->hasActiveFocus());
        // Typing gives the row text. Per the comment above, the row's other fields appear only
        // then, which the next wait relies on.
        for (char ch : {'a', 'b'}) QTest::keyClick(v.get(), ch);
        QTRY_VERIFY(testenv::findVisible(c, "assigneeBox"));
        QTest::keyClick(v.get(), Qt::Key_Tab);
        QTRY_VERIFY(testenv::findVisible(c, "assigneeBox")->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Tab);
        QQuickItem *due = testenv::findVisible(c, "dueButton");
        QTRY_VERIFY(due->hasActiveFocus());
        // The mark is searched under the due button itself, so it must belong to the focused
        // button and not to some other field.
        QVERIFY(testenv::findVisible(due, "focusMark"));
        // Two Tabs must move focus without touching the typed text.
        QCOMPARE(testenv::findVisible(c, "rowText")->property("text").toString(), "ab");
        QTest::keyClick(v.get(), Qt::Key_Escape);
        // findChild returns null only once the sheet is destroyed, so this checks that it was
        // removed, not merely hidden.
        QTRY_VERIFY(!c->findChild<QObject *>("createTasksSheet"));
    }
    // The status chips with two-digit counts, in the languages whose labels only just do not
    // fit at their full padding: each chip lies whole in view, its label uncut, with no need
    // to scroll to the last one.
    void filterChipsShowTheirCounts_data() {
        // The test runs once per language, with the language code as the row name.
        QTest::addColumn<QString>("lang");
        for (const char *l : {"en", "th", "ja", "zh"}) QTest::newRow(l) << QString(l);
    }
    void filterChipsShowTheirCounts() {
        QFETCH(QString, lang);
        testenv::Loopback lb;
        serve(lb);
        std::string reply = page();
        // Every status gets a two-digit count, so each label is as wide as this test needs.
        const std::string counts = R"("counts":{"all":31,"TODO":31,"IN_PROGRESS":31,"DONE":31,"CANCELLED":31})";
        // Replaces from "counts": through the first '}' after it, which closes the counts object
        // because nothing inside it nests. The length is that brace's position minus the start
        // plus one, so the brace itself is replaced too.
        const size_t at = reply.find(R"("counts":)");
        reply.replace(at, reply.find('}', at) - at + 1, counts);
        // Registers the altered reply for the task route that serve() already answered.
        lb.srv->on("GET", "/api/m/tasks", Response::json(200, reply));
        // run waits for the language switch to finish, so labels are in that language before the
        // view is built.
        run(I18n::instance().setLang(lang));
        auto v = testenv::quickView("TaskViews");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t1"));
        QQuickItem *filter = testenv::findVisible(root, "statusFilter");
        QVERIFY(filter);
        QQuickItem *flick = testenv::findVisible(filter, "segFlick");
        QVERIFY(flick);
        QStringList wrong;
        // The lambda is evaluated again until it returns true or 5000 ms pass. wrong is cleared on
        // each pass, so only the final state is reported.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            // Grabbing renders the window, which forces layout before the geometry is read.
            v->grabWindow();  // laid out with the loaded counts
            wrong.clear();
            int cells = 0;
            // The filter is expected to have cells segCell0 to segCell4. A missing one keeps the
            // wait going.
            for (int i = 0; i < 5; ++i) {
                QQuickItem *cell = testenv::findVisible(filter, QString("segCell%1").arg(i));
                if (!cell) return false;
                ++cells;
                // The cell's own rectangle is mapped into the flickable's coordinates. Half a
                // pixel of slack on each side absorbs rounding, so only real overflow counts as
                // not in view.
                const QRectF r = cell->mapRectToItem(flick, QRectF(0, 0, cell->width(), cell->height()));
                if (r.left() < -0.5 || r.right() > flick->width() + 0.5) wrong << QString("cell %1 not whole in view").arg(i);
                const auto walk = [&](auto &self, QQuickItem *item) -> void {
                    // Any visible descendant reporting truncated adds its text to the list, naming
                    // the cut label in the failure message.
                    if (item->isVisible() && item->property("truncated").toBool()) wrong << item->property("text").toString();
                    for (QQuickItem *c : item->childItems()) self(self, c);
                };
                walk(walk, cell);
            }
            // The fifth segment's label must no longer end in "(0)", so a layout measured before
            // the counts reply arrived cannot pass.
            return cells == 5 && wrong.isEmpty() && !filter->property("segments").toList().value(4).toMap().value("label").toString().endsWith("(0)");
        }()), 5000);
        // After the wait, this reports the cells or labels that were still wrong when it timed
        // out.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
    }

    // 10,000 tasks: the tab shows the first 25, builds only the cards in view, and pages on.
    void tenThousandTasksPage() {
        testenv::StandinProcess standin;
        // An empty origin means the server process did not start, and nothing below could run.
        QVERIFY(!standin.origin().isEmpty());
        // Credentials are set before resetApp, so the reset app picks them up.
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp(standin.origin().toStdString());
        run(I18n::instance().setLang("en"));
        run(Api::i().login(devserver::kDemoEmail, devserver::kDemoPassword));
        json::Body items = json::Body::array();
        for (int i = 0; i < 10000; ++i) items.push_back(json::Body{{"text", "Task " + std::to_string(i)}});
        // A single request creates all 10,000 tasks. The returned count must match exactly.
        QCOMPARE(run(Api::i().createTasks("e1", "manual", std::move(items), {})), 10000);
        // The total counts every task the server returns, which is at least the 10,000 just
        // created. The range text must show this same number.
        const int total = run(Api::i().tasks()).toList().size();
        QVERIFY(total >= 10000);

        auto v = testenv::quickView("TasksTab");
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "taskViews"));
        QObject *list = root->property("list").value<QObject *>();
        QObject *st = list->property("state").value<QObject *>();
        // The default page size is 25, so the first load holds exactly 25 items.
        QTRY_VERIFY(!st->property("loading").toBool() && st->property("items").toList().size() == 25);
        // The range uses an en dash, and its total is the server's total, not the page's item
        // count.
        QCOMPARE(textOf(root, "rangeText"), QString("1–25 / %1").arg(total));
        QVERIFY(testenv::findVisible(root, "progressBlock"));
        // The header grew by the progress line after the load; the list still shows its top.
        QTRY_COMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
        const int built = builtCards(root);
        // Fewer than 25 built cards shows that delegates exist only for the cards in view, not for
        // the whole page.
        QVERIFY2(built > 0 && built < 25, qPrintable(QString::number(built)));

        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        // Emitting clicked directly needs no on-screen position for the button.
        QMetaObject::invokeMethod(testenv::findVisible(root, "nextPage"), "clicked");
        QTRY_COMPARE(textOf(root, "rangeText"), QString("26–50 / %1").arg(total));
        // The range text can change before the new items arrive, so this waits for loading to end
        // before counting cards.
        QTRY_VERIFY(!st->property("loading").toBool());
        QVERIFY(builtCards(root) < 25);
        // Page size 100: still only what is in view.
        QMetaObject::invokeMethod(st, "choosePageSize", Q_ARG(int, 100));
        QTRY_COMPARE(textOf(root, "rangeText"), QString("1–100 / %1").arg(total));
        QVERIFY(builtCards(root) < 25);
    }

    // A read-only list shows no edit or delete and ignores taps; the card shows backend text
    // as plain text and an unknown status as it came.
    void readOnlyList() {
        testenv::Loopback lb;
        serve(lb);
        // readOnly, eventId and who are set as the view's initial properties. The last two show up
        // in the query checked at the end.
        auto v = testenv::quickView("TaskViews", {{"readOnly", true}, {"eventId", "e1"}, {"who", "all"}});
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t3"));
        QVERIFY(!testenv::findVisible(root, "editTask"));
        QVERIFY(!testenv::findVisible(root, "deleteTask"));
        QQuickItem *card = testenv::findVisible(root, "task_t3");
        // Plain text format shows t3's markup literally instead of rendering it.
        QCOMPARE(testenv::findVisible(card, "taskText")->property("textFormat").toInt(), int(Qt::PlainText));
        // The pill shows the raw status string, because BLOCKED has no matching filter key.
        QCOMPARE(testenv::findVisible(card, "statusPill")->childItems().value(0)->property("text").toString(), "BLOCKED");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        // The click lands 20 by 10 pixels inside the card, mapped to scene coordinates for the
        // window.
        QTest::mouseClick(v.get(), Qt::LeftButton, {}, card->mapToScene(QPointF(20, 10)).toPoint());
        testenv::spin(0);
        QVERIFY(!v->contentItem()->findChild<QObject *>("editTaskSheet"));
        // Default paging and sort, with who and eventId taken from the initial properties.
        QCOMPARE(QString::fromStdString(lb.srv->last().query),
                 "page=1&pageSize=25&who=all&status=all&sort=createdAt&direction=desc&eventId=e1");
    }

    // The keyboard alone: arrows walk the cards, Enter opens the edit sheet with the text
    // field focused, Escape closes it; Delete asks before deleting.
    void keyboardWalksTheCards() {
        testenv::Loopback lb;
        serve(lb);
        // With an empty member list, the edit sheet opens without assignees.
        lb.srv->on("GET", "/api/m/task-members", Response::json(200, R"({"items":[],"canAssign":false})"));
        auto v = testenv::quickView("TaskViews");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t3"));
        // Focusing the list root hands focus to the first card, t1.
        root->forceActiveFocus();
        QTRY_VERIFY(testenv::findVisible(root, "task_t1")->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Down);
        QTRY_VERIFY(testenv::findVisible(root, "task_t2")->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(opened(*v, "editTaskSheet"));
        // The edit sheet fills its text from the focused card t2.
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "editText")->hasActiveFocus());
        QCOMPARE(testenv::findVisible(v->contentItem(), "editText")->property("text").toString(), "Book the lab");
        // Tab leaves the text as it is and goes on to the next field.
        QTest::keyClick(v.get(), Qt::Key_Tab);
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "dueButton")->hasActiveFocus());
        QCOMPARE(testenv::findVisible(v->contentItem(), "editText")->property("text").toString(), "Book the lab");
        QTest::keyClick(v.get(), Qt::Key_Escape);
        QTRY_VERIFY(!v->contentItem()->findChild<QObject *>("editTaskSheet"));
        // Closing the sheet gives focus back to the card it was opened from.
        QTRY_VERIFY(testenv::findVisible(root, "task_t2")->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Delete);
        QTRY_VERIFY(opened(*v, "confirmDialog"));
        QTest::keyClick(v.get(), Qt::Key_Escape);
        QTRY_VERIFY(!v->contentItem()->findChild<QObject *>("confirmDialog"));
        // Escape on the confirm dialog must leave the server without any DELETE request.
        for (const auto &r : lb.srv->requests()) QVERIFY(r.method != "DELETE");
    }

    // The dashboard's edit button opens the edit sheet; a save reloads the dashboard.
    void dashboardEditsADueTask() {
        testenv::Loopback lb;
        lb.start();
        lb.signIn();
        // The dashboard row is due today, so its label starts with the due-today text.
        const QString due = dueText(QDate::currentDate());
        // Home and events reply with empty content, so the task row is the only thing on the
        // dashboard.
        lb.srv->on("GET", "/api/m/home", Response::json(200, R"({"stats":{},"active":[]})"));
        lb.srv->on("GET", "/api/events", Response::json(200, R"({"items":[]})"));
        lb.srv->on("GET", "/api/m/tasks",
                   Response::json(200, QString(R"({"items":[{"id":"d1","text":"Due today","dueAt":"%1"}]})")
                                           .arg(due)
                                           .toStdString()));
        lb.srv->on("GET", "/api/m/task-members", Response::json(200, R"({"items":[],"canAssign":false})"));
        lb.srv->on("PATCH", "/api/m/tasks/d1", Response::json(200, R"({"task":{}})"));
        auto v = testenv::quickView("HomeTab");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = testenv::findVisible(v->rootObject(), "due_d1")));
        // The label is the due-today text, a middle dot, then the date as Due formats it.
        QCOMPARE(textOf(row, "dueText"), tx("due_today") + " · " + Due().date(due));
        QMetaObject::invokeMethod(testenv::findVisible(row, "edit"), "clicked");
        QTRY_VERIFY(opened(*v, "editTaskSheet"));
        // Counts every recorded request to the home endpoint, so reloads can be measured as a
        // difference.
        const auto homeLoads = [&] {
            int n = 0;
            for (const auto &r : lb.srv->requests()) n += r.path == "/api/m/home";
            return n;
        };
        // Taken after the sheet opened, so the +1 below comes only from the save.
        const int before = homeLoads();
        // run is called on the save button, the same method the other sheets' buttons use in these
        // tests.
        QMetaObject::invokeMethod(testenv::findVisible(v->contentItem(), "saveButton"), "run");
        QTRY_VERIFY(!v->contentItem()->findChild<QObject *>("editTaskSheet"));
        QTRY_COMPARE(homeLoads(), before + 1);
    }

    // The event page's tasks tab: this event's tasks for everyone; the summary's action items
    // go to the create-tasks sheet with the existing texts, so the one that exists is marked.
    void eventPageTasks() {
        testenv::Loopback lb;
        serve(lb);
        lb.srv->on("GET", "/api/events/e3/sessions",
                   Response::json(200, R"({"event":{"id":"e3","name":"Study","kind":"STUDY","summary":)"
                                       R"({"todos":["Share the notes","Book the lab"]}},"items":[]})"));
        // The catalog text has leading spaces and different case, yet it still marks "Share the
        // notes" as existing. The POST below carries only the other item.
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":1,"texts":["  Share the NOTES"]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        lb.srv->on("GET", "/api/m/task-members", Response::json(200, R"({"items":[],"canAssign":false})"));
        lb.srv->on("POST", "/api/m/tasks", Response::json(200, R"({"created":1})"));
        auto v = testenv::quickView("EventDetailScreen", {{"eventId", "e3"}, {"name", "Study"}, {"single", false}});
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "tabView"));
        // Index 2 of the tab view is the tasks tab. Setting it triggers the task load.
        testenv::findVisible(root, "tabView")->setProperty("currentIndex", 2);
        QTRY_VERIFY(testenv::findVisible(root, "task_t1"));
        std::string query;
        // Keeps the query of the last task-list request.
        for (const auto &r : lb.srv->requests())
            if (r.path == "/api/m/tasks") query = r.query;
        QCOMPARE(QString::fromStdString(query),
                 "page=1&pageSize=25&who=all&status=all&sort=createdAt&direction=desc&eventId=e3");
        QVERIFY(!testenv::findVisible(root, "eventLink"));  // the page is the event
        QMetaObject::invokeMethod(testenv::findVisible(root, "createTasks"), "clicked");
        QTRY_VERIFY(opened(*v, "createTasksSheet"));
        QQuickItem *c = v->contentItem();
        QVERIFY(testenv::findVisible(c, "alreadyCreated"));
        QMetaObject::invokeMethod(testenv::findVisible(c, "createButton"), "run");
        QTRY_VERIFY(!c->findChild<QObject *>("createTasksSheet"));
        std::string body;
        for (const auto &r : lb.srv->requests())
            if (r.method == "POST" && r.path == "/api/m/tasks") body = r.body;
        QCOMPARE(QString::fromStdString(body),
                 R"({"eventId":"e3","sessionId":null,"source":"event","items":[)"
                 R"({"text":"Book the lab","dueAt":null,"status":"TODO","note":""}]})");
        // The toast reports the count, 1, through the tasks_created text.
        QTRY_COMPARE(Toast::i().text(), tx("tasks_created", {{"n", 1}}));
    }

    // New task with several events the user may change: the picker lists only those; the
    // chosen event's create sheet opens; closing it shows nothing and reloads nothing.
    void newTaskPicksAnEvent() {
        testenv::Loopback lb;
        serve(lb);
        // Three events, one with viewer access. The picker must drop that one and keep two.
        lb.srv->on("GET", "/api/events",
                   Response::json(200, R"({"items":[{"id":"v","name":"Shared","access":"viewer"},)"
                                       R"({"id":"a","name":"Alpha"},{"id":"b","name":"Beta","date":"2025-03-15T05:00:00.000Z"}]})"));
        lb.srv->on("GET", "/api/m/task-members", Response::json(200, R"({"items":[],"canAssign":false})"));
        auto v = testenv::quickView("TasksTab");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t1"));
        // Requests are counted from here, so only loads after the sheet opens are checked.
        const size_t pagesBefore = lb.srv->count();
        // Hiding any earlier toast means the check at the end sees only what closing the sheet
        // caused.
        Toast::i().hide();
        QMetaObject::invokeMethod(testenv::findVisible(root, "newTaskButton"), "clicked");
        QTRY_VERIFY(opened(*v, "sheetPicker"));
        QObject *picker = v->contentItem()->findChild<QObject *>("sheetPicker");
        const QVariantList items = picker->property("items").toList();
        QCOMPARE(items.size(), 2);
        // An event with a date gets its formatted date after a middle dot in its label.
        QCOMPARE(items[1].toMap().value("label").toString(), "Beta · 15 Mar 2025");
        // choose takes the event id, here "b".
        QMetaObject::invokeMethod(picker, "choose", Q_ARG(QVariant, QVariant("b")));
        QTRY_VERIFY(opened(*v, "createTasksSheet"));
        QObject *sheet = v->contentItem()->findChild<QObject *>("createTasksSheet");
        QCOMPARE(sheet->property("eventId").toString(), "b");
        QCOMPARE(textOf(v->contentItem(), "sheetTitle"), tx("new_task"));
        QVERIFY(!testenv::findVisible(v->contentItem(), "createHint"));
        // Tab leaves the empty row empty and moves on.
        QQuickItem *row = testenv::findVisible(v->contentItem(), "rowText");
        QTRY_VERIFY(row->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Tab);
        QTRY_VERIFY(!row->hasActiveFocus());
        QCOMPARE(row->property("text").toString(), QString());
        QTest::keyClick(v.get(), Qt::Key_Escape);
        QTRY_VERIFY(!v->contentItem()->findChild<QObject *>("createTasksSheet"));
        // Lets queued events run, so a toast posted on close would already be showing.
        QCoreApplication::processEvents();
        QVERIFY(!Toast::i().showing());
        int pageLoads = 0;
        const auto all = lb.srv->requests();
        // Counts task-list loads among requests from index pagesBefore on.
        for (size_t i = pagesBefore; i < all.size(); ++i) pageLoads += all[i].path == "/api/m/tasks";
        QCOMPARE(pageLoads, 0);
    }

    // A text from the backend longer than the limit stays whole; typing cannot grow it, and
    // the save sends it all.
    void longBackendTextKept() {
        testenv::Loopback lb;
        serve(lb);
        lb.srv->on("GET", "/api/m/task-members", Response::json(200, R"({"items":[],"canAssign":false})"));
        lb.srv->on("PATCH", "/api/m/tasks/long", Response::json(200, R"({"task":{}})"));
        auto v = testenv::quickView("TaskViews");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t1"));
        // Texts of 600 and 400 characters, far longer than anything typed in these tests.
        const QString text(600, 'x'), note(400, 'n');
        const QVariantMap task{{"id", "long"}, {"text", text}, {"note", note}};
        QMetaObject::invokeMethod(root, "edit", Q_ARG(QVariant, task));
        QTRY_VERIFY(opened(*v, "editTaskSheet"));
        QQuickItem *field = testenv::findVisible(v->contentItem(), "editText");
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("text").toString().size(), 600);
        // Ctrl+End puts the cursor after the last character, so a typed Y would append if the
        // field let it.
        QTest::keyClick(v.get(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(v.get(), Qt::Key_Y);
        QCOMPARE(field->property("text").toString(), text);
        // Backspace still shortens the text. Only growth is blocked.
        QTest::keyClick(v.get(), Qt::Key_Backspace);
        QCOMPARE(field->property("text").toString().size(), 599);
        QCOMPARE(testenv::findVisible(v->contentItem(), "noteField")->property("text").toString(), note);
        QMetaObject::invokeMethod(testenv::findVisible(v->contentItem(), "saveButton"), "run");
        QTRY_VERIFY(!v->contentItem()->findChild<QObject *>("editTaskSheet"));
        std::string patch;
        for (const auto &r : lb.srv->requests())
            if (r.method == "PATCH") patch = r.body;
        // The PATCH sends all 599 remaining characters and the full 400-character note.
        QCOMPARE(QString::fromStdString(patch),
                 QString(R"({"text":"%1","dueAt":null,"status":"TODO","note":"%2"})").arg(QString(599, 'x'), note));
    }

    // Due date far in the past: the picker opens on the first day it offers; Escape keeps
    // the date; Enter picks and the save sends the stored form of that day.
    void dueOutsideTheRange() {
        testenv::Loopback lb;
        serve(lb);
        lb.srv->on("GET", "/api/m/task-members", Response::json(200, R"({"items":[],"canAssign":false})"));
        lb.srv->on("PATCH", "/api/m/tasks/old", Response::json(200, R"({"task":{}})"));
        auto v = testenv::quickView("TaskViews");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t1"));
        // A due date long before any range the picker offers.
        const QVariantMap task{{"id", "old"}, {"text", "Old one"}, {"dueAt", "2015-06-01T05:00:00.000Z"}};
        QMetaObject::invokeMethod(root, "edit", Q_ARG(QVariant, task));
        QTRY_VERIFY(opened(*v, "editTaskSheet"));
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "editText")->hasActiveFocus());
        QQuickItem *due = testenv::findVisible(v->contentItem(), "dueButton");
        // The button shows the stored date as it came, not clamped to the range.
        QCOMPARE(due->property("text").toString(), "1 Jun 2015");

        // first and last are the bounds dueRange computes for today. Only first is checked.
        const auto [first, last] = dueRange(QDateTime::currentDateTime());
        QMetaObject::invokeMethod(due, "clicked");
        QTRY_VERIFY(opened(*v, "datePicker"));
        QObject *picker = v->contentItem()->findChild<QObject *>("datePicker");
        // The picker's cursor holds year, month and day as separate fields.
        const QVariantMap cursor = picker->property("cursor").toMap();
        QCOMPARE(QDate(cursor["year"].toInt(), cursor["month"].toInt(), cursor["day"].toInt()), first);
        QTest::keyClick(v.get(), Qt::Key_Escape);
        QTRY_VERIFY(!v->contentItem()->findChild<QObject *>("datePicker"));
        QCOMPARE(due->property("text").toString(), "1 Jun 2015");

        QMetaObject::invokeMethod(due, "clicked");
        QTRY_VERIFY(opened(*v, "datePicker"));
        // Enter picks the day under the cursor, which is first.
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(!v->contentItem()->findChild<QObject *>("datePicker"));
        // The button text should equal first turned into stored form and back into a label.
        QCOMPARE(due->property("text").toString(), Due().date(dueText(first)));
        QMetaObject::invokeMethod(testenv::findVisible(v->contentItem(), "saveButton"), "run");
        QTRY_VERIFY(!v->contentItem()->findChild<QObject *>("editTaskSheet"));
        std::string patch;
        for (const auto &r : lb.srv->requests())
            if (r.method == "PATCH" && r.path == "/api/m/tasks/old") patch = r.body;
        // The saved edit reloads the list.
        QTRY_COMPARE(lb.srv->last().method, std::string("GET"));
        QCOMPARE(QString::fromStdString(patch),
                 QString(R"({"text":"Old one","dueAt":"%1","status":"TODO","note":""})").arg(dueText(first)));
        Q_UNUSED(last);
    }

    // Suggestions already created: marked, no toggle, nothing to create until an own row
    // with text; the tab-level counts follow.
    void createSheetMarksExisting() {
        testenv::Loopback lb;
        serve(lb);
        lb.srv->on("GET", "/api/m/task-members", Response::json(200, R"({"items":[],"canAssign":false})"));
        auto v = testenv::quickView("TaskViews");
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t1"));
        // The suggestion has extra and doubled spaces and different case, yet matches the existing
        // text, so comparison ignores case and spacing.
        Tasks().showCreateTasks(root,
                                {{"eventId", "e1"}, {"source", "event"},
                                 {"items", QVariantList{QVariantMap{{"text", " Book the  Lab"}}}},
                                 {"existing", QVariantList{"book the lab"}}},
                                QJSValue());
        QTRY_VERIFY(opened(*v, "createTasksSheet"));
        QQuickItem *c = v->contentItem();
        QVERIFY(testenv::findVisible(c, "alreadyCreated"));
        QVERIFY(!testenv::findVisible(c, "toggleAll"));
        // With the only suggestion already created, there is nothing to create.
        QVERIFY(!testenv::findVisible(c, "createButton")->property("enabled").toBool());
        QVERIFY(testenv::findVisible(c, "addOwn"));
        // Suggestions give the sheet the create-tasks title and hint, unlike the empty new-task
        // sheet.
        QCOMPARE(textOf(c, "sheetTitle"), tx("create_tasks_title"));
        QVERIFY(testenv::findVisible(c, "createHint"));
    }

    // "Clear all" and "select all" from the keyboard: the count on the create button, its state
    // and the toggle's own label follow every sweep.
    void createSheetToggleUpdatesTheView() {
        testenv::Loopback lb;
        serve(lb);
        lb.srv->on("GET", "/api/m/task-members", Response::json(200, R"({"items":[],"canAssign":false})"));
        auto v = testenv::quickView("TaskViews");
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t1"));
        Tasks().showCreateTasks(root,
                                {{"eventId", "e1"}, {"source", "event"},
                                 {"items", QVariantList{QVariantMap{{"text", "Share the notes"}},
                                                        QVariantMap{{"text", "Book the lab"}}}}},
                                QJSValue());
        QTRY_VERIFY(opened(*v, "createTasksSheet"));
        QQuickItem *c = v->contentItem();
        QQuickItem *toggle = testenv::findVisible(c, "toggleAll");
        QQuickItem *create = testenv::findVisible(c, "createButton");
        QVERIFY(toggle && create);
        // Reads the toggle label, the create button's text, and whether its inner button is
        // enabled. On a mismatch it logs all three, so a failed QTRY shows what the view held.
        const auto shows = [&](const QString &toggleText, int n) {
            const QString label = testenv::findVisible(toggle, "toggleLabel")->property("text").toString();
            const QString button = create->property("text").toString();
            const bool enabled = create->property("button").value<QQuickItem *>()->isEnabled();
            if (label == toggleText && button == tx("create_n", {{"n", n}}) && enabled == (n > 0)) return true;
            qWarning() << label << button << enabled;
            return false;
        };
        // Both suggestions start selected: clear_all with a count of 2.
        QVERIFY(shows(tx("clear_all"), 2));
        // The toggle is focused with a Tab reason so Space acts on it like keyboard focus.
        toggle->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(v.get(), Qt::Key_Space);
        QTRY_VERIFY(shows(tx("select_all"), 0));
        QTest::keyClick(v.get(), Qt::Key_Space);
        QTRY_VERIFY(shows(tx("clear_all"), 2));
    }

    void shots_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        // Ten rows, each language in light and dark, named like "th-dark".
        for (const char *l : {"th", "en", "de", "ja", "zh"})
            for (bool d : {false, true}) QTest::newRow(QString("%1-%2").arg(l, d ? "dark" : "light").toUtf8()) << QString(l) << d;
    }
    void shots() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        // Skips without writing anything when the variable is unset.
        if (dir.isEmpty()) QSKIP("pictures only when TOVIMBRA_SHOTS names a folder");
        // mkpath also creates missing parent folders and succeeds if the folder already exists.
        QDir().mkpath(dir);
        testenv::Loopback lb;
        serve(lb);
        run(I18n::instance().setLang(lang));
        Theme::i().setDark(dark);
        lb.srv->on("GET", "/api/m/task-members",
                   Response::json(200, R"({"items":[{"id":"u2","name":"Mali Srisuk","email":"m@x.test"}],"canAssign":true})"));
        // Each picture name is the folder, the language and the theme, plus a suffix per screen.
        const QString tag = dir + "/" + lang + (dark ? "-dark" : "-light");
        auto v = testenv::quickView("TasksTab");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "task_t1"));
        QTRY_VERIFY(testenv::findVisible(root, "progressBlock"));
        QVERIFY(v->grabWindow().save(tag + "-taskstab.png"));
        QObject *list = root->property("list").value<QObject *>();
        // Parses t1 back out of the served page so the edit sheet gets the same fields the list
        // shows.
        QVariantMap task = QJsonDocument::fromJson(QByteArray::fromStdString(page())).toVariant().toMap()["items"].toList()[0].toMap();
        // u9 is not among the served members, where only u2 appears.
        task["assigneeId"] = "u9";
        QMetaObject::invokeMethod(list, "edit", Q_ARG(QVariant, task));
        QTRY_VERIFY(opened(*v, "editTaskSheet"));
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "assigneeBox"));
        QVERIFY(v->grabWindow().save(tag + "-taskedit.png"));
        // Setting visible to false makes the sheet go away. The next wait confirms it has left the
        // tree before the create sheet opens.
        v->contentItem()->findChild<QObject *>("editTaskSheet")->setProperty("visible", false);
        QTRY_VERIFY(!v->contentItem()->findChild<QObject *>("editTaskSheet"));
        Tasks().showCreateTasks(root,
                                {{"eventId", "e1"}, {"source", "event"},
                                 {"items", QVariantList{QVariantMap{{"text", "Share the notes"}},
                                                        QVariantMap{{"text", "Book the lab"}},
                                                        QVariantMap{{"text", "Send the survey"}}}},
                                 {"existing", QVariantList{"book the lab"}}},
                                QJSValue());
        QTRY_VERIFY(opened(*v, "createTasksSheet"));
        QVERIFY(v->grabWindow().save(tag + "-taskcreate.png"));
        // Sets the theme back to light so later rows and slots do not inherit dark.
        Theme::i().setDark(false);
    }
};

// The test class is declared in this .cpp file, so its moc output is included here.
QTEST_MAIN(TstTaskViews)
#include "tst_taskviews.moc"
