// Sharing against the recording stand-in: the suggestion engine's rounds (focus, typing
// pause, newest reply only, typed addresses left out, picking), the share list's add and
// remove on the wire, the sheet offscreen with the keyboard alone, and the stand-in's own
// sharing routes.
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "app/core/toast.h"
#include "app/documents/emailsuggest.h"
#include "app/documents/share.h"
#include "app/documents/sharing.h"
#include "backend.h"
#include "platform/platform.h"
#include "support/gate.h"
#include "support/standin_process.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Each matching entry is the method, a space and the query, in arrival order: "GET q=" for an
// empty query, "DELETE " for none. The path must match exactly, so "/api/docs/d1/shares" does not
// count requests to "/api/docs/d1/shares/sh%2F9".
std::vector<std::string> queriesOf(const devserver::TestServer &srv, const std::string &path) {
    std::vector<std::string> out;
    for (const auto &r : srv.requests())
        if (r.path == path) out.push_back(r.method + " " + r.query);
    return out;
}
// Suggestion maps without an "email" key give empty strings, and the list order is kept.
QStringList emailsOf(const QVariantList &list) {
    QStringList out;
    for (const QVariant &v : list) out << v.toMap().value("email").toString();
    return out;
}
// Two people: Kai, with a name and from "org", and lee, from "recent" with no name. Once kai is
// typed or picked, the tests expect lee alone to remain.
const char *kPeople = R"({"items":[{"email":"kai@demo.test","name":"Kai","source":"org"},)"
                      R"({"email":"lee@demo.test","source":"recent"}]})";
}  // namespace

// Each test starts a signed-in loopback server whose suggest route answers kPeople unless the test
// replaces it; cleanup stops the server.
class TstShare : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

    // The share sheet of event e1 ("Board") opened over an empty page of the given height.
    static QObject *openSheet(QQuickView &v, int height = 892) {
        // The empty host page gets a URL under qrc:/Tovimbra, which becomes its base for resolving
        // names. SizeRootObjectToView makes it fill the 480-wide window at the given height.
        v.engine()->addImportPath("qrc:/");
        v.setResizeMode(QQuickView::SizeRootObjectToView);
        v.resize(480, height);
        QQmlComponent page(v.engine());
        page.setData("import QtQuick\nItem {}", QUrl("qrc:/Tovimbra/ShareHost.qml"));
        v.setContent(page.url(), &page, page.create());
        v.show();
        // Returns nullptr both when the window is never exposed and when the sheet never reports
        // opened, so a caller's QVERIFY(sheet) covers both cases.
        if (!QTest::qWaitForWindowExposed(&v)) return nullptr;
        QObject *sheet = Sharing::showShareSheet(v.rootObject(), "e1", "Board");
        if (sheet && !QTest::qWaitFor([&] { return sheet->property("opened").toBool(); })) return nullptr;
        return sheet;
    }

private slots:
    void initTestCase() { testenv::viewDefaults(); }
    // Set here so that every sheet test, whose field asks as soon as it gets the focus, finds both
    // people.
    void init() {
        lb.start();
        lb.signIn();
        lb.srv->on("GET", "/api/users/suggest", Response::json(200, kPeople));
    }
    void cleanup() { lb.stop(); }

    void focusAsksAtOnceAndTypingAfterAPause() {
        EmailSuggest s;
        s.setFocused(true);
        // Gaining focus asks at once with an empty query, without waiting for the pause.
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/users/suggest"), std::vector<std::string>{"GET q="});
        QTRY_COMPARE(s.suggestions().size(), 2);
        // Four edits inside the 200 ms pause. processEvents alone sends nothing, so the count
        // stays at the focus round's single request.
        s.setText("k");
        s.setText("ka");
        s.setText("ka i");
        s.setText("ka, Ab+c");
        QCOMPARE(s.debounce().interval(), 200);
        QCoreApplication::processEvents();
        QCOMPARE(queriesOf(*lb.srv, "/api/users/suggest").size(), size_t(1));
        // Restarting the timer at zero stands in for the pause elapsing. One request follows for
        // all four edits, carrying only the part after the last comma, trimmed: "ka, Ab+c" sends
        // "Ab+c", with the + encoded as %2B.
        s.debounce().start(0);  // the pause is over
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/users/suggest").size(), size_t(2));
        QCOMPARE(queriesOf(*lb.srv, "/api/users/suggest")[1], "GET q=Ab%2Bc");
        // A field without the focus when the pause ends asks nothing and keeps what it shows.
        s.setFocused(false);
        s.setText("ka, lee");
        s.debounce().start(0);
        // A full round trip gives any request the expired timer might have sent time to be
        // recorded. None is, and the two earlier suggestions stay.
        testenv::run(testenv::roundTrip(*lb.srv));
        QCOMPARE(queriesOf(*lb.srv, "/api/users/suggest").size(), size_t(2));
        QCOMPARE(s.suggestions().size(), 2);
    }

    void onlyTheNewestRoundIsShownAndTypedAddressesAreLeftOut() {
        testenv::Gate older;
        lb.srv->on("GET", "/api/users/suggest",
                   older.hold(Response::json(200, R"({"items":[{"email":"old@demo.test"}]})")), 1);
        EmailSuggest s;
        s.setFocused(true);
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/users/suggest").size(), size_t(1));
        // Typed with capitals and complete: not suggested again in lower case.
        s.setText("KAI@demo.test; ");
        // The typing round is answered at once while the focus round is still held.
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/users/suggest").size(), size_t(2));
        QTRY_COMPARE(emailsOf(s.suggestions()), QStringList{"lee@demo.test"});
        // The older reply now arrives after the newer one and must not replace it.
        older.open();
        QTRY_COMPARE(older.served(), 1);
        testenv::run(testenv::roundTrip(*lb.srv));
        QCOMPARE(emailsOf(s.suggestions()), QStringList{"lee@demo.test"});
        // A failed round empties the list.
        lb.srv->on("GET", "/api/users/suggest", Response::json(500, R"({"error":"boom"})"));
        s.setText("");
        QTRY_VERIFY(s.suggestions().isEmpty());
    }

    void pickKeepsTheTextUpToTheLastSeparator_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty field") << "" << "kai@demo.test, ";
        QTest::newRow("address, semicolon, blank, two letters") << "a@b.c; ka" << "a@b.c; kai@demo.test, ";
        QTest::newRow("comma without blank") << "a@b.c,ka" << "a@b.c,kai@demo.test, ";
        QTest::newRow("a tab is no pick separator") << "a@b.c x\tka" << "a@b.c kai@demo.test, ";
    }
    void pickKeepsTheTextUpToTheLastSeparator() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(EmailSuggest::pickText(text, "kai@demo.test"), result);
    }

    // The single POST is held, and a second add is started while it runs. Only one POST may reach
    // the server, followed by one reload after it succeeds.
    void addSendsTheTextWholeOnceAndReloads() {
        lb.srv->on("GET", "/api/events/e%2F1/members", Response::json(200, R"({"items":[]})"));
        testenv::Gate slow;
        lb.srv->on("POST", "/api/events/e%2F1/members", slow.hold(Response::json(200, R"({"added":2})")), 1);
        ShareSheetState st;
        // eventPath encodes the slash in "e/1" as %2F, so the id stays one path segment.
        st.setPath(ShareSheetState::eventPath("e/1"));
        st.load();
        QTRY_VERIFY(st.loaded());
        QSignalSpy added(&st, &ShareSheetState::added);
        auto first = st.addTask("  a@x.io; B@y.io , ");
        auto second = st.addTask("again@x.io");  // Enter while the button's add runs
        // Two requests so far: the load's GET and the held POST. The second add never reached the
        // server.
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/events/e%2F1/members").size(), size_t(2));
        slow.open();
        QTRY_COMPARE(added.size(), 1);
        // The third request is the member list reloaded after the add succeeded.
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/events/e%2F1/members").size(), size_t(3));
        std::vector<std::string> posts;
        for (const auto &r : lb.srv->requests())
            if (r.method == "POST") posts.push_back(r.body + " " + r.header("Content-Type").value_or(""));
        // The text is sent whole: trimmed at both ends, with inner separators, blanks and capitals
        // left as typed, as JSON.
        const std::string sent = "{\"emails\":\"a@x.io; B@y.io ,\"}";
        QCOMPARE(posts, std::vector<std::string>{sent + " application/json"});
        // The toast takes its count from the reply's "added" value, which is 2 here.
        QCOMPARE(Toast::i().text(), "2 people added");
        QVERIFY(!Toast::i().error());
    }

    // The sheet closed while its add ran: the reply touches nothing and says nothing.
    void anAddOutlivingItsSheetIsQuiet() {
        testenv::Gate slow;
        // The single POST is held. The toast is first set to "before", so any toast coming from
        // the reply would change its text.
        lb.srv->on("POST", "/api/docs/d1/shares", slow.hold(Response::json(200, R"({"added":1})")), 1);
        auto st = std::make_unique<ShareSheetState>();
        st->setPath(ShareSheetState::filePath("d1"));
        QSignalSpy added(st.get(), &ShareSheetState::added);
        Toast::i().hide();
        Toast::i().show("before");
        auto running = st->addTask("a@x.io");
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/docs/d1/shares").size(), size_t(1));
        // The state is destroyed while its POST is held, and only then is the reply released.
        st.reset();
        slow.open();
        QTRY_COMPARE(slow.served(), 1);
        // Gives the released reply time to be handled before the checks below.
        testenv::run(testenv::roundTrip(*lb.srv));
        QCOMPARE(Toast::i().text(), "before");
        QCOMPARE(added.size(), 0);
        QCOMPARE(queriesOf(*lb.srv, "/api/docs/d1/shares").size(), size_t(1));  // no reload either
    }

    // Only invalid_email has its own message; any other code falls back to errText for an ApiError
    // carrying that status and code.
    void addFailures_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("toast");
        QTest::newRow("invalid address") << R"({"error":"invalid_email"})" << "An e-mail address is not valid";
        QTest::newRow("other") << R"({"error":"forbidden"})" << "";
    }
    void addFailures() {
        QFETCH(QString, reply);
        QFETCH(QString, toast);
        lb.srv->on("GET", "/api/docs/d1/shares", Response::json(200, R"({"items":[]})"));
        lb.srv->on("POST", "/api/docs/d1/shares", Response::json(400, reply.toStdString()));
        ShareSheetState st;
        st.setPath(ShareSheetState::filePath("d1"));
        QSignalSpy added(&st, &ShareSheetState::added);
        Toast::i().hide();
        // Awaits the whole add. Afterwards adding() must be false, so a failure clears the flag as
        // well.
        run(st.addTask("nope"));
        QVERIFY(Toast::i().error());
        if (!toast.isEmpty()) QCOMPARE(Toast::i().text(), toast);
        else QCOMPARE(Toast::i().text(), errText(ApiError(400, "forbidden")));
        QCOMPARE(added.size(), 0);
        QVERIFY(!st.adding());
    }

    void removeDeletesTheEntryAndReloads() {
        lb.srv->on("GET", "/api/docs/d1/shares", Response::json(200, R"({"items":[{"id":"sh/9","email":"a@x.io"}]})"));
        lb.srv->on("DELETE", "/api/docs/d1/shares/sh%2F9", Response::json(200, R"({"ok":true})"));
        ShareSheetState st;
        st.setPath(ShareSheetState::filePath("d1"));
        run(st.reload());
        QCOMPARE(st.items().size(), 1);
        run(st.removeTask("sh/9"));
        QCOMPARE(queriesOf(*lb.srv, "/api/docs/d1/shares/sh%2F9"), std::vector<std::string>{"DELETE "});
        QCOMPARE(queriesOf(*lb.srv, "/api/docs/d1/shares").size(), size_t(2));
        // With no name the title falls back to the email. The subtitle adds "· invited" unless the
        // entry has joined set to true.
        QCOMPARE(ShareSheetState::entryTitle(st.items()[0].toMap()), "a@x.io");
        QCOMPARE(ShareSheetState::entrySubtitle(st.items()[0].toMap()), "a@x.io · invited");
        QCOMPARE(ShareSheetState::entrySubtitle(QVariantMap{{"email", "b@x.io"}, {"joined", true}}), "b@x.io");
    }

    // The sheet offscreen, keyboard alone: focus asks, Down walks the rows, Enter picks and
    // the field keeps the focus, so the round after the pick runs; Enter then adds.
    void sheetWithTheKeyboardAlone() {
        // One joined member named Bo, so the entry's title shows the name rather than the address.
        lb.srv->on("GET", "/api/events/e1/members", Response::json(200, R"({"items":[{"id":"m1","email":"bo@x.io","name":"Bo","joined":true}]})"));
        lb.srv->on("POST", "/api/events/e1/members", Response::json(200, R"({"added":1})"));
        QQuickView v;
        QObject *sheet = openSheet(v);
        QVERIFY(sheet);
        auto *field = testenv::findVisible(v.contentItem(), "shareField");
        // The field takes the focus when the sheet opens, and that starts the first suggestion
        // round.
        QTRY_VERIFY(field->hasActiveFocus());
        QTRY_VERIFY(testenv::findVisible(v.contentItem(), "suggestion"));
        QTRY_VERIFY(testenv::findVisible(v.contentItem(), "entryTitle"));
        QCOMPARE(testenv::findVisible(v.contentItem(), "entryTitle")->property("text").toString(), "Bo");
        // The sheet title wraps the event name in curly quotes.
        QCOMPARE(testenv::findVisible(v.contentItem(), "shareTitle")->property("text").toString(), "Share “Board”");
        const size_t asked = queriesOf(*lb.srv, "/api/users/suggest").size();
        // Down selects the first row, kai. Return picks it, giving the pickText of an empty field.
        QTest::keyClick(&v, Qt::Key_Down);
        QTest::keyClick(&v, Qt::Key_Return);
        QCOMPARE(field->property("text").toString(), "kai@demo.test, ");
        QVERIFY(field->hasActiveFocus());
        // The field kept the focus, so one more round runs. With kai now typed, only lee is
        // suggested.
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/users/suggest").size(), asked + 1);
        QTRY_COMPARE(emailsOf(sheet->property("engine").value<EmailSuggest *>()->suggestions()), QStringList{"lee@demo.test"});
        QTest::keyClick(&v, Qt::Key_Return);
        QTRY_COMPARE(field->property("text").toString(), "");
        std::vector<std::string> posts;
        for (const auto &r : lb.srv->requests())
            if (r.method == "POST") posts.push_back(r.body);
        QCOMPARE(posts, std::vector<std::string>{"{\"emails\":\"kai@demo.test,\"}"});
        // A click on a row picks too, and the field keeps the focus for the next round. The
        // rows shown before the reload after the add may still be the last round's.
        QTRY_COMPARE(emailsOf(sheet->property("engine").value<EmailSuggest *>()->suggestions()).value(0),
                     QString("kai@demo.test"));
        // The row by its address: the rows of a list that changed need not be in its order
        // in the visual tree.
        const auto rowOf = [&v](const QString &email) -> QQuickItem * {
            // Breadth-first search of the visual tree for a visible suggestion row whose email
            // property matches. It returns nullptr when there is none.
            QList<QQuickItem *> todo{v.contentItem()};
            while (!todo.isEmpty()) {
                QQuickItem *it = todo.takeFirst();
                if (it->objectName() == "suggestion" && it->isVisible() && it->property("email").toString() == email)
                    return it;
                todo.append(it->childItems());
            }
            return nullptr;
        };
        // New rows are placed on the column's next polish, before a frame shows them; until
        // then they lie on top of one another and a click would hit the last one.
        QTRY_VERIFY(rowOf("kai@demo.test") && rowOf("lee@demo.test") &&
                    rowOf("lee@demo.test")->y() >= rowOf("kai@demo.test")->y() + rowOf("kai@demo.test")->height());
        const size_t before = queriesOf(*lb.srv, "/api/users/suggest").size();
        QQuickItem *row = rowOf("kai@demo.test");
        // Clicks the centre of the row, mapped into scene coordinates.
        QTest::mouseClick(&v, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QCOMPARE(field->property("text").toString(), "kai@demo.test, ");
        QVERIFY(field->hasActiveFocus());
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/users/suggest").size(), before + 1);

        // Only when TOVIMBRA_SHOTS names a folder. For four languages, each in light and dark, it
        // opens a sheet with a long name, types "ka", waits for both people, saves
        // lang-light/dark-share.png, closes the sheet, and finally restores English and the light
        // theme.
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            for (const char *lang : {"th", "en", "de", "ja"})
                for (bool dark : {false, true}) {
                    run(I18n::instance().setLang(lang));
                    Theme::i().setDark(dark);
                    QObject *s = Sharing::showShareSheet(v.rootObject(), "e1", "Quarterly planning with the regional teams");
                    QTRY_VERIFY(s->property("opened").toBool());
                    auto *f = s->findChild<QQuickItem *>("shareField");
                    f->setProperty("text", "ka");
                    QTRY_VERIFY(s->property("engine").value<EmailSuggest *>()->suggestions().size() == 2);
                    QVERIFY(v.grabWindow().save(dir + "/" + lang + (dark ? "-dark" : "-light") + "-share.png"));
                    QPointer<QObject> gone(s);
                    QMetaObject::invokeMethod(s, "close");
                    QTRY_VERIFY(!gone);  // closed sheets delete themselves
                }
            run(I18n::instance().setLang("en"));
            Theme::i().setDark(false);
        }
    }

    // The empty address field shows its whole hint in every language, and Add stays whole
    // beside or under it, in the window's default width.
    void hintIsWholeInEveryLanguage_data() {
        QTest::addColumn<QString>("lang");
        // Five languages, each its own data row.
        for (const char *l : {"th", "en", "zh", "ja", "de"}) QTest::newRow(l) << l;
    }
    void hintIsWholeInEveryLanguage() {
        QFETCH(QString, lang);
        run(I18n::instance().setLang(lang));
        // Restores English even when a QVERIFY below returns early.
        const auto back = qScopeGuard([] { run(I18n::instance().setLang("en")); });
        lb.srv->on("GET", "/api/events/e1/members", Response::json(200, R"({"items":[]})"));
        QQuickView v;
        QObject *sheet = openSheet(v, 860);
        QVERIFY(sheet);
        QQuickItem *field = testenv::findVisible(v.contentItem(), "shareField");
        QVERIFY(field);
        const QString hint = field->property("placeholderText").toString();
        QVERIFY(!hint.isEmpty());
        QQuickItem *shown = nullptr;
        // Finds the item showing the hint among the field's direct children by matching its text;
        // if several match, the last one is kept.
        for (QQuickItem *c : field->childItems())
            if (c->property("text").toString() == hint) shown = c;
        QVERIFY2(shown, "the field shows no hint");
        (void)v.grabWindow();
        QVERIFY2(!shown->property("truncated").toBool(),
                 qPrintable(QStringLiteral("\"%1\" cut to %2 px").arg(hint).arg(shown->width())));
        QQuickItem *add = testenv::findVisible(v.contentItem(), "shareAdd");
        const QRectF addBox = add->mapRectToScene(QRectF(0, 0, add->width(), add->height()));
        const QRectF fieldBox = field->mapRectToScene(QRectF(0, 0, field->width(), field->height()));
        // Add must lie inside the window's width and must not overlap the field, whether it sits
        // beside or below it.
        QVERIFY(addBox.right() <= v.width() && addBox.left() >= 0);
        QVERIFY(!addBox.intersects(fieldBox));
        // Waits for the sheet to delete itself, so the next language starts without it.
        QPointer<QObject> gone(sheet);
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!gone);
    }

    // An event nobody else has yet: the field and Add stay where they are while the
    // suggestions under them come and go.
    void addStaysPutWhileSuggestionsComeAndGo() {
        lb.srv->on("GET", "/api/events/e1/members", Response::json(200, R"({"items":[]})"));
        QQuickView v;
        QObject *sheet = openSheet(v);
        QVERIFY(sheet);
        // With no members, the "shareNone" text is shown alongside the suggestions.
        QTRY_VERIFY(testenv::findVisible(v.contentItem(), "shareNone"));
        QTRY_VERIFY(testenv::findVisible(v.contentItem(), "suggestion"));
        QQuickItem *add = testenv::findVisible(v.contentItem(), "shareAdd");
        QVERIFY(add);
        // Add's position while suggestions are shown. The suggest route is then emptied and "zz"
        // is typed, so the next round removes every row; the position must stay exactly the same.
        const QPointF shown = add->mapToScene(QPointF(0, 0));
        lb.srv->on("GET", "/api/users/suggest", Response::json(200, R"({"items":[]})"));
        testenv::findVisible(v.contentItem(), "shareField")->setProperty("text", "zz");
        QTRY_VERIFY(!testenv::findVisible(v.contentItem(), "suggestion"));
        (void)v.grabWindow();  // lays out and draws what changed
        QCOMPARE(add->mapToScene(QPointF(0, 0)), shown);
        QPointer<QObject> gone(sheet);
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!gone);
    }

    // The event page's menu opens the sheet of the event's members.
    void theEventMenuSharesTheEvent() {
        // The event name contains markup. The other routes answer empty so the screen can load.
        lb.srv->on("GET", "/api/events/e3/sessions", Response::json(200, R"({"event":{"id":"e3","name":"Research <b>study</b>","kind":"STUDY"},"items":[]})"));
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":0,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        lb.srv->on("GET", "/api/m/tasks", Response::json(200, R"({"items":[]})"));
        lb.srv->on("GET", "/api/events/e3/members", Response::json(200, R"({"items":[]})"));
        auto view = testenv::openView("EventDetailScreen", {{"eventId", "e3"}, {"name", "Research"}, {"single", false}});
        QQuickView &v = *view;
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        const auto click = [&v](QQuickItem *item) {
            QTest::mouseClick(&v, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        QQuickItem *item = nullptr;
        QTRY_VERIFY((item = testenv::findVisible(v.rootObject(), "menuButton")));
        click(item);
        QTRY_VERIFY((item = testenv::findVisible(v.contentItem(), "menuShare")));
        // Waits until the menu reports opened before clicking its share item, so the click lands
        // on it.
        QTRY_VERIFY(v.contentItem()->findChild<QObject *>("eventMenu")->property("opened").toBool());
        click(item);
        // Opening the sheet loads the event's members exactly once, with no query.
        QTRY_COMPARE(queriesOf(*lb.srv, "/api/events/e3/members"), std::vector<std::string>{"GET "});
        QTRY_VERIFY((item = testenv::findVisible(v.contentItem(), "shareTitle")));
        // The name must appear literally, tags included, because the title uses plain text.
        QCOMPARE(item->property("text").toString(), "Share “Research <b>study</b>”");
        QCOMPARE(item->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // The stand-in's routes as the client uses them: a file shared with a colleague shows in
    // their "shared" scope with who shared it and how.
    void standinSharesAFileWithAColleague() {
        // A separate server process; resetApp points the app at its origin. The flow runs first as
        // the demo user, then as the new user Kai.
        testenv::StandinProcess standin;
        QVERIFY(!standin.origin().isEmpty());
        testenv::resetApp(standin.origin().toStdString());
        run(I18n::instance().setLang("en"));
        auto &api = Api::i();
        run(api.login(devserver::kDemoEmail, devserver::kDemoPassword));
        run(api.createUser(json::Body{{"email", "kai@demo.test"}, {"name", "Kai"}, {"password", "kai-pass-2026"}}));
        QTemporaryDir dir;
        QFile f(dir.filePath("Plan.pdf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 plan");
        f.close();
        const QVariantMap doc = run(api.uploadDoc({}, f.fileName(), "Plan.pdf", {})).toMap().value("doc").toMap();
        const QString path = ShareSheetState::filePath(doc.value("id"));
        try {
            // One bad address rejects the whole request with invalid_email. The later add counting
            // 1 shows that this request added nobody.
            run(api.post(path, json::Body{{"emails", "kai@demo.test; not-an-address"}}));
            QFAIL("a bad address was accepted");
        } catch (const ApiError &e) {
            QCOMPARE(e.code, "invalid_email");
        }
        // The address is matched without regard to case, and the trailing separator is ignored.
        QCOMPARE(run(api.post(path, json::Body{{"emails", "KAI@demo.test, "}})).toMap().value("added").toInt(), 1);
        const QVariantList people = run(api.get(path)).toMap().value("items").toList();
        QCOMPARE(people.size(), 1);
        QCOMPARE(people[0].toMap().value("name").toString(), "Kai");
        // The suggestion search for "kai" finds the new user once.
        QCOMPARE(run(api.suggestUsers("kai")).toList().size(), 1);

        run(api.logout());
        run(api.login("kai@demo.test", "kai-pass-2026"));
        // Signed in as Kai, the "shared" scope finds the file by "plan" and tells how it was
        // shared. Kai's own files stay empty.
        const QVariantMap shared = run(api.files("shared", "plan", 0)).toMap();
        QCOMPARE(shared.value("total").toInt(), 1);
        const QVariantMap item = shared.value("items").toList().value(0).toMap();
        QCOMPARE(item.value("sharedVia").toString(), "file");
        QCOMPARE(item.value("shared").toBool(), true);
        QCOMPARE(run(api.files("mine", "", 0)).toMap().value("total").toInt(), 0);
    }
};

QTEST_MAIN(TstShare)
#include "tst_share.moc"
