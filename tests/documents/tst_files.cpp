// The files tab against the recording stand-in: pages of 50 as the list nears its end, the
// debounced search and its encoding, only the newest load applies, requests from elsewhere,
// what a tile shows; and the real view offscreen (a short first page still pages on).
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/fmt.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/theme.h"
#include "app/documents/docfmt.h"
#include "app/documents/filesintent.h"
#include "app/documents/filestab.h"
#include "support/gate.h"
#include "support/testenv.h"

using devserver::Request;
using devserver::Response;

namespace {
// A library of n documents the stand-in pages through by offset and limit.
// pageCap > 0 answers at most that many per page, whatever the limit asked.
devserver::Handler library(int n, const std::string &prefix = "doc", int pageCap = 0) {
    return [n, prefix, pageCap](const Request &r) {
        // Each request pages independently: a missing offset counts as 0 and a missing limit as
        // 50, so a handler called with an empty Request, as the gated replies below are, yields
        // the first page of 50 items.
        const int offset = std::stoi(r.param("offset").value_or("0"));
        // A positive pageCap overrides the requested limit. For example, library(6, "doc", 2)
        // answers a limit of 50 with only 2 items, so the view needs offsets 0, 2 and 4 to reach
        // all 6.
        const int limit = pageCap > 0 ? pageCap : std::stoi(r.param("limit").value_or("50"));
        std::string items;
        // The bound min(n, offset + limit) trims the last page. For library(120) at offset 100
        // this emits ids 100 to 119, which is 20 items; an offset at or past n emits none.
        for (int i = offset; i < std::min(n, offset + limit); ++i) {
            // A comma goes only between items, so an empty page still produces valid JSON with
            // "items":[].
            if (!items.empty()) items += ",";
            items += R"({"id":")" + prefix + std::to_string(i) + R"(","name":")" + prefix + "-" + std::to_string(i) +
                     R"(.pdf","mime":"application/pdf","size":2048,"createdAt":"2026-03-01T05:00:00.000Z",)"
                     R"("eventId":"e1","event":"Board meeting","eventKind":"MEETING","canShare":true})";
        }
        // total is always n, whichever page was asked for; the state compares its count against it
        // to decide whether more pages remain.
        return Response::json(200, R"({"items":[)" + items + R"(],"total":)" + std::to_string(n) + "}");
    };
}

// Keeps only the query strings of GET requests to the files endpoint, in arrival order, so loads
// of events or other paths never disturb the counts the tests compare.
std::vector<std::string> fileQueries(const devserver::TestServer &srv) {
    std::vector<std::string> out;
    for (const auto &r : srv.requests())
        if (r.method == "GET" && r.path == "/api/docs/files") out.push_back(r.query);
    return out;
}
}  // namespace

// lb is restarted and signed in for every test function, so each test sees a fresh server with an
// empty request log.
class TstFiles : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

    static std::unique_ptr<QQuickView> view(const QString &qml) { return testenv::openView(qml); }
    // The tab at the bottom of a navigation stack, as the shell holds it.
    static void showInStack(QQuickView &v, QQmlComponent &host) {
        // Without the qrc:/ import path, the host's "import Tovimbra" would not resolve.
        v.engine()->addImportPath("qrc:/");
        v.setResizeMode(QQuickView::SizeRootObjectToView);
        v.resize(480, 892);
        // The host is given a URL inside qrc:/Tovimbra so that Qt.resolvedUrl(screen + ".qml")
        // resolves pushed screen names next to it. Attach and detach bracket the StackView's life,
        // so Navigator pushes land on this stack.
        host.setData("import QtQuick\nimport QtQuick.Controls\nimport Tovimbra\n"
                     "StackView { id: nav; initialItem: FilesTab {}\n"
                     "  Component.onCompleted: Navigator.attach(nav); Component.onDestruction: Navigator.detach(nav)\n"
                     "  Connections { target: Navigator; function onPushRequested(screen, props) {"
                     " nav.push(Qt.resolvedUrl(screen + \".qml\"), props) } } }",
                     QUrl("qrc:/Tovimbra/FilesHost.qml"));
        // The view receives the host component's URL together with the already created root
        // object, instead of loading the QML from a file.
        v.setContent(host.url(), &host, host.create());
        v.show();
    }

private slots:
    void initTestCase() { testenv::viewDefaults(); }
    // FilesIntent is a singleton, so its request is cleared here; otherwise one left by an earlier
    // test would be consumed by the next tab that starts. Events get an empty default reply so
    // every tab start can load them.
    void init() {
        lb.start();
        lb.signIn();
        FilesIntent::i().clear();
        lb.srv->on("GET", "/api/events", Response::json(200, R"({"items":[]})"));
    }
    void cleanup() { lb.stop(); }

    void pagesOfFiftyUntilTheTotal() {
        // The library holds 120 documents, so three pages are needed: 50, 50 and 20.
        lb.srv->on("GET", "/api/docs/files", library(120));
        FilesTabState st;
        st.start();
        QTRY_COMPARE(st.count(), 50);
        QCOMPARE(st.total(), 120);
        // Far from the end nothing is asked; within 300 of it the next page is.
        st.nearEnd(100, 4000);
        // 4000 - 3701 = 299, which is inside 300, so the second page (offset 50) is asked for.
        st.nearEnd(3701, 4000);
        QTRY_COMPARE(st.count(), 100);
        // 200 left; the third page at offset 100 brings in the remaining 20 items, for a count of
        // 120.
        st.nearEnd(7800, 8000);
        QTRY_COMPARE(st.count(), 120);
        // The count already equals the total, so reaching the very end sends nothing; the exact
        // list of three queries below proves that.
        st.nearEnd(9000, 9000);
        QTRY_VERIFY(!st.loadingMore());
        // Each offset equals the count held when the page was asked, and q stays empty because no
        // search was made.
        QCOMPARE(fileQueries(*lb.srv), (std::vector<std::string>{"scope=all&q=&offset=0&limit=50",
                                                                 "scope=all&q=&offset=50&limit=50",
                                                                 "scope=all&q=&offset=100&limit=50"}));
        // The headers the client chose, in order, on a page request.
        QCOMPARE(lb.srv->requests().back().header("Authorization").value_or(""), "Bearer tok-1");
    }

    void searchWaitsAndSendsTheTrimmedTextFormEncoded() {
        lb.srv->on("GET", "/api/docs/files", Response::json(200, R"({"items":[],"total":0})"));
        FilesTabState st;
        st.start();
        // Waits for the initial load, so the search request is counted against a known baseline of
        // one.
        QTRY_COMPARE(fileQueries(*lb.srv).size(), size_t(1));
        // Each call restarts the debounce, so only the text of the last call is ever sent.
        st.search("a");
        st.search("a b");
        st.search(" a b+c ");
        QVERIFY(st.debounce().isActive());
        QCOMPARE(st.debounce().interval(), 300);
        // Running pending events without the 300 ms passing must not send anything; the count
        // stays 1.
        QCoreApplication::processEvents();
        QCOMPARE(fileQueries(*lb.srv).size(), size_t(1));
        // Restarting with interval 0 makes the timer fire on the next event loop pass, standing in
        // for the wait without sleeping.
        st.debounce().start(0);  // the pause is over
        QTRY_COMPARE(fileQueries(*lb.srv).size(), size_t(2));
        // " a b+c " is trimmed to "a b+c", then form-encoded: the space becomes '+' and the
        // literal '+' becomes %2B.
        QCOMPARE(fileQueries(*lb.srv)[1], "scope=all&q=a+b%2Bc&offset=0&limit=50");
        QTRY_VERIFY(st.loaded());
        // A non-empty query with no results gets the no-match title and no body text.
        QCOMPARE(st.emptyTitle(), "files_no_match");
        QCOMPARE(st.emptyText(), "");
        // Blanks only: the empty query, and the scope's own empty state.
        st.setScope("shared");
        // The scope's own load first: two loads in flight may reach the server in either order.
        QTRY_COMPARE(fileQueries(*lb.srv).size(), size_t(3));
        // Only blanks trim to an empty query, so q= goes out empty and the empty state falls back
        // to the one for the shared scope.
        st.search("   ");
        st.debounce().start(0);
        QTRY_COMPARE(fileQueries(*lb.srv).size(), size_t(4));
        QCOMPARE(fileQueries(*lb.srv)[3], "scope=shared&q=&offset=0&limit=50");
        QCOMPARE(st.emptyTitle(), "files_none_shared");
        QCOMPARE(st.emptyText(), "files_none_shared_text");
    }

    // A full load and a next page that started before a scope switch lose to it.
    void repliesOlderThanTheNewestLoadAreDropped() {
        // Each Gate holds one reply until open() is called, which lets a load stay in flight while
        // a newer one completes.
        testenv::Gate firstPage, nextPage;
        lb.srv->on("GET", "/api/docs/files", library(120));
        FilesTabState st;
        st.start();
        QTRY_COMPARE(st.count(), 50);
        // The next files request is answered with a first page of 120 from the library, held at
        // the gate. If it were applied, the list would grow to 100.
        lb.srv->on("GET", "/api/docs/files", nextPage.hold(library(120)(Request{})), 1);
        // 100 left of 4000, inside the threshold, so a next-page load starts and stays held.
        st.nearEnd(3900, 4000);
        QTRY_VERIFY(st.loadingMore());
        QTRY_COMPARE(fileQueries(*lb.srv).size(), size_t(2));
        // The scope switch gets its own handler. Three "shared" documents make it easy to tell
        // apart from the held page.
        lb.srv->on("GET", "/api/docs/files", library(3, "shared"));
        st.setScope("shared");
        // The newer full load finishes while the older page is still held.
        QTRY_COMPARE(st.count(), 3);
        nextPage.open();
        QTRY_VERIFY(!st.loadingMore());
        // Once released, the stale page is discarded: the count stays 3 instead of growing by 50.
        QCOMPARE(st.count(), 3);
        QCOMPARE(st.rows()->docs().first().toMap().value("id").toString(), "shared0");

        // A slow full load answered after a newer one.
        lb.srv->on("GET", "/api/docs/files", firstPage.hold(library(5, "old")(Request{})), 1);
        // This full load for "mine" is held; five "old" items would replace the list if it were
        // accepted.
        st.setScope("mine");
        // The fourth query shows the held request reached the server before the newer one is made.
        QTRY_COMPARE(fileQueries(*lb.srv).size(), size_t(4));
        lb.srv->on("GET", "/api/docs/files", library(2, "new"));
        st.setScope("all");
        QTRY_COMPARE(st.count(), 2);
        // The old reply is released only after the newer "all" load has already been applied.
        firstPage.open();
        QTRY_COMPARE(firstPage.served(), 1);
        // One more exchange with the server gives the released reply time to reach the client
        // before the checks below.
        testenv::run(testenv::roundTrip(*lb.srv));
        // The list still starts with new0, so the older full load did not overwrite the newer one.
        QCOMPARE(st.rows()->docs().first().toMap().value("id").toString(), "new0");
        QCOMPARE(st.scope(), "all");
    }

    void aRequestFromElsewhereLoadsOnce_data() {
        QTest::addColumn<bool>("beforeStart");
        QTest::newRow("while listening") << false;
        QTest::newRow("made before the tab listened") << true;
    }
    // Either way exactly one load must happen, carrying the intent's text and scope. The tab must
    // not also send a plain default load first.
    void aRequestFromElsewhereLoadsOnce() {
        QFETCH(bool, beforeStart);
        lb.srv->on("GET", "/api/docs/files", Response::json(200, R"({"items":[],"total":0})"));
        FilesTabState st;
        QSignalSpy written(&st, &FilesTabState::queryWritten);
        if (beforeStart) {
            // The request is made before start(), so start() has to pick up the pending intent
            // itself.
            FilesIntent::i().request("Budget 2026.pdf", "shared");
            st.start();
        } else {
            st.start();
            QTRY_VERIFY(st.loaded());
            // Clears the log of the default load, so only the load caused by the intent is
            // counted.
            lb.srv->clear();
            FilesIntent::i().request("Budget 2026.pdf", "shared");
        }
        QTRY_VERIFY(st.loaded());
        // The space in the name becomes '+', while the dot passes through unencoded.
        QCOMPARE(fileQueries(*lb.srv), std::vector<std::string>{"scope=shared&q=Budget+2026.pdf&offset=0&limit=50"});
        // The intent is consumed once applied, so another tab starting later would not repeat it.
        QVERIFY(!FilesIntent::i().pending());
        QCOMPARE(st.scope(), "shared");
        // queryWritten fires once with the intent's text, so the search field can show what was
        // searched.
        QCOMPARE(written.size(), 1);
        QCOMPARE(written[0][0].toString(), "Budget 2026.pdf");
    }

    void whatATileShows_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<bool>("hasEvent");
        QTest::addColumn<QString>("meta");
        // An empty sharedBy falls back to the creator. 1572864 bytes is 1.5 × 1048576, which gives
        // "1.5 MB", followed by the separator and the date.
        QTest::newRow("shared by nobody named: the creator, via the file")
            << R"({"shared":true,"sharedBy":"","creator":"Ann","sharedVia":"file","eventId":"e1","size":1572864,"createdAt":"2026-03-01T05:00:00.000Z"})"
            << "Shared by Ann · file" << true << "1.5 MB · ";
        // A single byte shows as 1 KB, not 0.
        QTest::newRow("via the event")
            << R"({"shared":true,"sharedBy":"Bo","sharedVia":"event","eventId":"e1","size":1})" << "Shared by Bo · event" << true << "1 KB";
        // Without sharedVia the chip ends after the name, and a missing size shows as 0 KB.
        QTest::newRow("no via part") << R"({"shared":true,"sharedBy":"Bo","eventId":"e1"})" << "Shared by Bo" << true << "0 KB";
        // The string "true" does not count as shared, so there is no chip. A null eventId means no
        // event, and 1048575 bytes, one short of a megabyte, stays in kilobytes as 1024 KB.
        QTest::newRow("shared not exactly true, stand-alone") << R"({"shared":"true","sharedBy":"Bo","eventId":null,"size":1048575})" << "" << false << "1024 KB";
    }
    void whatATileShows() {
        QFETCH(QString, doc);
        QFETCH(QString, chip);
        QFETCH(bool, hasEvent);
        QFETCH(QString, meta);
        // fileTile works on the variant map that Qt builds from the parsed JSON, the same shape
        // the server's items take.
        const QVariantMap t = fileTile(QJsonDocument::fromJson(doc.toUtf8()).toVariant().toMap());
        QCOMPARE(t.value("chip").toString(), chip);
        QCOMPARE(t.value("hasEvent").toBool(), hasEvent);
        // Only the start is checked, because the date part depends on how fmtDate formats it.
        QVERIFY(t.value("meta").toString().startsWith(meta));
    }

    // The meta line joins the size and the date; a missing, null or unreadable date leaves the
    // size alone, never a dangling separator.
    void metaLine_data() {
        QTest::addColumn<QString>("doc");
        QTest::addColumn<QString>("meta");
        // The expected date is made by fmtDate itself, so the row holds whatever the current
        // locale and time zone produce.
        const QString date = fmtDate(QString("2026-03-01T05:00:00.000Z"));
        QTest::newRow("size and date") << R"({"size":1572864,"createdAt":"2026-03-01T05:00:00.000Z"})" << "1.5 MB · " + date;
        QTest::newRow("no date") << R"({"size":1})" << "1 KB";
        QTest::newRow("null date") << R"({"size":2048,"createdAt":null})" << "2 KB";
        QTest::newRow("empty date") << R"({"createdAt":""})" << "0 KB";
        // Exactly 1048576 bytes reaches megabytes and keeps one decimal, as "1.0 MB". "yesterday"
        // cannot be read as a date, so only the size remains.
        QTest::newRow("not a date") << R"({"size":1048576,"createdAt":"yesterday"})" << "1.0 MB";
        // A number where a date string should be is treated like a missing date.
        QTest::newRow("date of the wrong type") << R"({"size":1,"createdAt":20260301})" << "1 KB";
    }
    void metaLine() {
        QFETCH(QString, doc);
        QFETCH(QString, meta);
        QCOMPARE(fileTile(QJsonDocument::fromJson(doc.toUtf8()).toVariant().toMap()).value("meta").toString(), meta);
    }

    void kindsAndIcons_data() {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("icon");
        // The upper-case extension still maps to pdf, so the name is matched without regard to
        // case.
        QTest::newRow("pdf by name") << "" << "A.PDF" << int(docs::DocKind::pdf) << "picture_as_pdf";
        // The image type wins over a name whose extension says nothing.
        QTest::newRow("image") << "image/png" << "a.bin" << int(docs::DocKind::image) << "image";
        QTest::newRow("sheet by type") << "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" << "Q.XLSX"
                                        << int(docs::DocKind::office) << "table_chart";
        QTest::newRow("slides by name") << "" << "deck.ppt" << int(docs::DocKind::office) << "slideshow";
        QTest::newRow("media") << "audio/mp4" << "a.m4a" << int(docs::DocKind::media) << "play_circle";
        // "Image/PNG" does not match, so the type is compared case-sensitively. The name "x" has
        // no extension to fall back on, which gives other.
        QTest::newRow("type compared as sent") << "Image/PNG" << "x" << int(docs::DocKind::other) << "insert_drive_file";
    }
    void kindsAndIcons() {
        QFETCH(QString, mime);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, icon);
        QVariantMap r{{"name", name}};
        // The mime key is left out when empty, so the rows test a document with no type at all
        // rather than an empty string.
        if (!mime.isEmpty()) r["mime"] = mime;
        QCOMPARE(int(docs::docKind(r)), kind);
        QCOMPARE(docs::docIcon(r).icon, icon);
    }

    // With every event shared as viewer, the add button goes straight to stand-alone files.
    void destinationsAreTheWritableEvents() {
        // e1 is viewer-only and is excluded, and e3 has no access field yet is still offered. Only
        // the explicit viewer access removes an event.
        lb.srv->on("GET", "/api/events", Response::json(200, R"({"items":[{"id":"e1","name":"Seen","access":"viewer"},)"
                                                              R"({"id":"e2","name":"Mine","access":"owner"},{"id":"e3","name":"Team"}]})"));
        lb.srv->on("GET", "/api/docs/files", Response::json(200, R"({"items":[],"total":0})"));
        FilesTabState st;
        st.start();
        QTRY_COMPARE(st.events().size(), 3);
        QStringList values;
        for (const QVariant &d : st.destinations()) values << d.toMap().value("value").toString();
        // The first destination is always the stand-alone entry, with an empty value, ahead of the
        // writable events in server order.
        QCOMPARE(values, (QStringList{"", "e2", "e3"}));
        QCOMPARE(st.destinationLabel("e3"), "Team");
        QCOMPARE(st.destinationLabel(""), "No event (stand-alone)");
    }

    // The view: a first page shorter than the list asks for the next pages by itself.
    void shortPagesFillTheView() {
        // Six documents served two at a time, so each page is shorter than the limit asked.
        lb.srv->on("GET", "/api/docs/files", library(6, "doc", 2));
        auto v = view("FilesTab");
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        // The first page cannot fill the view, so the view itself asks twice more without any
        // scrolling.
        QTRY_COMPARE(fileQueries(*lb.srv).size(), size_t(3));
        auto *st = v->rootObject()->property("files").value<FilesTabState *>();
        QTRY_VERIFY(!st->loadingMore());
        QTRY_COMPARE(st->count(), 6);
        // The third offset is 4, taken from the count held, not from the limit of 50.
        QCOMPARE(fileQueries(*lb.srv)[2], "scope=all&q=&offset=4&limit=50");
        QQuickItem *name = testenv::findVisible(v->rootObject(), "tileName");
        QVERIFY(name);
        // Tile names are set to plain text, so markup inside a file name is shown literally.
        QCOMPARE(name->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // The add button inside a page stack: straight to stand-alone files when no event is
    // writable, else through the event picker; the tab reloads, keeping its tiles, once the
    // add-files page closes.
    void addingFilesOpensThePageAndReloadsOnReturn_data() {
        QTest::addColumn<QString>("events");
        // -1 means the add button opens the add-files page directly; otherwise the picker row with
        // that index is tapped.
        QTest::addColumn<int>("pickRow");  // -1: no picker
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<QString>("label");
        QTest::newRow("every event read-only") << R"({"items":[{"id":"e1","name":"Seen","access":"viewer"}]})" << -1 << ""
                                                << "No event (stand-alone)";
        QTest::newRow("picked an event") << R"({"items":[{"id":"e1","name":"Seen","access":"viewer"},{"id":"e2","name":"Board"}]})"
                                         << 1 << "e2" << "Board";
        // Even with a writable event, row 0 of the picker is the stand-alone entry.
        QTest::newRow("picked the first entry") << R"({"items":[{"id":"e2","name":"Board"}]})" << 0 << ""
                                                << "No event (stand-alone)";
    }
    void addingFilesOpensThePageAndReloadsOnReturn() {
        QFETCH(QString, events);
        QFETCH(int, pickRow);
        QFETCH(QString, eventId);
        QFETCH(QString, label);
        lb.srv->on("GET", "/api/events", Response::json(200, events.toStdString()));
        lb.srv->on("GET", "/api/docs/files", library(3));
        QQuickView v;
        QQmlComponent host(v.engine());
        showInStack(v, host);
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        auto *tab = v.rootObject()->findChild<QObject *>("FilesTab")->property("files").value<FilesTabState *>();
        QTRY_VERIFY(tab->loaded());
        // Waits until every event has loaded, since the add button chooses between the picker and
        // the page by which events are writable.
        QTRY_COMPARE(tab->events().size(), QJsonDocument::fromJson(events.toUtf8())["items"].toArray().size());
        QQuickItem *add = testenv::findVisible(v.rootObject(), "addFiles");
        QTest::mouseClick(&v, Qt::LeftButton, {}, add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
        if (pickRow >= 0) {
            QQuickItem *row = nullptr;
            // Picker rows are named by index and appear only once the sheet has opened, hence the
            // retry.
            QTRY_VERIFY((row = testenv::findVisible(v.contentItem(), QStringLiteral("sheetRow%1").arg(pickRow))));
            QTest::mouseClick(&v, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        }
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = testenv::findVisible(v.rootObject(), "AddFilesScreen")));
        QCOMPARE(page->property("eventId").toString(), eventId);
        QCOMPARE(testenv::findVisible(page, "destLabel")->property("text").toString(), label);
        // Waits until the stack's push transition is over before Escape, so the key acts on the
        // settled page.
        QTRY_VERIFY(v.rootObject()->property("busy").toBool() == false);
        const size_t before = fileQueries(*lb.srv).size();
        QList<bool> shown;  // whether tiles were there at each change of the list
        // Records loaded() each time the list changes. If the reload cleared the list first, a
        // false would show up here.
        connect(tab, &FilesTabState::itemsChanged, this, [&] { shown << tab->loaded(); });
        // Escape pops the add-files page, and the tab reloads on its return.
        QTest::keyClick(&v, Qt::Key_Escape);
        QTRY_COMPARE(fileQueries(*lb.srv).size(), before + 1);
        QTRY_COMPARE(shown.size(), 1);
        // A single change while loaded stays true means the old tiles remained until the new ones
        // replaced them.
        QCOMPARE(shown, QList<bool>{true});  // the tiles stayed while it reloaded
        // The lambda captures the local list by reference, so it must be disconnected before the
        // list goes out of scope.
        tab->disconnect(this);
    }

    // Enter on a tile's focused menu button opens the share menu and nothing else; a tap on
    // the tile opens the preview of that very document.
    void aTileByKeyboardAndPointer() {
        lb.srv->on("GET", "/api/docs/files", library(3));
        QQuickView v;
        QQmlComponent host(v.engine());
        showInStack(v, host);
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = testenv::findVisible(v.rootObject(), "fileTile")));
        // Tab focus reason makes the menu button take keyboard focus as a user tabbing to it
        // would.
        testenv::findVisible(tile, "tileMenu")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&v, Qt::Key_Return);
        QObject *menu = tile->findChild<QObject *>("tileShareMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        // The key press opened only the menu; the preview screen was not pushed.
        QVERIFY(!testenv::findVisible(v.rootObject(), "DocPreviewScreen"));
        QTest::keyClick(&v, Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        // The tap lands 40 px from the tile's left edge.
        QTest::mouseClick(&v, Qt::LeftButton, {}, tile->mapToScene(QPointF(40, tile->height() / 2)).toPoint());
        QQuickItem *page = nullptr;
        QTRY_VERIFY((page = testenv::findVisible(v.rootObject(), "DocPreviewScreen")));
        // The first tile from library(3) is doc-0.pdf, so the preview received that record.
        QCOMPARE(page->property("record").toMap().value("name").toString(), "doc-0.pdf");
    }

    void pictures_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        // Five languages, each light and dark, give ten rows.
        for (const char *l : {"th", "en", "de", "ja", "zh"})
            for (bool d : {false, true}) QTest::newRow(QByteArray(l) + (d ? "-dark" : "-light")) << QString(l) << d;
    }
    void pictures() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        // Without the variable every row is skipped, so normal runs write no files.
        if (dir.isEmpty()) QSKIP("pictures only when TOVIMBRA_SHOTS names a folder");
        QDir().mkpath(dir);
        // The language change is awaited before the view is built, so the shots are in that
        // language.
        testenv::run(I18n::instance().setLang(lang));
        Theme::i().setDark(dark);
        // The three documents cover a long name with an event, a stand-alone image shared via the
        // file by an unnamed sharer, and a PDF shared via an event.
        lb.srv->on("GET", "/api/docs/files", Response::json(200, R"({"items":[)"
            R"({"id":"d1","name":"Quarterly budget review with the regional finance teams 2026.xlsx","size":1572864,"createdAt":"2026-03-01T05:00:00.000Z","eventId":"e1","event":"Board meeting of the supervisory committee","canShare":true},)"
            R"({"id":"d2","name":"Scan.png","mime":"image/png","size":20480,"createdAt":"2026-03-02T05:00:00.000Z","eventId":null,"shared":true,"sharedBy":"","creator":"Ann Lee","sharedVia":"file"},)"
            R"({"id":"d3","name":"Minutes.pdf","mime":"application/pdf","size":4096,"createdAt":"2026-03-03T05:00:00.000Z","eventId":"e2","event":"Research study","shared":true,"sharedBy":"Bo","sharedVia":"event"}],"total":3})"));
        const QString tag = dir + "/" + lang + (dark ? "-dark" : "-light");
        {
            auto v = view("FilesTab");
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            QTRY_VERIFY(testenv::findVisible(v->rootObject(), "fileTile"));
            QVERIFY(v->grabWindow().save(tag + "-files.png"));
        }
        // An empty library makes the second view show its empty state.
        lb.srv->on("GET", "/api/docs/files", Response::json(200, R"({"items":[],"total":0})"));
        {
            auto v = view("FilesTab");
            QTRY_VERIFY(testenv::findVisible(v->rootObject(), "filesEmpty"));
            QVERIFY(v->grabWindow().save(tag + "-files-empty.png"));
        }
        // The theme singleton is set back to light, so the next row or test does not start dark.
        Theme::i().setDark(false);
    }
};

QTEST_MAIN(TstFiles)
#include "tst_files.moc"
