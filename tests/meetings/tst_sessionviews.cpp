// The session page as a real view offscreen: each status's body, a 10,000-segment transcript
// that builds only the rows in sight, time marks that seek, the keyboard, accessible names,
// and (with TOVIMBRA_SHOTS set to a folder) pictures in each language, light and dark.
#include <QAccessible>
#include <QCoroSignal>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "app/meetings/sessiondetailstate.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// A fake player for the view tests. It appends its seeks and plays to the test's log and reports
// the changes at once through its signals. Pauses and stops leave no entry, so logs here hold only
// "seek" and "play" lines.
class QuietPlayer : public SessionPlayer {
public:
    // Points at the test's own log, which outlives every player made during a test.
    QStringList *log;
    QString mode;  // "": loads at once; "loading": 40 % there, and no further; "failed"
    QuietPlayer(QStringList *l, QString m) : log(l), mode(std::move(m)) {}
    // In "failed" mode it throws at once. In "loading" mode it reports 400 of 1000 and then waits
    // for its own destroyed signal, so the load never finishes while the player lives. Any other
    // mode returns straight away.
    QCoro::Task<> load(QUrl) override {
        if (mode == "failed") throw ApiError(0, QStringLiteral("player_failed"));
        if (mode == "loading") {
            emit loadProgress(400, 1000);
            co_await qCoro(this, &QObject::destroyed);
        }
    }
    // Reports the new position immediately, so playback's current row follows without a real
    // decoder.
    QCoro::Task<> seek(qint64 ms) override {
        *log << QStringLiteral("seek %1").arg(ms);
        emit positionChanged(ms);
        co_return;
    }
    void play() override {
        *log << QStringLiteral("play");
        emit playingChanged(true);
    }
    // Only signals the change; nothing is logged.
    void pause() override { emit playingChanged(false); }
    void stop() override {}
};

// Builds a JSON array of n segments, each five seconds long. Segment i spans i*5 to i*5+5, so
// segment 19 covers 95 to 100 s, and segment 2 starts at 10 s. A comma goes before every item but
// the first.
std::string segments(int n) {
    std::string out = "[";
    for (int i = 0; i < n; ++i) {
        if (i) out += ",";
        const std::string k = std::to_string(i), at = std::to_string(i * 5), end = std::to_string(i * 5 + 5);
        out += "{\"idx\":" + k + ",\"startSec\":" + at + ",\"endSec\":" + end + ",\"text\":\"Segment " + k +
               " of the meeting, where the team talks about the plan.\"}";
    }
    return out + "]";
}

// Builds a session reply with the given status. extra is placed after the session object inside
// the outer object, so it must begin with a comma, as kSummary does. The fixed durationSec of 5400
// gives the 5,400,000 ms end of the seek bar, and the literal "progress":40 is what the waiting
// test rewrites.
std::string page(const std::string &status, const std::string &extra = "") {
    return R"({"session":{"id":"s1","title":"Quarterly review with the whole product organisation","eventId":"e1",)"
           R"("source":"UPLOAD","speaker":"Dr. Lee","status":")" +
           status + R"(","progress":40,"durationSec":5400,"error":"no_speech"})" + extra + "}";
}

const char *kSummary =
    R"(,"summary":{"tldr":"The team agreed to ship the smaller release first and review it in two weeks.",)"
    R"("points":["Scope stays small","Design review on Friday"],)"
    R"("sections":[{"t":"00:00","title":"Opening","bullets":["Agenda","Open items"]},{"t":"12:30","title":"Release plan"}],)"
    R"("todos":[{"text":"Share the notes","note":"With everyone who attended","done":true},{"text":"Book a follow-up"}],)"
    R"("quotes":[{"text":"Keep it simple, please.","t":"14:05"}],"keywords":["release","review","Verantwortlichkeitsbereich"]})";
}  // namespace

// Drives the real session page in a QQuickView. A loopback server, started and signed in before
// each test, answers the page's requests, and every player the page makes is a QuietPlayer.
class TstSessionViews : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    // Shared by every QuietPlayer and emptied before each test, so a comparison sees only the
    // current test's seeks and plays.
    QStringList log;
    QString playerMode;  // of the next players made

    // startSec -1 is the default, and 0 or more opens the page on the transcript tab. The initial
    // properties are set before setSource so the root object has them when it is created. A failed
    // load only warns; stateOf then stops the run.
    std::unique_ptr<QQuickView> view(int startSec = -1) {
        auto v = std::make_unique<QQuickView>();
        v->engine()->addImportPath("qrc:/");
        v->setResizeMode(QQuickView::SizeRootObjectToView);
        v->resize(480, 892);
        v->setInitialProperties({{"sessionId", "s1"}, {"title", "Opened"}, {"startSec", startSec}});
        v->setSource(QUrl("qrc:/Tovimbra/SessionDetailScreen.qml"));
        if (v->status() != QQuickView::Ready) qWarning() << v->errors();
        v->show();
        return v;
    }
    // qFatal stops the whole run when the page failed to load, instead of reading a property from
    // a null root.
    static SessionDetailState *stateOf(QQuickView &v) {
        if (!v.rootObject()) qFatal("the session page did not load");
        return qvariant_cast<SessionDetailState *>(v.rootObject()->property("detail"));
    }
    // Clicks the item's centre, mapped into scene coordinates because mouseClick takes window
    // positions.
    static void click(QQuickView &v, QQuickItem *item) {
        QTest::mouseClick(&v, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private slots:
    void initTestCase() {
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");  // as the client runs
        Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
        Theme::i().setAnimated(false);
        // The factory captures this and reads playerMode each time a player is made, so setting
        // playerMode before view() decides that view's players.
        sessionPlayerFactory() = [this] { return std::unique_ptr<SessionPlayer>(std::make_unique<QuietPlayer>(&log, playerMode)); };
    }
    void init() {
        lb.start();
        lb.signIn();
        log.clear();
    }
    // Stopping the server after each test keeps one test's handlers from answering the next.
    void cleanup() { lb.stop(); }

    void eachStatusShowsItsBody_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("new") << "NEW" << "" << QStringList{"readyState", "recordLive", "uploadAudio", "menuButton"}
                             << QStringList{"notRecorded", "tabBar"};
        QTest::newRow("new, viewer") << "NEW" << R"(,"access":"viewer")" << QStringList{"notRecorded", "viewOnly"}
                                     << QStringList{"recordLive", "menuButton"};
        QTest::newRow("recording") << "RECORDING" << "" << QStringList{"recNotHere", "continueHere", "finishNow"}
                                   << QStringList{"menuButton"};
        QTest::newRow("failed") << "FAILED" << "" << QStringList{"failedCard", "retryFailed", "menuButton"}
                                << QStringList{"waitCard"};
        QTest::newRow("failed, viewer") << "FAILED" << R"(,"access":"viewer")" << QStringList{"failedCard"}
                                        << QStringList{"retryFailed", "menuButton"};
        // A status the page does not know still gets the waiting card, not the failure card.
        QTest::newRow("unknown status") << "ARCHIVED" << "" << QStringList{"waitCard"} << QStringList{"failedCard"};
        QTest::newRow("done, no summary") << "DONE" << "" << QStringList{"noSummary", "tabBar"}
                                          << QStringList{"askBox", "listenButton", "playerBar"};
        // An audio address together with audioExpiredAt shows the expired notice instead of the
        // player bar.
        QTest::newRow("done, audio gone") << "DONE" << std::string(R"(,"audioUrl":"/a.wav","audioExpiredAt":"2025-01-01")").append(kSummary).c_str()
                                          << QStringList{"audioExpired", "askBox", "tldrCard", "todosCard"}
                                          << QStringList{"playerBar", "articleCard"};
    }
    void eachStatusShowsItsBody() {
        QFETCH(QString, status);
        QFETCH(QString, extra);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, page(status.toStdString(), extra.toStdString())));
        auto v = view();
        // The page must have loaded before anything is judged, or every hidden check would pass
        // trivially.
        QTRY_VERIFY(stateOf(*v)->loaded());
        QQuickItem *root = v->rootObject();
        // Shown items are awaited because they can appear after loading; the hidden ones are
        // checked once, after all the shown ones are there.
        for (const QString &name : shown) QTRY_VERIFY2(testenv::findVisible(root, name), qPrintable(name));
        for (const QString &name : hidden) QVERIFY2(!testenv::findVisible(root, name), qPrintable(name));
    }

    // The body is built once for the payload's status, not first as another status's body.
    void bodyIsBuiltOncePerLoad_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("done") << "DONE" << "transcriptList";
        QTest::newRow("recording") << "RECORDING" << "statusList";
    }
    void bodyIsBuiltOncePerLoad() {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        lb.srv->on("GET", "/api/sessions/s1",
                   Response::json(200, page(status.toStdString(), ",\"segments\":" + segments(3) + kSummary)));
        // startSec 0 opens the page on the transcript tab, as the "done" row expects its
        // transcript list.
        auto v = view(0);
        QObject *body = v->rootObject()->findChild<QObject *>("pageBody");
        QVERIFY(body);
        QSignalSpy loaded(body, SIGNAL(loaded()));
        QTRY_VERIFY(testenv::findVisible(v->rootObject(), shown));
        // A single load proves the body was built once for the reply's status and was not first
        // built for a default status and then replaced.
        QCOMPARE(loaded.count(), 1);
    }

    // A reload that brings the same summary leaves the summary tab as it is (its rows are
    // not made again), and ticking an action item remakes only the action items.
    void sameSummaryRebuildsNothing() {
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, page("DONE", ",\"segments\":" + segments(3) + kSummary)));
        lb.srv->on("PATCH", "/api/sessions/s1/todos/1", Response::json(200, "{}"));
        auto v = view();
        auto *st = stateOf(*v);
        QQuickItem *sections = nullptr, *keywords = nullptr;
        QTRY_VERIFY((sections = testenv::findVisible(v->rootObject(), "sectionsCard")));
        QTRY_VERIFY((keywords = testenv::findVisible(v->rootObject(), "keywordsCard")));
        // QPointer turns null when an item is destroyed, so any row that was remade shows up as a
        // null entry.
        QList<QPointer<QQuickItem>> made;
        for (QQuickItem *card : {sections, keywords})
            for (QQuickItem *i : card->findChildren<QQuickItem *>()) made << i;
        QVERIFY(made.size() > 10);
        auto allAlive = [&] {
            // Items scheduled for deletion are deleted first, so an item only marked with
            // deleteLater also counts as gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (const auto &p : made)
                if (!p) return false;
            return true;
        };

        QSignalSpy changed(st, &SessionDetailState::changed), summary(st->summary(), &SessionSummary::changed),
            menu(st, &SessionDetailState::menuChanged);
        // The reply is the same as before, so only the page's own changed signal may fire; the
        // summary and the menu stay silent.
        st->load();
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(allAlive());
        QCOMPARE(summary.count(), 0);
        QCOMPARE(menu.count(), 0);

        QSignalSpy todos(st->actionItems(), &QAbstractItemModel::dataChanged);
        QSignalSpy todosReset(st->actionItems(), &QAbstractItemModel::modelReset);
        // Baseline for the request count, so the tick is seen as exactly one more request, the
        // PATCH.
        const size_t sent = lb.srv->count();
        st->actionItems()->tick(1, true);
        // dataChanged is counted right after tick, before the server answers, so the row changes
        // at once; no model reset follows.
        QCOMPARE(todos.count(), 1);
        QTRY_COMPARE(lb.srv->count(), sent + 1);
        QVERIFY(allAlive());
        QCOMPARE(summary.count(), 0);
        QCOMPARE(todosReset.count(), 0);
        QVERIFY(st->actionItems()->list().at(1).toMap().value("done").toBool());

        // A summary that did change is shown anew.
        lb.srv->on("GET", "/api/sessions/s1",
                   Response::json(200, page("DONE", ",\"summary\":{\"tldr\":\"Shorter.\",\"keywords\":[\"one\"]}")));
        // The new summary has no sections, so the sections card must go.
        st->load();
        QTRY_COMPARE(summary.count(), 1);
        QTRY_VERIFY(!testenv::findVisible(v->rootObject(), "sectionsCard"));
    }

    // The summary tab is built when first shown and kept from then on, whichever tab the page
    // opened on: a look at the transcript does not cost the summary its place.
    void summaryTabIsKeptOnceShown_data() {
        QTest::addColumn<int>("startSec");
        QTest::newRow("opened on the summary") << -1;
        QTest::newRow("opened on the transcript") << 5;
    }
    void summaryTabIsKeptOnceShown() {
        QFETCH(int, startSec);
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, page("DONE", kSummary)));
        auto v = view(startSec);
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        SessionDetailState *st = stateOf(*v);
        QTRY_VERIFY(st->loaded());
        // A start time opens the transcript tab (1), where the summary tab has not been built yet,
        // until the test switches to tab 0.
        if (startSec >= 0) {
            QCOMPARE(st->tab(), 1);
            QVERIFY(!testenv::findVisible(v->rootObject(), "summaryTab"));
            st->setTab(0);
        }
        QPointer<QQuickItem> tab;
        QTRY_VERIFY((tab = testenv::findVisible(v->rootObject(), "summaryTab")));
        st->setTab(1);
        QTRY_VERIFY(!tab->isVisible());
        st->setTab(0);
        QTRY_VERIFY(tab && tab->isVisible());
        // The same object is found after the round trip, so the tab was hidden and kept, not
        // rebuilt.
        QCOMPARE(testenv::findVisible(v->rootObject(), "summaryTab"), tab.data());
    }

    // Tab walks the whole summary: each control it reaches lies inside the visible part of the
    // tab, down to the question field at the bottom.
    void tabKeepsTheFocusedControlInView() {
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, page("DONE", std::string(R"(,"audioUrl":"/a.wav")") + kSummary)));
        auto v = view();
        // At 600 pixels high the summary runs past the view, so the question field starts out of
        // sight, as the next check makes sure.
        v->resize(480, 600);
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *tab = nullptr;
        QTRY_VERIFY((tab = testenv::findVisible(v->rootObject(), "summaryTab")));
        QQuickItem *ask = nullptr;
        QTRY_VERIFY((ask = testenv::findVisible(v->rootObject(), "askField")));
        QVERIFY(ask->mapToItem(tab, QPointF(0, ask->height())).y() > tab->height());  // starts below the fold
        const auto inside = [&](QQuickItem *it) {
            for (QQuickItem *p = it; p; p = p->parentItem())
                if (p == tab) return true;
            return false;
        };
        bool reachedAsk = false;
        // Tab is pressed at most 40 times. Focus that lands outside the summary tab, such as on
        // the header, is skipped and not judged.
        for (int i = 0; i < 40 && !reachedAsk; ++i) {
            QTest::keyClick(v.get(), Qt::Key_Tab);
            QQuickItem *f = v->activeFocusItem();
            if (!f || !inside(f)) continue;
            const QPointF top = f->mapToItem(tab, QPointF(0, 0));
            // Half a pixel of slack allows for fractional layout positions.
            QVERIFY2(top.y() >= 0 && top.y() + f->height() <= tab->height() + 0.5, qPrintable(f->objectName()));
            reachedAsk = f == ask;
        }
        QVERIFY(reachedAsk);
    }

    // While it waits, the card is titled by the step, and its bar says how far the step has come.
    void waitingNamesTheStepAndItsProgress_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::newRow("queued") << "QUEUED" << 40 << tx("wait_QUEUED") << tx("wait_QUEUED");
        QTest::newRow("transcribing, preparing") << "TRANSCRIBING" << 5 << tx("wait_TRANSCRIBING") << tx("wait_PREPARING");
        QTest::newRow("transcribing") << "TRANSCRIBING" << 40 << tx("wait_TRANSCRIBING") << tx("wait_TRANSCRIBING") + " · 40%";
        QTest::newRow("summarizing") << "SUMMARIZING" << 75 << tx("wait_SUMMARIZING") << tx("wait_SUMMARIZING") + " · 75%";
        QTest::newRow("unknown status") << "ARCHIVED" << 40 << tx("wait_other") << "";  // no raw key over the bar
    }
    void waitingNamesTheStepAndItsProgress() {
        QFETCH(QString, status);
        QFETCH(int, progress);
        QFETCH(QString, title);
        QFETCH(QString, label);
        // Guards against comparing a raw key with itself: tx could hand back the key, and the
        // check would then prove nothing.
        QVERIFY(!title.startsWith("wait_") && !label.startsWith("wait_"));  // every key has its text
        std::string body = page(status.toStdString());
        const std::string at = R"("progress":40)";
        // Replaces the literal "progress":40 that page() always writes. At 40 the text stays the
        // same, so only the row's own number differs.
        body.replace(body.find(at), at.size(), R"("progress":)" + std::to_string(progress));
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, body));
        auto v = view();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = testenv::findVisible(v->rootObject(), "waitCard")));
        QCOMPARE(card->property("title").toString(), title);
        QQuickItem *bar = testenv::findVisible(card, "waitProgress");
        QVERIFY(bar);
        QQuickItem *shown = testenv::findVisible(bar, "jobLabel");
        // An empty expected label means the bar must carry no label at all, which is the
        // unknown-status row.
        if (label.isEmpty()) {
            QVERIFY(!shown);
            return;
        }
        QVERIFY2(shown, "the bar shows no label");
        QCOMPARE(shown->property("text").toString(), label);
    }

    // A question asked at the bottom of the summary: its answer, below the fold when it
    // comes, is scrolled into view.
    void theAnswerIsScrolledIntoView() {
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, page("DONE", kSummary)));
        // The long tail makes the answer box tall enough to end below the fold once it appears.
        const std::string answer = "They agreed to ship the smaller release first. " + std::string(400, 'x');
        lb.srv->on("POST", "/api/sessions/s1/ask", Response::json(200, R"({"answer":")" + answer + R"(","t":"12:30"})"));
        auto v = view();
        v->resize(480, 600);
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *tab = nullptr, *ask = nullptr;
        QTRY_VERIFY((tab = testenv::findVisible(v->rootObject(), "summaryTab")));
        QTRY_VERIFY((ask = testenv::findVisible(v->rootObject(), "askField")));
        // Scrolled to the end, the question field at the bottom edge, as a reader leaves it.
        const qreal end = tab->property("contentHeight").toReal() - tab->height();
        QVERIFY(end > 0);
        tab->setProperty("contentY", end);
        ask->forceActiveFocus();
        ask->setProperty("text", "What was agreed?");
        QTest::keyClick(v.get(), Qt::Key_Return);
        QQuickItem *box = nullptr;
        QTRY_VERIFY((box = testenv::findVisible(v->rootObject(), "answerBox")));
        QTRY_VERIFY2(box->mapToItem(tab, QPointF(0, box->height())).y() <= tab->height() + 0.5,
                     qPrintable(QStringLiteral("answer ends at %1 of %2")
                                    .arg(box->mapToItem(tab, QPointF(0, box->height())).y())
                                    .arg(tab->height())));
        QVERIFY(box->mapToItem(tab, QPointF(0, 0)).y() >= 0);
    }

    // The session menu is as wide as its longest entry in every language, so none is cut.
    void menuFitsItsEntries_data() {
        QTest::addColumn<QString>("lang");
        for (const char *l : {"th", "en", "zh", "ja", "de"}) QTest::newRow(l) << QString(l);
    }
    void menuFitsItsEntries() {
        QFETCH(QString, lang);
        run(I18n::instance().setLang(lang));
        // The desktop's font under X is 12 pt, not the offscreen 9 pt: at 9 pt every entry fits
        // the menu's least width.
        struct FontBack {
            QFont f = QGuiApplication::font();
            ~FontBack() { QGuiApplication::setFont(f); }
        } back;
        QFont big = back.f;
        big.setPointSize(12);
        QGuiApplication::setFont(big);
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, page("DONE", kSummary)));
        auto v = view();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = testenv::findVisible(v->rootObject(), "menuButton")));
        click(*v, button);
        QQuickItem *share = nullptr;
        QTRY_VERIFY((share = testenv::findVisible(v->contentItem(), "menu_share")));
        // The menu is searched from the window's content item, not from the page root.
        QTRY_VERIFY(v->contentItem()->findChild<QObject *>("sessionMenu")->property("opened").toBool());
        int entries = 0;
        for (const char *name : {"menu_edit", "menu_copy", "menu_share", "menu_pdf", "menu_resum", "menu_delete"}) {
            QQuickItem *it = testenv::findVisible(v->contentItem(), name);
            QVERIFY2(it, name);
            // An entry narrower than its implicit width would be cut; half a pixel of slack allows
            // for rounding.
            QVERIFY2(it->width() + 0.5 >= it->implicitWidth(), name);
            ++entries;
        }
        QCOMPARE(entries, 6);
        // Switches back to English for the tests after this one; a failed check above returns
        // before this line runs.
        run(I18n::instance().setLang(QStringLiteral("en")));
    }

    // 10,000 segments: the list holds them all and builds only a screenful of rows; a time mark
    // seeks and plays, the played row is highlighted, and the keyboard walks the rows.
    // A summary of megabytes: its paragraphs are built only where the tab shows them, and
    // scrolling to the end brings the last ones in.
    void longSummaryBuildsOnlyVisibleParagraphs() {
        std::string tldr, article;
        // "\\n" writes a JSON escape, so each paragraph in the parsed text ends with a newline.
        // There are 20,000 paragraphs for the tldr and 20,000 for the article.
        for (int i = 0; i < 20000; ++i) {
            tldr += "Short summary paragraph " + std::to_string(i) + ", about what the team agreed on.\\n";
            article += "Article paragraph " + std::to_string(i) + ": the long story of the meeting, told once more.\\n";
        }
        lb.srv->on("GET", "/api/sessions/s1",
                   Response::json(200, page("DONE", R"(,"segments":[],"summary":{"tldr":")" + tldr + R"(","article":")" +
                                                        article + R"("})")));
        auto v = view();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *tab = nullptr;
        QTRY_VERIFY((tab = testenv::findVisible(v->rootObject(), "summaryTab")));
        QQuickItem *tldrCard = nullptr, *articleCard = nullptr;
        QTRY_VERIFY((tldrCard = testenv::findVisible(tab, "tldrCard")));
        QTRY_VERIFY((articleCard = testenv::findVisible(tab, "articleCard")));
        // Collects the texts of the visible delegates of the card's paragraph list, or nothing
        // when the list does not exist.
        const auto shown = [](QQuickItem *card) {
            QStringList out;
            QQuickItem *list = testenv::findVisible(card, "paragraphs");
            if (!list) return out;
            for (QQuickItem *p : list->property("contentItem").value<QQuickItem *>()->childItems())
                if (p->isVisible()) out << p->property("text").toString();
            return out;
        };
        QTRY_VERIFY(shown(tldrCard).contains("Short summary paragraph 0, about what the team agreed on."));
        QVERIFY2(shown(tldrCard).size() < 60, qPrintable(QString::number(shown(tldrCard).size())));
        // The article starts below the fold: before its first layout settles (late on a loaded
        // machine) a few more rows may stand, never thousands; once settled, only a screenful.
        QVERIFY2(shown(articleCard).size() < 500, qPrintable(QString::number(shown(articleCard).size())));
        QTRY_VERIFY2(shown(articleCard).size() < 60, qPrintable(QString::number(shown(articleCard).size())));

        tab->setProperty("contentY", tab->property("contentHeight").toReal() - tab->height());
        // contentY is set again on every try because contentHeight can change as rows are built,
        // which moves the end.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            tab->setProperty("contentY", tab->property("contentHeight").toReal() - tab->height());
            return shown(articleCard).contains("Article paragraph 19999: the long story of the meeting, told once more.");
        }()), 10000);
        // Rows of the old place go with the next layout after the jump.
        QTRY_VERIFY2(shown(articleCard).size() < 60, qPrintable(QString::number(shown(articleCard).size())));
        // Once the view is at the end, the tldr card at the top keeps fewer than ten rows.
        QTRY_VERIFY2(shown(tldrCard).size() < 10, qPrintable(QString::number(shown(tldrCard).size())));
    }

    void longTranscriptBuildsOnlyVisibleRows() {
        lb.srv->on("GET", "/api/sessions/s1",
                   Response::json(200, page("DONE", std::string(R"(,"audioUrl":"/a.wav","segments":)") + segments(10000) + kSummary)));
        // Opening at 95 s makes the page seek to 95,000 ms, and row 19 (95 to 100 s) becomes the
        // current row.
        auto v = view(95);
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        auto *st = stateOf(*v);
        QTRY_VERIFY(st->playback()->hasPlayer());
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = testenv::findVisible(v->rootObject(), "transcriptList")));
        QCOMPARE(list->property("count").toInt(), 10000);
        QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
        // Of 10,000 rows, fewer than 60 delegates exist.
        QVERIFY(content->childItems().size() < 60);
        QTRY_COMPARE(log, (QStringList{"seek 95000"}));
        QTRY_COMPARE(st->playback()->currentIdx(), qint64(19));  // 95 s lies in the row that starts at 95

        QQuickItem *mark = nullptr;
        QTRY_VERIFY((mark = testenv::findVisible(v->rootObject(), "ts_2")));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(mark);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Button);
        // "Play from 00:10" is row 2's start, 2 × 5 s.
        QCOMPARE(a->text(QAccessible::Name), "Play from 00:10");
        click(*v, mark);
        // The first entry is the seek made on opening, so it is left out.
        QTRY_COMPARE(log.mid(1), (QStringList{"seek 10000", "play"}));
        QTRY_COMPARE(st->playback()->currentIdx(), qint64(2));

        list->forceActiveFocus();
        QTest::keyClick(v.get(), Qt::Key_Down);
        QTest::keyClick(v.get(), Qt::Key_Down);
        QTest::keyClick(v.get(), Qt::Key_Return);
        // The keys end on the row that starts at 10 s, so Return seeks to 10,000 ms and plays.
        QTRY_COMPARE(log.last(), QString("play"));
        QCOMPARE(log.at(log.size() - 2), QString("seek 10000"));
        // The far end scrolls in and still only a screenful exists.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(testenv::findVisible(v->rootObject(), "ts_9999"));
        QVERIFY(content->childItems().size() < 60);
    }

    // The slider takes the keys desktop sliders take: arrows a small step, Page Up and Down a
    // large one, Home and End the start and the end, never past either.
    void sliderFollowsTheKeyboard() {
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, page("DONE", std::string(R"(,"audioUrl":"/a.wav")") + kSummary)));
        auto v = view();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *seek = nullptr;
        QTRY_VERIFY((seek = testenv::findVisible(v->rootObject(), "seekBar")));
        seek->forceActiveFocus();
        QTRY_VERIFY(seek->hasActiveFocus());
        // Each pair is a key and the position it must lead to. Arrows move 5,000 ms and Page Up or
        // Down 30,000 ms. Left at 0 stays at 0, and Right at the end stays at 5,400,000 ms, the
        // 5400 s duration. Page Down from the end gives 5,370,000.
        const QList<std::pair<Qt::Key, int>> keys{
            {Qt::Key_Right, 5000},   {Qt::Key_Right, 10000},    {Qt::Key_Left, 5000},   {Qt::Key_PageUp, 35000},
            {Qt::Key_PageDown, 5000}, {Qt::Key_Left, 0},        {Qt::Key_Left, 0},      {Qt::Key_End, 5400000},
            {Qt::Key_Right, 5400000}, {Qt::Key_PageDown, 5370000}, {Qt::Key_Home, 0},
        };
        // Each step clears the log, so only that key's single seek is compared, and the slider's
        // value is checked in seconds.
        for (const auto &[key, ms] : keys) {
            log.clear();
            QTest::keyClick(v.get(), key);
            QTRY_COMPARE(log, QStringList{QStringLiteral("seek %1").arg(ms)});
            QTRY_COMPARE(seek->property("value").toDouble(), ms / 1000.0);
        }
    }

    // The real player against a recording that stops after its first bytes: the bar says it is
    // loading (the length is known: 0 %), takes a press of play as a wish, and then says why it
    // will not play; the slider never stands in for a recording that is not there.
    void barSaysLoadingThenWhyNot() {
        // The QuietPlayer factory is put back when this test returns, even early, so later tests
        // still get fake players.
        const auto fake = sessionPlayerFactory();
        const auto restore = qScopeGuard([fake] { sessionPlayerFactory() = fake; });
        sessionPlayerFactory() = [] {
            // The real media player with a 2000 ms silence limit.
            PlayerLimits l;
            l.silence = std::chrono::milliseconds(2000);
            return makeMediaPlayer(l);
        };
        Response stalls;
        stalls.headers.emplace_back("Content-Type", "audio/wav");
        stalls.body = std::string(48044, 'x');
        // The response stops sending after 16 bytes of its body.
        stalls.stallAfter = 16;
        lb.srv->on("GET", "/a.wav", stalls);
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, page("DONE", std::string(R"(,"audioUrl":"/a.wav")") + kSummary)));
        auto v = view();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *root = v->rootObject();
        QQuickItem *loading = nullptr, *button = nullptr;
        QTRY_VERIFY((loading = testenv::findVisible(root, "playerLoading")));
        // With the length known and nothing played, the loading text shows 0 %.
        QTRY_COMPARE(loading->property("text").toString(), tx("player_loading_p", {{"p", 0}}));
        QVERIFY(testenv::findVisible(root, "playerProgress"));
        for (const char *absent : {"seekBar", "posText", "playerFailed"}) QVERIFY2(!testenv::findVisible(root, absent), absent);
        QVERIFY((button = testenv::findVisible(root, "playButton")));
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
        QCOMPARE(a->text(QAccessible::Name), I18n::instance().t("play"));
        click(*v, button);
        // Play pressed while loading already turns the button into pause.
        QTRY_COMPARE(a->text(QAccessible::Name), I18n::instance().t("pause"));  // it will play once there

        QQuickItem *failed = nullptr;
        // Up to 15 seconds for the player to give up on the stalled recording.
        QTRY_VERIFY_WITH_TIMEOUT((failed = testenv::findVisible(root, "playerFailed")), 15000);
        QAccessibleInterface *said = QAccessible::queryAccessibleInterface(failed);
        QCOMPARE(said->role(), QAccessible::AlertMessage);
        QCOMPARE(said->text(QAccessible::Name), I18n::instance().t("err_player_failed"));
        for (const char *absent : {"seekBar", "posText", "playerLoading"}) QVERIFY2(!testenv::findVisible(root, absent), absent);
        QVERIFY(!button->isEnabled());
        QCOMPARE(a->text(QAccessible::Name), I18n::instance().t("play"));
        // The rest of the page goes on as it was.
        QVERIFY(testenv::findVisible(root, "tldrCard"));
        // The recording was fetched once only.
        QCOMPARE(lb.srv->count("GET", "/a.wav"), size_t(1));
    }

    void pictures_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        // Each language gets a light row and a dark row.
        for (const char *l : {"th", "en", "de", "ja", "zh"}) {
            QTest::newRow((QString(l) + "-light").toLatin1()) << QString(l) << false;
            QTest::newRow((QString(l) + "-dark").toLatin1()) << QString(l) << true;
        }
    }
    void pictures() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        // Without the variable the test is skipped and writes nothing.
        if (dir.isEmpty()) QSKIP("pictures only when TOVIMBRA_SHOTS names a folder");
        QDir().mkpath(dir);
        run(I18n::instance().setLang(lang));
        Theme::i().setDark(dark);
        const QString tag = dir + "/session-" + lang + (dark ? "-dark" : "-light");
        const std::string done = std::string(R"(,"audioUrl":"/a.wav","segments":)") + segments(40) + kSummary;
        // Each shot is a file name, a reply and the mode for the players of that view. The
        // "queued" shot uses the TRANSCRIBING status.
        const std::tuple<const char *, std::string, QString> shots[] = {
            {"summary", page("DONE", done), ""},
            {"player-loading", page("DONE", done), "loading"},
            {"player-failed", page("DONE", done), "failed"},
            {"new", page("NEW"), ""},
            {"recording", page("RECORDING", ",\"segments\":" + segments(3)), ""},
            {"queued", page("TRANSCRIBING"), ""},
            {"failed", page("FAILED"), ""}};
        for (const auto &[name, body, mode] : shots) {
            // Set before view(), so the players of this view get the mode.
            playerMode = mode;
            lb.srv->on("GET", "/api/sessions/s1", Response::json(200, body));
            auto v = view();
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            QTRY_VERIFY(stateOf(*v)->loaded());
            // Nested layouts settle over a few polish passes: each grab runs one.
            for (int i = 0; i < 3; ++i) v->grabWindow();
            QVERIFY(v->grabWindow().save(tag + "-" + name + ".png"));
            if (std::string(name) == "summary") {
                // The summary shot is followed by a picture of the transcript tab of the same
                // view.
                stateOf(*v)->setTab(1);
                for (int i = 0; i < 3; ++i) v->grabWindow();
                QVERIFY(v->grabWindow().save(tag + "-transcript.png"));
            }
        }
        // Resets the player mode, language and theme for the following tests; a failed check above
        // skips this.
        playerMode.clear();
        run(I18n::instance().setLang("en"));
        Theme::i().setDark(false);
    }
};

QTEST_MAIN(TstSessionViews)
#include "tst_sessionviews.moc"
