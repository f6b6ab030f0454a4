// Transcript search against the recording stand-in: two characters at least, one request
// after the typing pause, a reply kept only while the field holds its query, and the page
// offscreen, where a hit opens its session at its second.
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QAccessible>
#include <QtTest>

#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/theme.h"
#include "app/core/toast.h"
#include "app/meetings/searchstate.h"
#include "support/gate.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
std::vector<std::string> searches(const devserver::TestServer &srv) {
    std::vector<std::string> out;
    for (const auto &r : srv.requests())
        if (r.path == "/api/search") out.push_back(r.query);
    return out;
}
// A reply with two hits. The first has startSec 95 and the word inside "we said … twice"; the
// second has no startSec and the bare word as snippet. Tests tell replies apart by the first
// snippet.
std::string hitsFor(const std::string &word) {
    return R"({"items":[{"sessionId":"s7","title":"Kick-off","event":"Launch","ts":"12 Mar 2026",)"
           R"("snippet":"we said )" + word + R"( twice","startSec":95},)"
           R"({"sessionId":"s8","title":"Wrap-up","event":"Launch","ts":"14 Mar 2026","snippet":")" + word + R"("}]})";
}
}  // namespace

class TstSearch : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

    // Types text as the user would and lets the pause end.
    static void typeAndWait(SearchState &st, const QString &text) {
        st.setText(text);
        QCOMPARE(st.debounce().interval(), 350);
        // Starting the debounce with 0 lets the pending search go out at the next turn of the
        // event loop rather than after the 350 ms pause.
        st.debounce().start(0);
    }

private slots:
    void initTestCase() { testenv::viewDefaults(); }
    void init() {
        lb.start();
        lb.signIn();
        // The default answer for every test. Tests that need other replies add one-shot rules
        // (last argument 1) on top of it.
        lb.srv->on("GET", "/api/search", Response::json(200, hitsFor("budget")));
    }
    void cleanup() { lb.stop(); }

    void belowTwoCharactersNothingIsSent_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::string>("sent");
        // Rows: the two-character minimum counts after trimming, so "  bu " sends q=bu; a blank is
        // encoded as + and a plus as %2B.
        QTest::newRow("one") << "b" << std::string();
        QTest::newRow("one with blanks") << "  b  " << std::string();
        QTest::newRow("two, trimmed") << "  bu " << std::string("q=bu");
        QTest::newRow("blank and plus encoded") << "a b+c" << std::string("q=a+b%2Bc");
    }
    void belowTwoCharactersNothingIsSent() {
        QFETCH(QString, text);
        QFETCH(std::string, sent);
        SearchState st;
        // Results shown before: a short text clears them.
        typeAndWait(st, "budget");
        QTRY_VERIFY(st.hasResults());
        // Dropping the recorded requests leaves only the search under test to be counted.
        lb.srv->clear();
        // The text one character short goes in first, so the last setText is a real change, as the
        // final keystroke would be.
        st.setText(text.left(text.size() - 1));
        typeAndWait(st, text);
        if (sent.empty()) {
            QTRY_VERIFY(!st.hasResults());
            testenv::run(testenv::roundTrip(*lb.srv));
            QCOMPARE(searches(*lb.srv), std::vector<std::string>{});
        } else {
            QTRY_COMPARE(searches(*lb.srv).size(), size_t(1));
            QCOMPARE(searches(*lb.srv)[0], sent);
        }
    }

    // Typing on while a search runs: its reply is dropped; going back to its text takes it.
    void aReplyCountsOnlyWhileTheFieldHoldsItsQuery() {
        // Gates hold each reply until opened. The test relies on the "budget" request getting the
        // reply held by first, and the "budgets" request the one held by second.
        testenv::Gate first, second;
        lb.srv->on("GET", "/api/search", second.hold(Response::json(200, hitsFor("budgets"))), 1);
        lb.srv->on("GET", "/api/search", first.hold(Response::json(200, hitsFor("budget"))), 1);
        SearchState st;
        typeAndWait(st, "budget");
        QTRY_COMPARE(searches(*lb.srv).size(), size_t(1));
        QVERIFY(st.busy());
        typeAndWait(st, "budgets");
        QTRY_COMPARE(searches(*lb.srv).size(), size_t(2));
        first.open();
        QTRY_VERIFY(!st.busy());  // one flag: any search that ends clears it
        // The "budget" reply came while the field held "budgets", so it was dropped and no results
        // show.
        QVERIFY(!st.hasResults());
        second.open();
        QTRY_VERIFY(st.hasResults());
        QCOMPARE(st.results()[0].toMap().value("snippet").toString(), "we said budgets twice");

        testenv::Gate third;
        lb.srv->on("GET", "/api/search", third.hold(Response::json(200, hitsFor("plan"))), 1);
        typeAndWait(st, "plan");
        QTRY_COMPARE(searches(*lb.srv).size(), size_t(3));
        // "plans" and then " plan " (trimmed to "plan", the query in flight) leave the field on
        // the held query, so the third reply is kept when it arrives.
        st.setText("plans");
        st.setText(" plan ");  // back to the same text, trimmed, before the reply
        third.open();
        QTRY_COMPARE(st.results()[0].toMap().value("snippet").toString(), "we said plan twice");
    }

    // A 500 on the second search shows the API error as an error toast, clears busy, and leaves
    // the two "budget" results in place.
    void aFailureKeepsTheResults() {
        SearchState st;
        typeAndWait(st, "budget");
        QTRY_VERIFY(st.hasResults());
        lb.srv->on("GET", "/api/search", Response::json(500, R"({"error":"boom"})"));
        // Hiding the toast first means the error checked below can only come from this search.
        Toast::i().hide();
        typeAndWait(st, "budgets");
        QTRY_VERIFY(Toast::i().error());
        QCOMPARE(Toast::i().text(), errText(ApiError(500, "boom")));
        QVERIFY(!st.busy());
        QCOMPARE(st.results().size(), 2);
    }

    // The page: focus in the field, hits as cards, a click opens the session at its second;
    // a hit without a second opens it without one; no hits shows the empty state.
    void theScreenOpensTheSessionAtTheSecond() {
        // A plain QObject stands in as the page stack; the spy on pushRequested shows which screen
        // a hit asks for and with what arguments.
        QObject stack;
        Navigator::i().attach(&stack);
        QSignalSpy pushed(&Navigator::i(), &Navigator::pushRequested);
        auto view = testenv::openView("SearchScreen");
        QQuickView &v = *view;
        QCOMPARE(v.status(), QQuickView::Ready);
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        auto *field = testenv::findVisible(v.rootObject(), "searchField");
        QTRY_VERIFY(field->hasActiveFocus());
        // Each character goes through the window to the focused field, as typing would.
        for (char c : std::string("budget")) QTest::keyClick(&v, c);
        auto *st = v.rootObject()->property("search").value<SearchState *>();
        QCOMPARE(st->text(), "budget");
        st->debounce().start(0);
        QTRY_VERIFY(testenv::findVisible(v.rootObject(), "searchHit"));
        QQuickItem *hit = testenv::findVisible(v.rootObject(), "searchHit");
        // A point 20 px inside the first card opens s7; its startSec of 95 is passed on as the
        // second to open at.
        QTest::mouseClick(&v, Qt::LeftButton, {}, hit->mapToScene(QPointF(20, 20)).toPoint());
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed[0][0].toString(), "SessionDetailScreen");
        QCOMPARE(pushed[0][1].toMap(), (QVariantMap{{"sessionId", "s7"}, {"title", "Kick-off"}, {"startSec", 95}}));
        // The keyboard alone: Down into the list, Down to the second card, Enter.
        field->forceActiveFocus();
        QTest::keyClick(&v, Qt::Key_Down);
        QTest::keyClick(&v, Qt::Key_Down);
        QTest::keyClick(&v, Qt::Key_Return);
        QCOMPARE(pushed.size(), 2);
        // The second hit has no startSec, so the map carries no such key at all.
        QCOMPARE(pushed[1][1].toMap(), (QVariantMap{{"sessionId", "s8"}, {"title", "Wrap-up"}}));

        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(v.grabWindow().save(dir + "/en-light-search.png"));
        }
        // An empty items list must replace the cards with the empty state.
        lb.srv->on("GET", "/api/search", Response::json(200, R"({"items":[]})"));
        typeAndWait(*st, "zzz");
        QTRY_VERIFY(testenv::findVisible(v.rootObject(), "searchEmpty"));
        QCOMPARE(testenv::findVisible(v.rootObject(), "searchHit"), nullptr);
        // The empty state is announced as a heading with its translated text.
        QAccessibleInterface *empty = QAccessible::queryAccessibleInterface(
            testenv::findVisible(testenv::findVisible(v.rootObject(), "searchEmpty"), "emptyTitle"));
        QVERIFY(empty);
        QCOMPARE(empty->role(), QAccessible::Heading);
        QCOMPARE(empty->text(QAccessible::Name), tx("search_none"));
        // Detached at the end so the Navigator is not left holding the stack object that dies with
        // this test.
        Navigator::i().detach(&stack);
    }

    void pictures_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        for (const char *l : {"th", "en", "de", "ja"})
            for (bool d : {false, true}) QTest::newRow(QByteArray(l) + (d ? "-dark" : "-light")) << QString(l) << d;
    }
    // Runs only with TOVIMBRA_SHOTS set, once per language and theme. The field's text property is
    // set directly instead of typed.
    void pictures() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        if (dir.isEmpty()) QSKIP("pictures only when TOVIMBRA_SHOTS names a folder");
        run(I18n::instance().setLang(lang));
        Theme::i().setDark(dark);
        auto view = testenv::openView("SearchScreen");
        QQuickView &v = *view;
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        auto *st = v.rootObject()->property("search").value<SearchState *>();
        testenv::findVisible(v.rootObject(), "searchField")->setProperty("text", "budget");
        st->debounce().start(0);
        QTRY_VERIFY(testenv::findVisible(v.rootObject(), "searchHit"));
        QVERIFY(v.grabWindow().save(dir + "/" + lang + (dark ? "-dark" : "-light") + "-search.png"));
        // Back to light so the theme does not carry into the rows that follow.
        Theme::i().setDark(false);
    }
};

QTEST_MAIN(TstSearch)
#include "tst_search.moc"
