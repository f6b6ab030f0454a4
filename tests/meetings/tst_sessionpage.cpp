// The session page's state against the stand-in over loopback: reloads by status, stale
// loads, continue and finish, action items, questions, tasks from a session, the recording
// player and the read-aloud (with a fake player), the text form, sharing and the PDF export.
#include <QCoroSignal>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <future>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/sessiondetailstate.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Lets held loads end.
class Hold : public QObject {
    Q_OBJECT
signals:
    void released();
};

// Logs what the page asks of it; load fails when told to, and waits for a hold when given one.
class FakePlayer : public SessionPlayer {
public:
    QStringList *log;
    bool failLoad;
    QPointer<Hold> hold;
    FakePlayer(QStringList *l, bool fail, Hold *h) : log(l), failLoad(fail), hold(h) {}
    QCoro::Task<> load(QUrl url) override {
        *log << QStringLiteral("load ") + url.toString();
        if (hold) co_await qCoro(hold.data(), &Hold::released);
        if (failLoad) throw ApiError(0, QStringLiteral("player_failed"));
        co_return;
    }
    QCoro::Task<> seek(qint64 ms) override {
        *log << QStringLiteral("seek %1").arg(ms);
        co_return;
    }
    void play() override {
        *log << QStringLiteral("play");
        emit playingChanged(true);
    }
    void pause() override {
        *log << QStringLiteral("pause");
        emit playingChanged(false);
    }
    void stop() override { *log << QStringLiteral("stop"); }
};

std::string pageJson(const std::string &status, const std::string &extra = "", const std::string &session = "") {
    return R"({"session":{"id":"s1","title":"Weekly sync","eventId":"e1","source":"LIVE","status":")" + status +
           R"(","durationSec":725)" + session + "}" + extra + "}";
}

int countOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    int n = 0;
    for (const auto &r : srv.requests()) n += r.method == method && r.path == path;
    return n;
}

std::vector<std::string> bodiesOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    std::vector<std::string> out;
    for (const auto &r : srv.requests())
        if (r.method == method && r.path == path) out.push_back(r.body);
    return out;
}

// Spins the event loop until the condition holds (at most 10 s).
void waitFor(const std::function<bool()> &cond) { QVERIFY(QTest::qWaitFor(cond, 10000)); }

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A request held by the server until the test lets it go.
struct Gate {
    std::shared_ptr<std::promise<void>> open = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = open->get_future().share();
    void release() { open->set_value(); }
};
}  // namespace

class TstSessionPage : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    QStringList playerLog;
    bool failPlayerLoad = false;
    Hold *hold = nullptr;  // the next players' loads wait for it
    std::shared_ptr<fakes::ShareSheet> share;
    std::shared_ptr<fakes::FileDialogs> dialogs;

    std::unique_ptr<SessionDetailState> state(int startSec = -1) {
        auto st = std::make_unique<SessionDetailState>();
        st->setSessionId("s1");
        st->setOpenTitle("Opened as");
        st->setStartSec(startSec);
        st->sleeper = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        return st;
    }
    void serve(const std::string &body, int times = -1) {
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, body), times);
    }

private slots:
    void initTestCase() {
        sessionPlayerFactory() = [this] {
            return std::unique_ptr<SessionPlayer>(std::make_unique<FakePlayer>(&playerLog, failPlayerLoad, hold));
        };
    }
    void init() {
        lb.start();
        lb.signIn();
        Toast::i().hide();
        playerLog.clear();
        failPlayerLoad = false;
        hold = nullptr;
        share = std::make_shared<fakes::ShareSheet>();
        dialogs = std::make_shared<fakes::FileDialogs>();
        plat::Platform::i().install<plat::ShareSheet>(share);
        plat::Platform::i().install<plat::FileDialogs>(dialogs);
    }
    void cleanup() {
        flushDeletes();
        lb.stop();
    }

    void reloadCadenceByStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("interval");  // 0: not reloaded
        QTest::addColumn<QString>("view");
        QTest::newRow("new") << "NEW" << 0 << "new";
        QTest::newRow("recording") << "RECORDING" << 4000 << "recording";
        QTest::newRow("queued") << "QUEUED" << 5000 << "waiting";
        QTest::newRow("transcribing") << "TRANSCRIBING" << 5000 << "waiting";
        QTest::newRow("summarizing") << "SUMMARIZING" << 5000 << "waiting";
        QTest::newRow("done") << "DONE" << 0 << "done";
        QTest::newRow("failed") << "FAILED" << 0 << "waiting";
        QTest::newRow("unknown") << "ARCHIVED" << 0 << "waiting";
    }
    void reloadCadenceByStatus() {
        QFETCH(QString, status);
        QFETCH(int, interval);
        QFETCH(QString, view);
        serve(pageJson(status.toStdString()));
        auto st = state();
        run(st->reload());
        QCOMPARE(st->view(), view);
        QCOMPARE(st->pollTimer().isActive(), interval > 0);
        if (interval > 0) {
            QCOMPARE(st->pollTimer().interval(), interval);
            // The timer's shot reloads, and the reload re-arms it.
            QMetaObject::invokeMethod(&st->pollTimer(), "timeout");
            waitFor([&] { return countOf(*lb.srv, "GET", "/api/sessions/s1") == 2; });
            waitFor([&] { return st->pollTimer().isActive(); });
        }
    }

    void failedReloadKeepsViewAndStopsPolling() {
        serve(pageJson("RECORDING", R"(,"segments":[{"idx":0,"startSec":0,"endSec":9,"text":"hello"}])"), 1);
        auto st = state();
        run(st->reload());
        QVERIFY(st->pollTimer().isActive());
        lb.srv->on("GET", "/api/sessions/s1", Response::json(500, R"({"error":"boom"})"));
        run(st->reload());
        QCOMPARE(st->status(), "RECORDING");
        QCOMPARE(st->transcript()->rowCount(), 1);
        QVERIFY(!st->failure().isEmpty());
        QVERIFY(!st->pollTimer().isActive());
        // The next load that succeeds resumes polling and clears the failure.
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, pageJson("QUEUED")));
        run(st->reload());
        QVERIFY(st->failure().isEmpty());
        QCOMPARE(st->pollTimer().interval(), 5000);
    }

    void staleLoadAppliesNothing() {
        // The older load answers last, with a recording status and an audio address.
        Gate gate;
        auto opened = gate.opened;
        const std::string stale = pageJson("RECORDING", R"(,"audioUrl":"/files/a.m4a")");
        lb.srv->on("GET", "/api/sessions/s1", [opened, stale](const devserver::Request &) {
            opened.wait();
            return Response::json(200, stale);
        }, 1);
        auto st = state();
        bool olderDone = false;
        // A named lambda: a coroutine's captures live in the lambda object, which must outlive it.
        auto olderFn = [&]() -> QCoro::Task<> {
            co_await st->reload();
            olderDone = true;
        };
        auto older = olderFn();
        waitFor([&] { return lb.srv->count() == 1; });
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, pageJson("DONE")));
        run(st->reload());
        gate.release();
        waitFor([&] { return olderDone; });
        QCOMPARE(st->status(), "DONE");
        QVERIFY(!st->pollTimer().isActive());
        QVERIFY(!st->hasPlayer());
        QVERIFY(playerLog.isEmpty());
    }

    // Reloads of a growing live transcript add rows at the end; the same rows draw nothing;
    // anything else starts the list anew.
    void transcriptRowsFollowReloads_data() {
        QTest::addColumn<QList<int>>("next");  // segment idx values of the second reload
        QTest::addColumn<QString>("seen");
        QTest::newRow("same") << QList<int>{0, 1, 2} << "";
        QTest::newRow("grown") << QList<int>{0, 1, 2, 3, 4} << "inserted 3-4";
        QTest::newRow("changed") << QList<int>{0, 2, 3, 4} << "reset";
        QTest::newRow("shrunk") << QList<int>{0, 1} << "reset";
    }
    void transcriptRowsFollowReloads() {
        QFETCH(QList<int>, next);
        QFETCH(QString, seen);
        auto withSegments = [](const QList<int> &idx) {
            std::string segs = "[";
            for (int i : idx) {
                if (segs.size() > 1) segs += ",";
                segs += "{\"idx\":" + std::to_string(i) + ",\"startSec\":" + std::to_string(i * 30) +
                        ",\"endSec\":" + std::to_string(i * 30 + 30) + ",\"text\":\"line " + std::to_string(i) + "\"}";
            }
            return pageJson("RECORDING", ",\"segments\":" + segs + "]");
        };
        serve(withSegments({0, 1, 2}));
        auto st = state();
        run(st->reload());
        TranscriptModel *m = st->transcript();
        QCOMPARE(m->rowCount(), 3);
        QStringList events;
        connect(m, &QAbstractItemModel::modelReset, this, [&] { events << "reset"; });
        connect(m, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int a, int b) { events << QString("inserted %1-%2").arg(a).arg(b); });
        serve(withSegments(next));
        run(st->reload());
        QCOMPARE(events.join(","), seen);
        QCOMPARE(m->rowCount(), next.size());
        for (int r = 0; r < next.size(); ++r)
            QCOMPARE(m->data(m->index(r), TranscriptModel::TextRole).toString(), QString("line %1").arg(next[r]));
    }

    void continueAndFinishFromSegments_data() {
        QTest::addColumn<QString>("segments");
        QTest::addColumn<qint64>("idx");
        QTest::addColumn<qint64>("elapsed");
        QTest::newRow("none") << "[]" << qint64(0) << qint64(0);
        // An empty text still counts; the highest end need not be on the highest index.
        QTest::newRow("seven") << R"([{"idx":0,"startSec":0,"endSec":30,"text":"a"},{"idx":3,"startSec":90,"endSec":212,"text":"b"},)"
                                  R"({"idx":6,"startSec":180,"endSec":200,"text":""}])"
                               << qint64(7) << qint64(212);
    }
    void continueAndFinishFromSegments() {
        QFETCH(QString, segments);
        QFETCH(qint64, idx);
        QFETCH(qint64, elapsed);
        serve(pageJson("RECORDING", ",\"segments\":" + segments.toStdString()));
        auto st = state();
        run(st->reload());
        QSignalSpy spy(st.get(), &SessionDetailState::openRecording);
        st->continueHere();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toMap().value("id").toString(), "s1");
        QCOMPARE(spy.at(0).at(1).value<qint64>(), idx);
        QCOMPARE(spy.at(0).at(2).value<qint64>(), elapsed);
        QCOMPARE(spy.at(0).at(3).toBool(), true);  // in place of the page

        lb.srv->on("POST", "/api/sessions/s1/finish", Response::json(200, R"({"ok":true})"));
        lb.srv->clear();
        run(st->finishNow());
        const auto reqs = lb.srv->requests();
        QCOMPARE(reqs.size(), size_t(2));
        QCOMPARE(reqs[0].path, "/api/sessions/s1/finish");
        QCOMPARE(reqs[0].body, "{\"durationSec\":" + std::to_string(elapsed) + "}");
        QCOMPARE(reqs[1].path, "/api/sessions/s1");  // and the page loads again
    }

    void ticksOfOneItemGoInOrder() {
        serve(pageJson("DONE", R"(,"summary":{"todos":[{"text":"Share the notes","done":false},{"text":"Book","done":"yes"}]})"));
        auto st = state();
        run(st->reload());
        QCOMPARE(st->todos().at(1).toMap().value("done").toBool(), false);  // only true counts
        Gate gate;
        auto opened = gate.opened;
        auto inFlight = std::make_shared<std::atomic<int>>(0), most = std::make_shared<std::atomic<int>>(0);
        auto calls = std::make_shared<std::atomic<int>>(0);
        lb.srv->on("PATCH", "/api/sessions/s1/todos/0", [=](const devserver::Request &) {
            const int now = ++*inFlight;
            if (now > *most) *most = now;
            if (++*calls == 1) opened.wait();
            --*inFlight;
            // The second one fails: reported, not turned back.
            return *calls == 2 ? Response::json(500, R"({"error":"boom"})") : Response::json(200, R"({"ok":true})");
        });
        st->tick(0, true);
        st->tick(0, false);
        st->tick(0, true);
        QCOMPARE(st->todos().at(0).toMap().value("done").toBool(), true);  // shown at once
        waitFor([&] { return lb.srv->count() == 2; });
        gate.release();
        waitFor([&] { return countOf(*lb.srv, "PATCH", "/api/sessions/s1/todos/0") == 3; });
        waitFor([&] { return *inFlight == 0; });
        QCOMPARE(most->load(), 1);
        const auto bodies = bodiesOf(*lb.srv, "PATCH", "/api/sessions/s1/todos/0");
        QCOMPARE(bodies, (std::vector<std::string>{R"({"done":true})", R"({"done":false})", R"({"done":true})"}));
        waitFor([&] { return Toast::i().showing(); });
        QCOMPARE(st->todos().at(0).toMap().value("done").toBool(), true);
    }

    void askRefusesBlankAndShowsTheNewest() {
        serve(pageJson("DONE", R"(,"summary":{}, "audioUrl":"/files/a.wav")"));
        auto st = state();
        run(st->reload());
        lb.srv->clear();
        run(st->askQuestion("   \n "));
        QCOMPARE(lb.srv->count(), size_t(0));

        Gate gate;
        auto opened = gate.opened;
        lb.srv->on("POST", "/api/sessions/s1/ask", [opened](const devserver::Request &) {
            opened.wait();
            return Response::json(200, R"({"answer":"old","t":"00:10"})");
        }, 1);
        bool olderDone = false;
        auto olderFn = [&]() -> QCoro::Task<> {
            co_await st->askQuestion("first?");
            olderDone = true;
        };
        auto older = olderFn();
        waitFor([&] { return lb.srv->count() == 1; });
        lb.srv->on("POST", "/api/sessions/s1/ask", Response::json(200, R"({"answer":"new","t":"01:05"})"));
        run(st->askQuestion("  second?  "));
        gate.release();
        waitFor([&] { return olderDone; });
        QCOMPARE(st->answer().value("answer").toString(), "new");
        QCOMPARE(bodiesOf(*lb.srv, "POST", "/api/sessions/s1/ask").back(), R"({"q":"second?"})");
        QVERIFY(!st->asking());
        // A failure keeps the answer shown and puts the error beside it.
        lb.srv->on("POST", "/api/sessions/s1/ask", Response::json(500, R"({"error":"boom"})"));
        run(st->askQuestion("third?"));
        QCOMPARE(st->answer().value("answer").toString(), "new");
        QVERIFY(!st->askError().isEmpty());
    }

    void tasksFromSession_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("existing");
        QTest::newRow("known texts") << 200 << QStringList{"share   the notes", "book a room"};
        QTest::newRow("tasks unavailable") << 500 << QStringList{};
    }
    void tasksFromSession() {
        QFETCH(int, status);
        QFETCH(QStringList, existing);
        serve(pageJson("DONE", R"(,"summary":{"todos":[{"text":"Share the notes","note":"all"},{"text":"Call"}]})"));
        lb.srv->on("GET", "/api/m/tasks", Response::json(status, R"({"items":[{"text":"  Share \t  THE   notes "},{"text":"Book a ROOM"}]})"));
        auto st = state();
        run(st->reload());
        QSignalSpy spy(st.get(), &SessionDetailState::openCreateTasks);
        run(st->makeTasks());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(lb.srv->last().query, "eventId=e1");
        QCOMPARE(spy.at(0).at(0).toString(), "e1");
        const QVariantList items = spy.at(0).at(1).toList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toMap(), (QVariantMap{{"text", "Share the notes"}, {"note", "all"}}));
        QCOMPARE(items.at(1).toMap().value("note").toString(), "");
        QCOMPARE(spy.at(0).at(2).toString(), "s1");
        QStringList want = existing;
        if (!want.isEmpty()) want[0] = "share the notes";
        QCOMPARE(spy.at(0).at(3).toStringList(), want);
    }

    void recordingPlayerFollowsTheAudioAddress() {
        serve(pageJson("DONE", R"(,"audioUrl":"/files/session-audio/s1")"), 1);
        auto st = state(95);
        QCOMPARE(st->tab(), 1);  // opened at a moment: the transcript tab
        run(st->reload());
        waitFor([&] { return playerLog.size() >= 2; });
        const QString abs = Api::i().absUrl("/files/session-audio/s1");
        QCOMPARE(playerLog, (QStringList{"load " + abs, "seek 95000"}));  // no play by itself
        QPointer<SessionPlayer> first = st->player();
        // A reload with the same address keeps the player; one without releases it.
        serve(pageJson("DONE", R"(,"audioUrl":"/files/session-audio/s1")"), 1);
        run(st->reload());
        QCOMPARE(st->player(), first.data());
        serve(pageJson("DONE"));
        run(st->reload());
        QVERIFY(!st->hasPlayer());
        flushDeletes();
        QVERIFY(first.isNull());
    }

    // While the recording loads the page says how far it has come; play and time marks pressed
    // meanwhile take effect once it is there, the opening second only when nothing was pressed;
    // a failed load says why and plays nothing.
    void playerWhileLoading_data() {
        QTest::addColumn<int>("startSec");
        QTest::addColumn<QStringList>("pressed");  // "play", or "jump <s>"
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("after");  // what the player was asked once loaded
        QTest::newRow("opened at a second, nothing pressed") << 95 << QStringList{} << false << QStringList{"seek 95000"};
        QTest::newRow("play pressed") << -1 << QStringList{"play"} << false << QStringList{"play"};
        QTest::newRow("play pressed twice: no longer wanted") << -1 << QStringList{"play", "play"} << false << QStringList{};
        QTest::newRow("opened at a second, play pressed") << 95 << QStringList{"play"} << false
                                                         << QStringList{"seek 95000", "play"};
        QTest::newRow("a time mark wins over the opening second") << 95 << QStringList{"jump 10"} << false
                                                                  << QStringList{"seek 10000", "play"};
        QTest::newRow("the load fails") << 95 << QStringList{"play"} << true << QStringList{};
    }
    void playerWhileLoading() {
        QFETCH(int, startSec);
        QFETCH(QStringList, pressed);
        QFETCH(bool, fails);
        QFETCH(QStringList, after);
        Hold gate;
        hold = &gate;
        failPlayerLoad = fails;
        serve(pageJson("DONE", R"(,"audioUrl":"/files/session-audio/s1")"));
        auto st = state(startSec);
        run(st->reload());
        QVERIFY(st->hasPlayer());
        QCOMPARE(st->playerStatus(), "loading");
        QCOMPARE(st->loadFrac(), -1.0);
        emit st->player()->loadProgress(0, 400);
        QCOMPARE(st->loadFrac(), 0.0);
        emit st->player()->loadProgress(100, 400);
        QCOMPARE(st->loadFrac(), 0.25);
        for (const QString &p : pressed) {
            if (p == "play") st->playPause();
            else run(st->jumpTo(p.section(' ', 1).toDouble()));
        }
        QCOMPARE(st->playPending(), pressed.size() % 2 == 1);
        QVERIFY(!st->playing());
        // Nothing reaches the player before it holds the recording.
        const QStringList loading{"load " + Api::i().absUrl("/files/session-audio/s1")};
        QCOMPARE(playerLog, loading);
        emit gate.released();
        QTRY_COMPARE(st->playerStatus(), fails ? "failed" : "ready");
        QCOMPARE(playerLog, loading + after);
        QVERIFY(!st->playPending());
        QCOMPARE(st->playing(), after.contains("play"));
        QCOMPARE(st->playerError(), fails ? I18n::instance().t("err_player_failed") : QString());
        if (fails) {
            st->playPause();
            run(st->jumpTo(20));
            QCOMPARE(playerLog, loading);
        }
    }

    void readAloud_data() {
        QTest::addColumn<QStringList>("replies");  // start reply, then the state replies
        QTest::addColumn<int>("stateRequests");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<QString>("toastKey");
        const QString ready = R"({"status":"ready","url":"/files/session-tts/s1"})";
        const QString none = R"({"status":"none"})";
        QTest::newRow("none tolerated 3 times") << QStringList{none, none, none, none, ready} << 4 << true << "";
        QTest::newRow("late none fails") << QStringList{none, none, none, none, none} << 4 << false << "tts_failed";
        QTest::newRow("failed") << QStringList{R"({"status":"making"})", R"({"status":"failed"})"} << 1 << false
                                << "tts_failed";
        QTest::newRow("ready without url") << QStringList{R"({"status":"ready"})"} << 0 << false << "tts_failed";
        QTest::newRow("never ready") << QStringList{R"({"status":"making"})"} << 90 << false << "tts_failed";
        QTest::newRow("request fails") << QStringList{R"({"status":"making"})", "500"} << 1 << false << "err_generic";
    }
    void readAloud() {
        QFETCH(QStringList, replies);
        QFETCH(int, stateRequests);
        QFETCH(bool, plays);
        QFETCH(QString, toastKey);
        serve(pageJson("DONE", R"(,"summary":{"tldr":"x"})"));
        lb.srv->on("POST", "/api/sessions/s1/tts", Response::json(200, replies.first().toStdString()));
        // State replies in order; the last one repeats.
        auto list = std::make_shared<QStringList>(replies.mid(1));
        auto served = std::make_shared<std::atomic<int>>(0);
        lb.srv->on("GET", "/api/sessions/s1/tts", [list, served](const devserver::Request &) {
            const int i = (*served)++;
            const QString r = list->isEmpty() ? QString() : list->at(std::min<qsizetype>(i, list->size() - 1));
            if (r == "500") return Response::json(500, R"({"error":"boom"})");
            return Response::json(200, r.toStdString());
        });
        auto st = state();
        int sleeps = 0;
        st->sleeper = [&sleeps](std::chrono::milliseconds d) -> QCoro::Task<> {
            if (d == std::chrono::milliseconds(2000)) ++sleeps;
            co_return;
        };
        run(st->reload());
        run(st->listen());
        QCOMPARE(countOf(*lb.srv, "POST", "/api/sessions/s1/tts"), 1);
        QCOMPARE(countOf(*lb.srv, "GET", "/api/sessions/s1/tts"), stateRequests);
        QCOMPARE(sleeps, stateRequests);
        if (plays) {
            QCOMPARE(playerLog, (QStringList{"load " + Api::i().absUrl("/files/session-tts/s1"), "play"}));
            QCOMPARE(st->tts(), "ready");
            QVERIFY(st->ttsPlaying());
        } else {
            QCOMPARE(st->tts(), "");
            QCOMPARE(Toast::i().text(), I18n::instance().t(toastKey));
        }
    }

    void readAloudPausesRecordingAndReusesItsPlayer() {
        serve(pageJson("DONE", R"(,"summary":{"tldr":"x"},"audioUrl":"/files/session-audio/s1")"));
        lb.srv->on("POST", "/api/sessions/s1/tts", Response::json(200, R"({"status":"ready","url":"/t.wav"})"));
        auto st = state();
        run(st->reload());
        waitFor([&] { return playerLog.size() == 1; });
        // A read-aloud player that cannot load: the failure's text, and the next try makes a new one.
        failPlayerLoad = true;
        run(st->listen());
        QCOMPARE(Toast::i().text(), I18n::instance().t("err_player_failed"));
        QPointer<SessionPlayer> broken = st->ttsPlayer();
        failPlayerLoad = false;
        st->playPause();  // the recording plays
        playerLog.clear();
        run(st->listen());
        flushDeletes();
        QVERIFY(broken.isNull());
        // The broken player is stopped and released before the new one loads.
        QCOMPARE(playerLog, (QStringList{"stop", "load " + Api::i().absUrl("/t.wav"), "pause", "play"}));
        QVERIFY(!st->playing());
        QVERIFY(st->ttsPlaying());
        // Pressing again pauses and resumes without asking the backend.
        lb.srv->clear();
        playerLog.clear();
        run(st->listen());
        run(st->listen());
        QCOMPARE(lb.srv->count(), size_t(0));
        QCOMPARE(playerLog, (QStringList{"pause", "pause", "play"}));
        // At the end it rewinds and the button offers listening again.
        emit st->ttsPlayer()->completed();
        QVERIFY(!st->ttsPlaying());
        QCOMPARE(playerLog.mid(3), (QStringList{"pause", "seek 0"}));
    }

    void textForm() {
        serve(pageJson("DONE",
                       R"(,"summary":{"tldr":"Short.","points":["P1"],"sections":[{"title":"Intro","bullets":["b1"]},)"
                       R"({"t":"05:10","title":"Plan"}],"todos":[{"text":"Do it","done":true},{"text":"Later","done":"true"}],)"
                       R"("quotes":[{"text":"Keep it simple","t":"01:02"}],"keywords":["k"]},)"
                       R"("segments":[{"idx":0,"startSec":0,"endSec":5,"text":"Hello"},{"idx":1,"startSec":65,"endSec":70,"text":""}])"));
        auto st = state();
        run(st->reload());
        const QString full = st->markdown(true);
        QCOMPARE(full, QStringLiteral("# Weekly sync\n12:05\n\n## Short summary\nShort.\n\n## Key points\n- P1\n\n"
                                      "### Intro\n- b1\n\n### [05:10] Plan\n\n## Action items\n- [x] Do it\n- [ ] Later\n\n"
                                      "## Quotes\n> Keep it simple — 01:02\n\n## Transcript\n[00:00] Hello")
                           .replace("Short summary", I18n::instance().t("tldr"))
                           .replace("Key points", I18n::instance().t("key_points"))
                           .replace("Action items", I18n::instance().t("todos"))
                           .replace("Quotes", I18n::instance().t("quotes"))
                           .replace("## Transcript", "## " + I18n::instance().t("tab_transcript")));
        // Shared: the same without the transcript, with the title as subject.
        run(st->share(QRect(1, 2, 3, 4)));
        QCOMPARE(share->calls, QStringList{"text Weekly sync"});
        QVERIFY(!share->texts.first().contains(I18n::instance().t("tab_transcript")));
        QVERIFY(full.startsWith(share->texts.first()));
        QCOMPARE(share->origins.first(), QRect(1, 2, 3, 4));
        // Without a summary: title, speaker and length, empty line, the transcript part.
        serve(pageJson("DONE", R"(,"segments":[])", R"(,"speaker":"Ann")"));
        run(st->reload());
        QCOMPARE(st->markdown(true), "# Weekly sync\n*Ann* · 12:05\n\n## " + I18n::instance().t("tab_transcript"));
    }

    // The status line under the title: a new session has no audio yet, so no source is named.
    void headLine_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("head");
        QTest::newRow("new, nothing else") << R"("source":"UPLOAD","status":"NEW")" << "";
        QTest::newRow("new, with a speaker") << R"("source":"UPLOAD","status":"NEW","speaker":"Ann")" << "Ann";
        QTest::newRow("queued upload") << R"("source":"UPLOAD","status":"QUEUED")" << "Uploaded file";
        QTest::newRow("done recording") << R"("source":"LIVE","status":"DONE","speaker":"Ann")" << "Live recording · Ann";
    }
    void headLine() {
        QFETCH(QString, session);
        QFETCH(QString, head);
        serve(R"({"session":{"id":"s1","title":"Weekly sync","eventId":"e1",)" + session.toStdString() + "}}");
        auto st = state();
        run(st->reload());
        QCOMPARE(st->head(), head);
    }

    void menuByStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("new") << "NEW" << "" << QStringList{"edit", "delete"};
        QTest::newRow("recording") << "RECORDING" << "" << QStringList{};
        QTest::newRow("failed") << "FAILED" << "" << QStringList{"edit", "delete"};
        QTest::newRow("done, no summary") << "DONE" << "" << QStringList{"edit", "copy", "resum", "delete"};
        QTest::newRow("done") << "DONE" << R"(,"summary":{})" << QStringList{"edit", "copy", "share", "pdf", "resum", "delete"};
        QTest::newRow("viewer") << "DONE" << R"(,"summary":{},"access":"viewer")" << QStringList{};
    }
    void menuByStatus() {
        QFETCH(QString, status);
        QFETCH(QString, extra);
        QFETCH(QStringList, values);
        serve(pageJson(status.toStdString(), extra.toStdString()));
        auto st = state();
        QVERIFY(st->menu().isEmpty());  // nothing before the first load
        run(st->reload());
        QStringList got;
        for (const QVariant &m : st->menu()) got << m.toMap().value("value").toString();
        QCOMPARE(got, values);
    }

    void pdfFileNames_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("separators") << "a/b:c" << "a b c";
        QTest::newRow("only bad characters") << " /\\:*?\"<>| " << "summary";
        QTest::newRow("control characters") << QString("x\ny\r\tz\x01") << "x y  z";
        QTest::newRow("trailing dots") << "Notes..." << "Notes";
        QTest::newRow("dots only") << ".." << "summary";
        QTest::newRow("device name") << "CON" << "_CON";
        QTest::newRow("device name with extension") << "lpt1.txt" << "_lpt1.txt";
        QTest::newRow("long") << QString(300, QChar(0x0E01)) << QString(50, QChar(0x0E01));
        QTest::newRow("thai kept") << "ประชุม 1" << "ประชุม 1";
    }
    void pdfFileNames() {
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(SessionDetailState::safeFileName(title), name);
    }

    void pdfExportSavesServedBytesPrivately() {
        QTemporaryDir cache;
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        serve(pageJson("DONE", R"(,"summary":{})", R"(,"title":"a/b:c")"));
        std::string pdf = "%PDF-1.4\n";
        for (int i = 0; i < 256; ++i) pdf += char(i);  // every byte value, NUL included
        Response r;
        r.headers.emplace_back("Content-Type", "application/pdf");
        r.body = pdf;
        lb.srv->on("GET", "/api/sessions/s1/pdf", r);
        auto st = state();
        run(st->reload());
        run(st->sharePdf(QRect()));
        QCOMPARE(lb.srv->last().query, "lang=" + I18n::instance().lang().toStdString());
        QCOMPARE(share->calls, QStringList{"files application/pdf a/b:c"});
        const QString path = share->paths.first();
        QCOMPARE(QFileInfo(path).fileName(), "a b c.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray::fromStdString(pdf));
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser | QFileDevice::ExeUser);
        // Again: the same file, overwritten.
        r.body = "%PDF-1.4 second";
        lb.srv->on("GET", "/api/sessions/s1/pdf", r);
        run(st->sharePdf(QRect()));
        QCOMPARE(share->paths.last(), path);
        QVERIFY(f.seek(0));
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("%PDF-1.4 second"));
        // A 401 signs out, shares nothing and says so.
        lb.srv->on("GET", "/api/sessions/s1/pdf", Response::json(401, R"({"error":"unauthorized"})"));
        run(st->sharePdf(QRect()));
        QCOMPARE(share->calls.size(), 2);
        QVERIFY(!Api::i().signedIn());
        QVERIFY(Toast::i().showing());
        qunsetenv("XDG_CACHE_HOME");
    }

    // Each session keeps its own export path, even when two share a title; the id never
    // becomes a path of its own.
    void pdfExportPathPerSession() {
        QTemporaryDir cache;
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        const QString a = SessionDetailState::exportPath("s1", "Weekly sync");
        const QString b = SessionDetailState::exportPath("s2", "Weekly sync");
        const QString hostile = SessionDetailState::exportPath("../../x", "Weekly sync");
        const QString again = SessionDetailState::exportPath("s1", "Weekly sync");
        const QString base = SessionDetailState::exportDir();
        qunsetenv("XDG_CACHE_HOME");
        QVERIFY(base.startsWith(cache.path()));
        QCOMPARE(again, a);
        QVERIFY(a != b);
        for (const QString &p : {a, b, hostile}) {
            QCOMPARE(QFileInfo(p).fileName(), "Weekly sync.pdf");
            QCOMPARE(QFileInfo(QFileInfo(p).path()).path(), base);
        }
    }

    // Sharing says what it did: the summary is on the clipboard; the PDF is where the sheet put it.
    void sharingSaysWhereItWent() {
        serve(pageJson("DONE", R"(,"summary":{"tldr":"Short."})"));
        lb.srv->on("GET", "/api/sessions/s1/pdf", Response::json(200, "%PDF-1.4"));
        auto st = state();
        run(st->reload());
        run(st->share(QRect()));
        QCOMPARE(Toast::i().text(), I18n::instance().t("summary_copied"));
        QVERIFY(!Toast::i().error());
        Toast::i().hide();
        share->savedTo = {"/home/u/Documents/Weekly sync (2).pdf"};
        run(st->sharePdf(QRect()));
        QCOMPARE(Toast::i().text(), I18n::instance().t("pdf_saved").replace("{path}", "/home/u/Documents/Weekly sync (2).pdf"));
        QVERIFY(!Toast::i().error());
    }

    void uploadTakesTheFirstAudioFile() {
        serve(pageJson("NEW"));
        auto st = state();
        run(st->reload());
        dialogs->files = {{"notes.txt", "/tmp/notes.txt"}};
        lb.srv->clear();
        run(st->uploadHere());
        QCOMPARE(Toast::i().text(), I18n::instance().t("err_file_type"));
        QCOMPARE(lb.srv->count(), size_t(0));

        QTemporaryDir dir;
        QFile audio(dir.filePath("talk.MP3"));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        audio.write("ID3 fake audio");
        audio.close();
        dialogs->files = {{"notes.txt", "/tmp/notes.txt"}, {"talk.MP3", audio.fileName()}, {"b.m4a", "/tmp/b.m4a"}};
        lb.srv->on("POST", "/api/sessions/s1/upload/init", Response::json(500, R"({"error":"boom"})"));
        run(st->uploadHere());
        const auto reqs = lb.srv->requests();
        QCOMPARE(reqs.front().path, "/api/sessions/s1/upload/init");
        QCOMPARE(reqs.front().body, R"({"filename":"talk.MP3","size":14})");
        QVERIFY(Toast::i().text().startsWith(I18n::instance().t("err_upload_failed") + " · "));
        QCOMPARE(st->upLabel(), "");  // the actions come back
        QCOMPARE(reqs.back().path, "/api/sessions/s1");  // and the page reloads
        // No dialog on this desktop: nothing happens, nothing is said.
        dialogs->fail = true;
        Toast::i().hide();
        lb.srv->clear();
        run(st->uploadHere());
        QCOMPARE(lb.srv->count(), size_t(0));
        QVERIFY(!Toast::i().showing());
    }

    // Without the system's media framework, recording into the session, continuing it and the
    // read-aloud each say so at once: nothing is started, no read-aloud is asked for.
    void withoutTheMediaFrameworkNothingStarts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("action");
        QTest::newRow("record") << "NEW" << "record";
        QTest::newRow("continue") << "RECORDING" << "continue";
        QTest::newRow("read aloud") << "DONE" << "listen";
    }
    void withoutTheMediaFrameworkNothingStarts() {
        QFETCH(QString, status);
        QFETCH(QString, action);
        serve(pageJson(status.toStdString(), R"(,"summary":{"tldr":"x"})"));
        lb.srv->on("POST", "/api/sessions/s1/start", Response::json(200, R"({"session":{"id":"s1","status":"RECORDING"}})"));
        lb.srv->on("POST", "/api/sessions/s1/tts", Response::json(200, R"({"status":"ready","url":"/t.wav"})"));
        auto st = state();
        run(st->reload());
        plat::Platform::i().install<plat::MediaFramework>(std::make_shared<fakes::MediaFramework>(false));
        const auto present = qScopeGuard([] { plat::Platform::i().uninstall<plat::MediaFramework>(); });
        QSignalSpy rec(st.get(), &SessionDetailState::openRecording);
        if (action == "record") run(st->recordHere());
        if (action == "continue") st->continueHere();
        if (action == "listen") run(st->listen());
        QCOMPARE(rec.count(), 0);
        QCOMPARE(countOf(*lb.srv, "POST", "/api/sessions/s1/start"), 0);
        QCOMPARE(countOf(*lb.srv, "POST", "/api/sessions/s1/tts"), 0);
        QVERIFY(playerLog.isEmpty());
        QCOMPARE(st->tts(), "");
        QVERIFY(Toast::i().showing());
        QVERIFY(Toast::i().error());
        QCOMPARE(Toast::i().text(), I18n::instance().t("err_media_missing"));
    }

    void recordEditAndDelete() {
        serve(pageJson("NEW"));
        lb.srv->on("POST", "/api/sessions/s1/start", Response::json(200, R"({"session":{"id":"s1","status":"RECORDING"}})"));
        lb.srv->on("PUT", "/api/sessions/s1", Response::json(200, R"({"session":{"id":"s1"}})"));
        lb.srv->on("DELETE", "/api/sessions/s1", Response::json(200, R"({"ok":true})"));
        auto st = state();
        run(st->reload());
        QSignalSpy rec(st.get(), &SessionDetailState::openRecording);
        run(st->recordHere());
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.at(0).at(0).toMap().value("status").toString(), "RECORDING");  // the started record
        QCOMPARE(rec.at(0).at(1).value<qint64>(), qint64(0));
        QCOMPARE(rec.at(0).at(3).toBool(), false);  // over the page, which reloads when shown again

        json::Body form = json::Body::object();
        form["title"] = "New title";
        form["speaker"] = "Ann";
        form["language"] = "th";
        form["style"] = "exec";
        run(st->saveEdit(form));
        QCOMPARE(bodiesOf(*lb.srv, "PUT", "/api/sessions/s1"),
                 (std::vector<std::string>{R"({"title":"New title","speaker":"Ann","language":"th","style":"exec"})"}));
        QCOMPARE(Toast::i().text(), I18n::instance().t("saved"));
        waitFor([&] { return countOf(*lb.srv, "GET", "/api/sessions/s1") == 2; });

        QSignalSpy gone(st.get(), &SessionDetailState::deleted);
        lb.srv->on("DELETE", "/api/sessions/s1", Response::json(500, R"({"error":"boom"})"), 1);
        run(st->removeSession());
        QCOMPARE(gone.count(), 0);  // a failure keeps the page
        run(st->removeSession());
        QCOMPARE(gone.count(), 1);
        QCOMPARE(Toast::i().text(), I18n::instance().t("deleted"));
    }

    void resummariseThenReloads() {
        serve(pageJson("DONE", R"(,"summary":{})"));
        lb.srv->on("POST", "/api/sessions/s1/resummarize", Response::json(200, R"({"ok":true})"));
        auto st = state();
        run(st->reload());
        lb.srv->clear();
        run(st->resum(QStringLiteral("detailed")));
        run(st->resum(std::nullopt));
        waitFor([&] { return countOf(*lb.srv, "GET", "/api/sessions/s1") == 2; });
        QCOMPARE(bodiesOf(*lb.srv, "POST", "/api/sessions/s1/resummarize"),
                 (std::vector<std::string>{R"({"style":"detailed"})", R"({"style":null})"}));
        QCOMPARE(Toast::i().text(), I18n::instance().t("resummarize_started"));
    }
};

QTEST_MAIN(TstSessionPage)
#include "tst_sessionpage.moc"
