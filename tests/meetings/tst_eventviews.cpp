// The event screens as real views offscreen: the form and its date picker driven by the
// keyboard alone, the events tab's month groups and cards, and (with TOVIMBRA_SHOTS set to a
// folder) pictures of every screen in each language, light and dark.
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <ctime>

#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "app/meetings/eventformstate.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}

QString iso(int days, const char *time = "05:00:00.000Z") {
    return QDate::currentDate().addDays(days).toString(Qt::ISODate) + "T" + time;
}

std::string eventsReply() {
    const QString list = QStringLiteral(
        R"({"items":[)"
        R"({"id":"e1","name":"Weekly product sync with the design and research teams","kind":"MEETING","date":"%1","venue":"Room 4B","tag":"product","sessionCount":1},)"
        R"({"id":"e2","name":"Customer interview","kind":"INTERVIEW","date":"%2","venue":"Video call","sessionCount":0},)"
        R"({"id":"e3","name":"Research study, round 2","kind":"STUDY","date":"%3","sessionCount":3,"summary":{},"access":"viewer"},)"
        R"({"id":"e4","name":"Quarterly review","kind":"EVENT","date":"%4","endedAt":"%4","sessionCount":2},)"
        R"({"id":"e5","name":"Ideas","kind":"PERSONAL","createdAt":"%5"}]})")
                             .arg(iso(0), iso(2), iso(40), iso(-3), iso(-1));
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

class TstEventViews : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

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
    QQuickItem *openForm(QQuickView &v) {
        QMetaObject::invokeMethod(v.rootObject(), "newEvent");
        QQuickItem *sheet = nullptr;
        [&] { QTRY_VERIFY((sheet = findItem(v.contentItem(), "saveButton"))); }();
        return sheet;
    }

    // Popups report opened once their entry has finished.
    static bool popupOpened(QQuickView &v, const char *name) {
        QObject *p = v.contentItem()->findChild<QObject *>(name);
        return p && p->property("opened").toBool();
    }

private slots:
    void initTestCase() {
        qputenv("TZ", "Asia/Bangkok");
        tzset();
        Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
        Theme::i().setAnimated(false);
    }
    void init() {
        lb.start();
        lb.signIn();
        lb.srv->on("GET", "/api/events", Response::json(200, eventsReply()));
    }
    void cleanup() { lb.stop(); }

    void tabShowsMonthGroupsAndCards() {
        auto v = view("EventsScreen");
        QQuickItem *root = v->rootObject();
        QTRY_VERIFY(findItem(root, "eventCard"));
        QCOMPARE(findItem(root, "eventsCount")->property("text").toString(), "5 events");
        // Upcoming, soonest first: the undated one (created yesterday) heads the list.
        QCOMPARE(findItem(root, "cardName")->property("text").toString(), "Ideas");
        QCOMPARE(findItem(root, "cardName")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(findItem(root, "cardMeta")->property("text").toString(), "No date");
    }

    // Tab from the name field to the date, Enter opens the picker, arrows and Page Down move,
    // Enter picks; Escape leaves the date as it was.
    void datePickerWithTheKeyboardAlone() {
        auto v = view("EventsScreen");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        openForm(*v);
        auto *name = findItem(v->contentItem(), "nameField");
        QTRY_VERIFY(name->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Tab);
        auto *dateField = findItem(v->contentItem(), "dateField");
        QTRY_VERIFY(dateField->hasActiveFocus());
        auto *dateText = findItem(v->contentItem(), "dateText");
        const QString before = dateText->property("text").toString();

        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(findItem(v->contentItem(), "monthGrid"));
        QTRY_VERIFY(findItem(v->contentItem(), "monthGrid")->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Escape);
        QTRY_VERIFY(!findItem(v->contentItem(), "monthGrid"));
        QCOMPARE(dateText->property("text").toString(), before);

        QTRY_VERIFY(dateField->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Space);
        QTRY_VERIFY(findItem(v->contentItem(), "monthGrid"));
        QTRY_VERIFY(findItem(v->contentItem(), "monthGrid")->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Right);
        QTest::keyClick(v.get(), Qt::Key_Down);
        QTest::keyClick(v.get(), Qt::Key_PageDown);
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(!findItem(v->contentItem(), "monthGrid"));
        const QDate want = QDate::currentDate().addDays(8).addMonths(1);
        QCOMPARE(dateText->property("text").toString(), QLocale("en").toString(want, "d MMM yyyy"));
    }

    void pickerKeepsToItsRange() {
        auto v = view("EventsScreen");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        openForm(*v);
        auto *form = findItem(v->contentItem(), "saveButton")->window()->findChild<EventFormState *>();
        QVERIFY(form);
        form->pickDay(QVariantMap{{"year", 2039}, {"month", 12}, {"day", 20}});
        auto *dateField = findItem(v->contentItem(), "dateField");
        dateField->forceActiveFocus();
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(findItem(v->contentItem(), "monthGrid"));
        QTRY_VERIFY(findItem(v->contentItem(), "monthGrid")->hasActiveFocus());
        for (int i = 0; i < 3; ++i) QTest::keyClick(v.get(), Qt::Key_PageDown);
        QCOMPARE(findItem(v->contentItem(), "monthTitle")->property("text").toString(), "January 2040");
        QTest::keyClick(v.get(), Qt::Key_End);
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(!findItem(v->contentItem(), "monthGrid"));
        QCOMPARE(form->dateText(), "1 Jan 2040");
    }

    void shots_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        for (const char *l : {"th", "en", "de", "ja", "zh"})
            for (bool d : {false, true}) QTest::newRow(QByteArray(l).append(d ? "-dark" : "-light").constData()) << l << d;
    }
    void shots() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        if (dir.isEmpty()) QSKIP("pictures only when TOVIMBRA_SHOTS names a folder");
        QDir().mkpath(dir);
        run(I18n::instance().setLang(lang));
        Theme::i().setDark(dark);
        const QString tag = dir + "/" + lang + (dark ? "-dark" : "-light");
        lb.srv->on("GET", "/api/events/e3/sessions", Response::json(200, kPage));
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":1,"texts":["share the notes"]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        {
            auto v = view("EventsScreen");
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            QTRY_VERIFY(findItem(v->rootObject(), "eventCard"));
            QVERIFY(v->grabWindow().save(tag + "-events.png"));
            openForm(*v);
            QTRY_VERIFY(popupOpened(*v, "eventFormSheet"));
            QVERIFY(v->grabWindow().save(tag + "-form.png"));
            findItem(v->contentItem(), "dateField")->forceActiveFocus();
            QTest::keyClick(v.get(), Qt::Key_Return);
            QTRY_VERIFY(popupOpened(*v, "datePicker"));
            QVERIFY(v->grabWindow().save(tag + "-datepicker.png"));
        }
        {
            auto v = view("EventDetailScreen", {{"eventId", "e3"}, {"name", "Research"}, {"single", false}});
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            QTRY_VERIFY(findItem(v->rootObject(), "session_1"));
            QVERIFY(v->grabWindow().save(tag + "-page.png"));
            findItem(v->rootObject(), "tabView")->setProperty("currentIndex", 1);
            QTRY_VERIFY(findItem(v->rootObject(), "eventSummaryCard"));
            QVERIFY(v->grabWindow().save(tag + "-summary.png"));
            findItem(v->rootObject(), "tabView")->setProperty("currentIndex", 2);
            QTRY_VERIFY(findItem(v->rootObject(), "createTasksBar"));
            QVERIFY(v->grabWindow().save(tag + "-tasks.png"));
        }
        Theme::i().setDark(false);
    }
};

QTEST_MAIN(TstEventViews)
#include "tst_eventviews.moc"
