// The event screens as real views offscreen: the form and its date picker driven by the
// keyboard alone, the events tab's month groups and cards, and (with TOVIMBRA_SHOTS set to a
// folder) pictures of every screen in each language, light and dark.
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>
#include <ctime>

#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/theme.h"
#include "app/core/toast.h"
#include "app/meetings/eventdetailstate.h"
#include "app/meetings/eventformstate.h"
#include "app/meetings/eventsstate.h"
#include "support/gate.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Counts the requests the loopback server has recorded with exactly this method and path. Each
// bool match adds 0 or 1, so a reload shows up as the count rising by one.
int countOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    int n = 0;
    for (const auto &r : srv.requests()) n += r.method == method && r.path == path;
    return n;
}

// An ISO timestamp for today plus the given number of days, at a fixed UTC time. With TZ set to
// Asia/Bangkok (UTC+7) in initTestCase, the default 05:00Z is 12:00 local time, so the local day
// the screens show is the same day QDate::currentDate computed. For example, iso(2) on a local 10
// March gives 12 March.
QString iso(int days, const char *time = "05:00:00.000Z") {
    return QDate::currentDate().addDays(days).toString(Qt::ISODate) + "T" + time;
}

// The default events list, dated relative to today so the grouping and order hold on any run day.
// e1 is today, e2 is two days on, and e3 is forty days on, which always lies past the next month
// boundary. e4 ended three days ago and uses %4 for both date and endedAt. e5 has no date, only
// createdAt yesterday. The multi-argument arg fills every %n, so both %4 places get iso(-3).
std::string eventsReply() {
    const QString list = QStringLiteral(
        R"({"items":[)"
        R"({"id":"e1","name":"Weekly product sync with the design and research teams","kind":"MEETING","date":"%1","venue":"Room 4B","tag":"product","sessionCount":1},)"
        R"({"id":"e2","name":"Customer interview","kind":"INTERVIEW","date":"%2","venue":"Video call","sessionCount":0},)"
        R"({"id":"e3","name":"Research study, round 2","kind":"STUDY","date":"%3","sessionCount":3,"summary":{},"access":"viewer"},)"
        R"({"id":"e4","name":"Quarterly review","kind":"EVENT","date":"%4","endedAt":"%4","sessionCount":2},)"
        R"({"id":"e5","name":"Ideas","kind":"PERSONAL","createdAt":"%5"}]})")
                             .arg(iso(0), iso(2), iso(40), iso(-3), iso(-1));
    // Response::json takes a std::string body, so the filled QString is converted here.
    return list.toStdString();
}

const char *kPage =
    R"({"event":{"id":"e3","name":"Research study, round 2","kind":"STUDY","date":"2025-03-15T05:00:00.000Z",)"
    R"("venue":"Lab","tag":"ux","summaryAt":"2025-03-16T05:00:00.000Z","summary":{"overview":"Participants found the)"
    R"( new flow quicker; two asked for a darker theme.","themes":["speed","theme"],"highlights":[{"session":"Part 1",)"
    R"("point":"Setup took under a minute."}],"todos":["Share the notes","Book the lab"]}},)"
    R"("items":[{"id":"s1","title":"Part 1","source":"LIVE","status":"DONE","durationSec":1260,"speaker":"Dr. Lee"},)"
    R"({"id":"s2","title":"Part 2","source":"UPLOAD","status":"TRANSCRIBING","progress":40,"durationSec":600}]})";
}  // namespace

// Runs the event screens as real QML views against a loopback server that init starts, signs in
// and gives a default events reply, and cleanup stops. Tests add their own replies with on before
// opening a view.
class TstEventViews : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

    // Builds a view of the module file qrc:/Tovimbra/<qml>.qml at the app's 480x892 size. Initial
    // properties are set before setSource so the root object is created with them, such as eventId
    // for EventDetailScreen. Load errors are only printed, so a broken file fails later at the
    // first QTRY wait rather than here.
    std::unique_ptr<QQuickView> view(const QString &qml, const QVariantMap &props = {}) {
        auto v = std::make_unique<QQuickView>();
        v->engine()->addImportPath("qrc:/");
        v->setResizeMode(QQuickView::SizeRootObjectToView);
        v->resize(480, 892);
        if (!props.isEmpty()) v->setInitialProperties(props);
        v->setSource(QUrl("qrc:/Tovimbra/" + qml + ".qml"));
        if (v->status() != QQuickView::Ready) qWarning() << v->errors();
        v->show();
        return v;
    }
    // Asks the screen's root to open a new event and waits for the sheet's visible save button.
    // The QTRY_VERIFY sits in a lambda because QTest macros return from the enclosing function,
    // which here must return a pointer. On timeout the failure is recorded and nullptr comes back.
    QQuickItem *openForm(QQuickView &v) {
        QMetaObject::invokeMethod(v.rootObject(), "newEvent");
        QQuickItem *sheet = nullptr;
        [&] { QTRY_VERIFY((sheet = testenv::findVisible(v.contentItem(), "saveButton"))); }();
        return sheet;
    }

    // A view of QML made here (a host around the screens), named as a file of the module.
    static void hostIn(QQuickView &v, const QByteArray &qml, const char *name) {
        v.engine()->addImportPath("qrc:/");
        v.setResizeMode(QQuickView::SizeRootObjectToView);
        v.resize(480, 892);
        // The component is given a URL inside qrc:/Tovimbra/, so relative URLs in the host text,
        // such as Qt.resolvedUrl("EventDetailScreen.qml"), resolve to the module's own files. The
        // three imports are prepended to the text.
        QQmlComponent host(v.engine());
        host.setData("import QtQuick\nimport QtQuick.Controls\nimport Tovimbra\n" + qml,
                     QUrl(QStringLiteral("qrc:/Tovimbra/%1.qml").arg(name)));
        v.setContent(host.url(), &host, host.create());
        v.show();
    }

    static void click(QQuickView &v, QQuickItem *item) {
        // Clicks the item's centre, mapped to scene coordinates, which for a view's content are
        // window coordinates.
        QTest::mouseClick(&v, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // Popups report opened once their entry has finished.
    static bool popupOpened(QQuickView &v, const char *name) {
        // Looks the popup up by objectName under the content item. A missing popup reads as not
        // opened, so callers can QTRY on this until the entry transition ends.
        QObject *p = v.contentItem()->findChild<QObject *>(name);
        return p && p->property("opened").toBool();
    }

private slots:
    void initTestCase() {
        // A fixed zone makes the fixture timestamps fall on a known local day. tzset makes the C
        // runtime reread TZ after the change.
        qputenv("TZ", "Asia/Bangkok");
        tzset();
        // Fonts are loaded so text widths match the app's, which the tab-fit test measures.
        // Animations are turned off so popups and list moves settle without waiting on
        // transitions.
        Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
        Theme::i().setAnimated(false);
    }
    void init() {
        lb.start();
        lb.signIn();
        // Every test starts with this five-event reply for the list. Tests that need other data
        // register more replies after it.
        lb.srv->on("GET", "/api/events", Response::json(200, eventsReply()));
    }
    void cleanup() { lb.stop(); }

    void tabShowsMonthGroupsAndCards() {
        auto v = view("EventsScreen");
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "eventCard"));
        // The header counts all five fixture items.
        QCOMPARE(testenv::findVisible(root, "eventsCount")->property("text").toString(), "5 events");
        // Upcoming, soonest first: the undated one (created yesterday) heads the list.
        QCOMPARE(testenv::findVisible(root, "cardName")->property("text").toString(), "Ideas");
        // Names are shown as plain text, so markup in a user's event name is not interpreted.
        QCOMPARE(testenv::findVisible(root, "cardName")->property("textFormat").toInt(), int(Qt::PlainText));
        // An event without a date shows this line in place of a date.
        QCOMPARE(testenv::findVisible(root, "cardMeta")->property("text").toString(), "No date");
    }

    // Pulling the list down while a load is out (F5 started it) loads again at once, and the
    // newest reply is what shows, even when the older one comes back after it.
    void pullWhileLoadingLoadsAgainAndTheNewestWins() {
        auto v = view("EventsScreen");
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(testenv::findVisible(root, "eventCard"));
        // The screen's own first load has gone out; the steps below count from here.
        QCOMPARE(countOf(*lb.srv, "GET", "/api/events"), 1);
        // Builds a one-item list reply whose name tells which load it answered.
        auto one = [](const char *name) {
            return Response::json(200, QStringLiteral(R"({"items":[{"id":"x","name":"%1","createdAt":"%2"}]})")
                                           .arg(name, iso(-1)).toStdString());
        };
        testenv::Gate gate;
        lb.srv->on("GET", "/api/events", one("Fresh"));
        // As the assertions below rely on, the load started by pull gets this held Stale reply,
        // and the later load from the drag gets Fresh. The Stale reply stays out until the gate
        // opens.
        lb.srv->on("GET", "/api/events", gate.hold(one("Stale")), 1);
        QVERIFY(QMetaObject::invokeMethod(root, "pull"));
        // The second load is out and its reply is held, so the screen is still loading when the
        // drag starts.
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events"), 2);
        QTRY_VERIFY(root->findChild<QObject *>("eventList"));
        // A drag from (240,400) in 20 steps of 15 px, 16 ms apart, moves 300 px down to y=700.
        // This pulls the list down like a finger would.
        QPoint at(240, 400);
        QTest::mousePress(v.get(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 20; ++i) {
            at.ry() += 15;
            QTest::mouseMove(v.get(), at, 16);
        }
        QTest::mouseRelease(v.get(), Qt::LeftButton, {}, at, 16);
        // The pull started a third load even though the second had not come back.
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events"), 3);
        QTRY_COMPARE(testenv::findVisible(root, "cardName")->property("text").toString(), "Fresh");
        auto *st = root->findChild<EventsState *>();
        // Still loading, because the held Stale reply has not arrived yet.
        QVERIFY(st && st->loading());
        gate.open();
        QTRY_VERIFY(!st->loading());  // the late reply has been taken in
        // The late Stale reply did not replace the newer one.
        QCOMPARE(testenv::findVisible(root, "cardName")->property("text").toString(), "Fresh");
    }

    // Keyboard alone: Down from the filter lands on the first card (not a month heading) with
    // its focus mark, Down moves on past the headings, Return opens the card's event.
    void cardsWithTheKeyboardAlone() {
        QObject stack;
        // Pushes are watched through pushRequested. Each spy entry holds the screen and the props,
        // and the props sit at index 1.
        Navigator::i().attach(&stack);
        QSignalSpy pushes(&Navigator::i(), &Navigator::pushRequested);
        auto v = view("EventsScreen");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QTRY_VERIFY(testenv::findVisible(v->rootObject(), "eventCard"));
        auto *filter = testenv::findVisible(v->rootObject(), "filterField");
        filter->forceActiveFocus();
        auto *list = testenv::findVisible(v->rootObject(), "eventList");
        // Returns the id of the card in the list's current row only if that card shows its focus
        // mark. Otherwise it returns an empty string, so a current row without focus does not
        // count.
        const auto focusedCard = [&]() -> QString {
            auto *row = list->property("currentItem").value<QQuickItem *>();
            QQuickItem *c = row ? testenv::findVisible(row, "eventCard") : nullptr;
            return c && c->property("focused").toBool() ? c->property("event").toMap().value("id").toString() : QString();
        };
        QTest::keyClick(v.get(), Qt::Key_Down);
        // The undated e5 is first; then come e1 (today) and e2 (two days on), so two more Downs
        // reach e2.
        QTRY_COMPARE(focusedCard(), "e5");
        QVERIFY(!filter->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Down);
        QTest::keyClick(v.get(), Qt::Key_Down);
        QTRY_COMPARE(focusedCard(), "e2");
        // e3 is forty days on, under the next month's heading.
        QTest::keyClick(v.get(), Qt::Key_Down);
        QTRY_COMPARE(focusedCard(), "e3");
        QTest::keyClick(v.get(), Qt::Key_Return);
        // Return on the focused card asks the navigator for the event's page exactly once.
        QTRY_COMPARE(pushes.size(), 1);
        QCOMPARE(pushes[0][1].toMap().value("eventId").toString(), "e3");
        // Up from the first card goes back to the filter.
        for (int i = 0; i < 4; ++i) QTest::keyClick(v.get(), Qt::Key_Up);
        QTRY_VERIFY(filter->hasActiveFocus());
        QCOMPARE(focusedCard(), QString());  // one focus mark: the field's
        // Return in the filter opens nothing, though a card is still the list's current row.
        QTest::keyClick(v.get(), Qt::Key_Return);
        // Gives a queued push a chance to arrive before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(pushes.size(), 1);
        Navigator::i().detach(&stack);
    }

    // Tab from the name field to the date, Enter opens the picker, arrows and Page Down move,
    // Enter picks; Escape leaves the date as it was.
    void datePickerWithTheKeyboardAlone() {
        auto v = view("EventsScreen");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        openForm(*v);
        auto *name = testenv::findVisible(v->contentItem(), "nameField");
        QTRY_VERIFY(name->hasActiveFocus());
        // Tab goes from the name field to the date field, which opens the picker only on a key.
        QTest::keyClick(v.get(), Qt::Key_Tab);
        auto *dateField = testenv::findVisible(v->contentItem(), "dateField");
        QTRY_VERIFY(dateField->hasActiveFocus());
        auto *dateText = testenv::findVisible(v->contentItem(), "dateText");
        // Kept so the check after Escape can see the date did not change.
        const QString before = dateText->property("text").toString();

        QTest::keyClick(v.get(), Qt::Key_Return);
        // The grid must both appear and take the focus, or the arrow keys below would go
        // elsewhere.
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "monthGrid"));
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "monthGrid")->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Escape);
        QTRY_VERIFY(!testenv::findVisible(v->contentItem(), "monthGrid"));
        QCOMPARE(dateText->property("text").toString(), before);

        QTRY_VERIFY(dateField->hasActiveFocus());
        // Space opens the picker as Return does.
        QTest::keyClick(v.get(), Qt::Key_Space);
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "monthGrid"));
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "monthGrid")->hasActiveFocus());
        // Starting from today's date in the picker, Right adds a day, Down a week and Page Down a
        // month. For example, 10 March becomes 11 March, then 18 March, then 18 April.
        QTest::keyClick(v.get(), Qt::Key_Right);
        QTest::keyClick(v.get(), Qt::Key_Down);
        QTest::keyClick(v.get(), Qt::Key_PageDown);
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(!testenv::findVisible(v->contentItem(), "monthGrid"));
        // The same steps in date arithmetic: eight days, then one month. The text is in English
        // day, short month and year form.
        const QDate want = QDate::currentDate().addDays(8).addMonths(1);
        QCOMPARE(dateText->property("text").toString(), QLocale("en").toString(want, "d MMM yyyy"));
    }

    void pickerKeepsToItsRange() {
        auto v = view("EventsScreen");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        openForm(*v);
        // The form's state object is found under the sheet's window, so the test can set a date
        // the keyboard would take long to reach.
        auto *form = testenv::findVisible(v->contentItem(), "saveButton")->window()->findChild<EventFormState *>();
        QVERIFY(form);
        // Month is 12 here for December, the one-based form pickDay takes.
        form->pickDay(QVariantMap{{"year", 2039}, {"month", 12}, {"day", 20}});
        auto *dateField = testenv::findVisible(v->contentItem(), "dateField");
        dateField->forceActiveFocus();
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "monthGrid"));
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "monthGrid")->hasActiveFocus());
        // Three Page Downs from December 2039 stop at January 2040. End then picks 1 January, so
        // no day after 1 January 2040 can be picked.
        for (int i = 0; i < 3; ++i) QTest::keyClick(v.get(), Qt::Key_PageDown);
        QCOMPARE(testenv::findVisible(v->contentItem(), "monthTitle")->property("text").toString(), "January 2040");
        QTest::keyClick(v.get(), Qt::Key_End);
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(!testenv::findVisible(v->contentItem(), "monthGrid"));
        QCOMPARE(form->dateText(), "1 Jan 2040");
    }

    // New event: the form saves, the list loads again, then the saved event's page opens.
    void newEventIsSavedReloadedAndOpened() {
        // The save reply names the new event e9. Its id is what the page push below must carry.
        lb.srv->on("POST", "/api/events", Response::json(200, R"({"event":{"id":"e9","name":"Board","kind":"MEETING"}})"));
        QObject stack;
        Navigator::i().attach(&stack);
        QSignalSpy pushes(&Navigator::i(), &Navigator::pushRequested);
        auto v = view("EventsScreen");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        // The first list load is awaited so the second load, after the save, can be told apart.
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events"), 1);
        openForm(*v);
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "nameField")->hasActiveFocus());
        // Types the name key by key. Range-for over this QByteArray gives its five letters without
        // the terminating null.
        for (const char c : QByteArray("Board")) QTest::keyClick(v.get(), c);
        // Return in the name field saves the form.
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_COMPARE(pushes.size(), 1);
        Navigator::i().detach(&stack);
        QCOMPARE(countOf(*lb.srv, "POST", "/api/events"), 1);
        // One load at start and one after the save: the list is reloaded before the new event's
        // page opens.
        QCOMPARE(countOf(*lb.srv, "GET", "/api/events"), 2);
        QCOMPARE(pushes[0][1].toMap().value("eventId").toString(), "e9");
        // A new event's page opens in single mode.
        QCOMPARE(pushes[0][1].toMap().value("single").toBool(), true);
    }

    // With no sessions the session list is no Tab stop: it would take the focus and show no mark.
    void emptySessionListTakesNoFocus() {
        // An event with no sessions, plus empty task and document replies for the page's other
        // panels.
        lb.srv->on("GET", "/api/events/e3/sessions",
                   Response::json(200, R"({"event":{"id":"e3","name":"Research","kind":"STUDY"},"items":[]})"));
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":0,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        auto v = view("EventDetailScreen", {{"eventId", "e3"}, {"name", "Research"}, {"single", false}});
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = testenv::findVisible(v->rootObject(), "sessionList")));
        QTRY_VERIFY(testenv::findVisible(v->rootObject(), "newSessionButton"));
        // Ten Tabs cycle through the page's focus chain; none may land on the empty list. The
        // failing step's number is printed.
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(v.get(), Qt::Key_Tab);
            QVERIFY2(!list->hasActiveFocus(), qPrintable(QString::number(i)));
        }
    }

    // Editing from the page's menu opens the form on the loaded event; Enter saves it with PUT
    // and the page loads again.
    void editFromTheMenu() {
        lb.srv->on("GET", "/api/events/e3/sessions", Response::json(200, kPage));
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":0,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        // The update reply only needs an id; the test checks the request, not the reply.
        lb.srv->on("PUT", "/api/events/e3", Response::json(200, R"({"event":{"id":"e3"}})"));
        auto v = view("EventDetailScreen", {{"eventId", "e3"}, {"name", "Research"}, {"single", false}});
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *menuButton = nullptr;
        QTRY_VERIFY((menuButton = testenv::findVisible(v->rootObject(), "menuButton")));
        click(*v, menuButton);
        QQuickItem *edit = nullptr;
        QTRY_VERIFY((edit = testenv::findVisible(v->contentItem(), "menuEdit")));
        // The menu is waited on until fully opened, so the click on Edit is not lost during its
        // entry.
        QTRY_VERIFY(popupOpened(*v, "eventMenu"));
        click(*v, edit);
        QTRY_VERIFY(popupOpened(*v, "eventFormSheet"));
        // The shared form sheet shows its edit title and is filled from the loaded event.
        QCOMPARE(testenv::findVisible(v->contentItem(), "formTitle")->property("text").toString(), "Edit event");
        auto *name = testenv::findVisible(v->contentItem(), "nameField");
        QCOMPARE(name->property("text").toString(), "Research study, round 2");
        name->forceActiveFocus();
        // Return saves with the values unchanged.
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(!popupOpened(*v, "eventFormSheet"));
        // A second page load follows the save.
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events/e3/sessions"), 2);
        const auto sent = lb.srv->requests();
        const auto put = std::find_if(sent.begin(), sent.end(), [](const auto &r) { return r.method == "PUT"; });
        QVERIFY(put != sent.end());
        QCOMPARE(put->path, "/api/events/e3");
        // The body is compared as an exact string, so key order and spacing count. It carries only
        // name, venue, tag, date and kind, taken unchanged from kPage, and no summary fields.
        QCOMPARE(put->body, R"({"name":"Research study, round 2","venue":"Lab","tag":"ux",)"
                            R"("date":"2025-03-15T05:00:00.000Z","kind":"STUDY"})");
    }

    // The tab the user chose stays through the polls while a session is processed and through
    // every other reload; only a load that changes the layout goes back to the first tab.
    void chosenTabSurvivesReloads() {
        lb.srv->on("GET", "/api/events/e3/sessions", Response::json(200, kPage));
        // One open task gives the tasks tab a count, and the tasks list reply keeps that tab from
        // erroring.
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":1,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        lb.srv->on("GET", "/api/m/tasks", Response::json(200, R"({"items":[],"page":1,"total":0,"totalPages":1})"));
        auto v = view("EventDetailScreen", {{"eventId", "e3"}, {"name", "Research"}, {"single", false}});
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QQuickItem *tasksCell = nullptr;
        // The third cell is the tasks tab, index 2 in the tab view.
        QTRY_VERIFY((tasksCell = testenv::findVisible(root, "segCell2")));
        QQuickItem *tabs = testenv::findVisible(root, "tabView");
        auto *st = root->property("detail").value<EventDetailState *>();
        // s2 is still transcribing in kPage, so the page polls.
        QVERIFY(st->reloadTimer().isActive());  // a session is being transcribed
        click(*v, tasksCell);
        QTRY_COMPARE(tabs->property("currentIndex").toInt(), 2);

        const int loads = countOf(*lb.srv, "GET", "/api/events/e3/sessions");
        // The timer is stopped and its timeout emitted by hand, so the poll runs now instead of
        // after its interval.
        st->reloadTimer().stop();
        QMetaObject::invokeMethod(&st->reloadTimer(), "timeout");  // the 6-second poll
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events/e3/sessions"), loads + 1);
        // The timer restarts once the polled reply is applied, so this wait means the reload is
        // fully done before the tab is checked.
        QTRY_VERIFY(st->reloadTimer().isActive());  // that load has been applied
        // A change from the documents panel is also a reload path that must keep the chosen tab.
        st->setDocCount(4);                          // the documents panel reports its count
        QCOMPARE(tabs->property("currentIndex").toInt(), 2);

        // The event turned out to be a meeting: three tabs, the first one shown.
        lb.srv->on("GET", "/api/events/e3/sessions",
                   Response::json(200, R"({"event":{"id":"e3","name":"Research","kind":"MEETING"},"items":[]})"));
        // A direct load, not a poll, to show that a layout change resets the tab whatever started
        // it.
        st->load();
        QTRY_VERIFY(st->meeting());
        QCOMPARE(tabs->property("currentIndex").toInt(), 0);
    }

    // Back from a session page opened from the list, the page loads again: a session renamed
    // or deleted meanwhile is shown as it now is.
    void reloadsWhenASessionPageCloses() {
        // Nothing in progress, so no timed reload comes in between.
        lb.srv->on("GET", "/api/events/e3/sessions",
                   Response::json(200, R"({"event":{"id":"e3","name":"Research study, round 2","kind":"STUDY"},"items":[)"
                                       R"({"id":"s1","title":"Part 1","source":"LIVE","status":"DONE"},)"
                                       R"({"id":"s2","title":"Part 2","source":"UPLOAD","status":"DONE"}]})"));
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":0,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        // The session page's own request finds nothing. The test only needs that page pushed and
        // then popped.
        lb.srv->on("GET", "/api/sessions/s1", Response::json(404, R"({"error":"not_found"})"));
        QQuickView v;
        // A StackView host pushes the event page and follows the navigator's push requests, like
        // the app's stack. This lets a card open a session page and Escape come back.
        hostIn(v,
               "StackView { id: nav\n"
               "  Component.onCompleted: { Navigator.attach(nav); nav.push(Qt.resolvedUrl(\"EventDetailScreen.qml\"),"
               " {eventId: \"e3\", name: \"Research\", single: false}, StackView.Immediate) }\n"
               "  Component.onDestruction: Navigator.detach(nav)\n"
               "  Connections { target: Navigator; function onPushRequested(screen, props) {"
               " nav.push(Qt.resolvedUrl(screen + \".qml\"), props, StackView.Immediate) } } }",
               "EventHost");
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = testenv::findVisible(v.rootObject(), "session_0")));
        // One load so far. The count after going back must reach two.
        QCOMPARE(countOf(*lb.srv, "GET", "/api/events/e3/sessions"), 1);
        click(v, card);
        QTRY_COMPARE(v.rootObject()->property("depth").toInt(), 2);
        // The session page has started its load, so the pop below comes from a page that is really
        // open.
        QTRY_VERIFY(countOf(*lb.srv, "GET", "/api/sessions/s1") > 0);

        // Meanwhile the first session was deleted and the second renamed.
        lb.srv->on("GET", "/api/events/e3/sessions",
                   Response::json(200, R"({"event":{"id":"e3","name":"Research study, round 2","kind":"STUDY"},)"
                                       R"("items":[{"id":"s2","title":"Part 2, revised","source":"UPLOAD","status":"DONE"}]})"));
        // Escape closes the session page and returns to the event page beneath.
        QTest::keyClick(&v, Qt::Key_Escape);
        QTRY_COMPARE(v.rootObject()->property("depth").toInt(), 1);
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events/e3/sessions"), 2);
        // Only one card remains after the reload, because s1 was deleted.
        QTRY_VERIFY(!testenv::findVisible(v.rootObject(), "session_1"));
        const auto firstCard = [&] {
            QQuickItem *c = testenv::findVisible(v.rootObject(), "session_0");
            // The card's accessible name is read because it starts with the session title.
            return c ? QAccessible::queryAccessibleInterface(c)->text(QAccessible::Name) : QString();
        };
        QTRY_VERIFY(firstCard().startsWith("Part 2, revised"));
    }

    // The tabs of an event with several sessions are whole in every language, in the
    // window's default width: none is cut at the track's edge.
    void tabsAreWholeInEveryLanguage_data() {
        QTest::addColumn<QString>("lang");
        // Thai, English, Chinese, Japanese and German, so both long and wide-glyph labels are
        // tried.
        for (const char *l : {"th", "en", "zh", "ja", "de"}) QTest::newRow(l) << l;
    }
    void tabsAreWholeInEveryLanguage() {
        QFETCH(QString, lang);
        run(I18n::instance().setLang(lang));
        // The guard puts English back even when a check fails, since other tests compare English
        // texts.
        const auto back = qScopeGuard([] { run(I18n::instance().setLang("en")); });
        lb.srv->on("GET", "/api/events/e3/sessions", Response::json(200, kPage));
        // A two-digit open count makes the tasks label longer, the widest case checked here.
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":12,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        auto v = view("EventDetailScreen", {{"eventId", "e3"}, {"name", "Research"}, {"single", false}});
        // A slightly shorter window; the width that decides the fit stays 480.
        v->resize(480, 860);
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *bar = nullptr;
        QTRY_VERIFY((bar = testenv::findVisible(v->rootObject(), "tabBar")));
        QQuickItem *track = testenv::findVisible(bar, "segTrack");
        QVERIFY(track);
        // A study with several sessions gets four tabs.
        QTRY_COMPARE(track->property("items").toList().size(), 4);
        QTRY_VERIFY(testenv::findVisible(bar, "segCell3") && testenv::findVisible(bar, "segCell3")->width() > 0);
        // The open count arrives on its own request; the track measures the longer label on
        // the next turn of the event loop.
        QTRY_VERIFY(track->property("items").toList().at(2).toMap().value("label").toString().contains("12"));
        (void)v->grabWindow();
        QVERIFY2(track->property("fit").toBool(), "the tabs scroll: the last one is cut at the edge");
        // The track's rectangle in scene coordinates; every label must lie inside it.
        const QRectF room = track->mapRectToScene(QRectF(0, 0, track->width(), track->height()));
        for (int i = 0; i < 4; ++i) {
            QQuickItem *cell = testenv::findVisible(bar, QByteArray("segCell").append(QByteArray::number(i)).constData());
            QVERIFY(cell);
            QQuickItem *label = testenv::findVisible(cell, "segLabel");
            QVERIFY(label);
            const QString text = label->property("text").toString();
            // The truncated flag can settle a turn after layout, so it is polled.
            QTRY_VERIFY2(!label->property("truncated").toBool(), qPrintable(text + " is cut"));
            QVERIFY2(room.contains(label->mapRectToScene(QRectF(0, 0, label->width(), label->height()))),
                     qPrintable(text + " lies outside the track"));
        }
    }

    // A notice on the event page sits above its bottom bar: neither the "ended on" line nor
    // the record and upload buttons lie under it.
    void noticesKeepClearOfTheBottomBar_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("notice");
        // An ended event shows the ended-on line at the bottom. The meeting row shows the record
        // and upload bar, each checked with a notice of a different length.
        QTest::newRow("ended") << R"({"id":"e4","name":"Review","kind":"EVENT","endedAt":"2025-03-15T05:00:00.000Z"})"
                               << "barText" << "Event ended";
        QTest::newRow("meeting") << R"({"id":"e4","name":"Sync","kind":"MEETING"})" << "recordingBar"
                                 << "This file type is not supported";
    }
    void noticesKeepClearOfTheBottomBar() {
        QFETCH(QString, event);
        QFETCH(QString, bar);
        QFETCH(QString, notice);
        // The event text of the row is placed into an otherwise empty page reply.
        lb.srv->on("GET", "/api/events/e4/sessions",
                   Response::json(200, QStringLiteral(R"({"event":%1,"items":[]})").arg(event).toStdString()));
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":0,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        QQuickView v;
        // The toast view is put on the window's overlay, so the notice is placed as in the app and
        // measured against the page's bottom bar.
        hostIn(v,
               "Item { id: root\n"
               "  EventDetailScreen { anchors.fill: parent; eventId: \"e4\"; name: \"Event\"; single: false }\n"
               "  ToastView { parent: root.Overlay.overlay } }",
               "ToastHost");
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QQuickItem *line = nullptr;
        QTRY_VERIFY((line = testenv::findVisible(v.rootObject(), bar.toUtf8().constData())));
        // The bar must have been laid out before its rectangle is compared.
        QTRY_VERIFY(line->height() > 0);
        Toast::i().show(notice, true);
        // The notice's box is found by objectName anywhere under the content item, since it lives
        // in the overlay.
        QQuickItem *box = v.contentItem()->findChild<QQuickItem *>("toast");
        QVERIFY(box);
        const auto rect = [](QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
        // Once it has slid into its place.
        QTRY_VERIFY(box->opacity() == 1 && qAbs(box->y() - box->property("spot").toPointF().y()) < 0.5);
        // The failure message gives the box's position and size and the bar's top edge.
        QVERIFY2(!rect(box).intersects(rect(line)), qPrintable(QStringLiteral("notice %1,%2 %3x%4 over the bar at %5")
                                                                       .arg(rect(box).x()).arg(rect(box).y())
                                                                       .arg(rect(box).width()).arg(rect(box).height())
                                                                       .arg(rect(line).y())));
        // Still on the page, not pushed off the top.
        QVERIFY2(rect(box).bottom() > v.height() / 2, qPrintable(QStringLiteral("notice at %1, bar at %2 %3")
                                                                      .arg(rect(box).y()).arg(rect(line).y())
                                                                      .arg(rect(line->parentItem()).height())));
        // The notice is hidden so the next row starts without one.
        Toast::i().hide();
    }

    void shots_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        // Ten rows, each named by language and theme, such as th-dark.
        for (const char *l : {"th", "en", "de", "ja", "zh"})
            for (bool d : {false, true}) QTest::newRow(QByteArray(l).append(d ? "-dark" : "-light").constData()) << l << d;
    }
    void shots() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        // Without a folder in TOVIMBRA_SHOTS every row is skipped, so ordinary runs write no
        // files.
        if (dir.isEmpty()) QSKIP("pictures only when TOVIMBRA_SHOTS names a folder");
        QDir().mkpath(dir);
        run(I18n::instance().setLang(lang));
        Theme::i().setDark(dark);
        // Every picture's name starts with the folder, language and theme, such as
        // th-dark-events.png.
        const QString tag = dir + "/" + lang + (dark ? "-dark" : "-light");
        lb.srv->on("GET", "/api/events/e3/sessions", Response::json(200, kPage));
        // One open task with a text, so the tasks tab has content to show.
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":1,"texts":["share the notes"]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        {
            auto v = view("EventsScreen");
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            QTRY_VERIFY(testenv::findVisible(v->rootObject(), "eventCard"));
            QVERIFY(v->grabWindow().save(tag + "-events.png"));
            openForm(*v);
            QTRY_VERIFY(popupOpened(*v, "eventFormSheet"));
            QVERIFY(v->grabWindow().save(tag + "-form.png"));
            testenv::findVisible(v->contentItem(), "dateField")->forceActiveFocus();
            QTest::keyClick(v.get(), Qt::Key_Return);
            // Return on the focused date field opens the picker, which is captured once open.
            QTRY_VERIFY(popupOpened(*v, "datePicker"));
            QVERIFY(v->grabWindow().save(tag + "-datepicker.png"));
        }
        {
            auto v = view("EventDetailScreen", {{"eventId", "e3"}, {"name", "Research"}, {"single", false}});
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            // The second card is visible, so both sessions of kPage are on the page.
            QTRY_VERIFY(testenv::findVisible(v->rootObject(), "session_1"));
            QVERIFY(v->grabWindow().save(tag + "-page.png"));
            // The summary tab is index 1 and the tasks tab index 2.
            testenv::findVisible(v->rootObject(), "tabView")->setProperty("currentIndex", 1);
            QTRY_VERIFY(testenv::findVisible(v->rootObject(), "eventSummaryCard"));
            QVERIFY(v->grabWindow().save(tag + "-summary.png"));
            testenv::findVisible(v->rootObject(), "tabView")->setProperty("currentIndex", 2);
            QTRY_VERIFY(testenv::findVisible(v->rootObject(), "createTasksBar"));
            QVERIFY(v->grabWindow().save(tag + "-tasks.png"));
        }
        {
            // A shared single meeting, shown as a viewer sees it, with one finished session.
            lb.srv->on("GET", "/api/events/e1/sessions",
                       Response::json(200, R"({"event":{"id":"e1","name":"Weekly product sync","kind":"MEETING",)"
                                           R"("access":"viewer","sharedBy":"Somchai Jaidee","date":"2025-03-15T05:00:00.000Z"},)"
                                           R"("items":[{"id":"s9","status":"DONE","source":"LIVE","durationSec":1830}]})"));
            lb.srv->on("GET", "/api/sessions/s9",
                       Response::json(200, R"({"session":{"id":"s9","status":"DONE"},"summary":{"tldr":"The team agreed)"
                                           R"( to ship the beta on Friday.","points":["Beta on Friday","Docs next week"]}})"));
            auto v = view("EventDetailScreen", {{"eventId", "e1"}, {"name", "Sync"}, {"single", true}});
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            // The points card appears once the session's summary points have loaded.
            QTRY_VERIFY(testenv::findVisible(v->rootObject(), "pointsCard"));
            QVERIFY(v->grabWindow().save(tag + "-meeting.png"));
        }
        // The light theme is restored for the rows and tests that follow.
        Theme::i().setDark(false);
    }
};

QTEST_MAIN(TstEventViews)
#include "tst_eventviews.moc"
