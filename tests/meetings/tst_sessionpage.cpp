// The session page's state against the stand-in over loopback: reloads by status, stale
// loads, leaving the page while any of its requests is on the way, continue and finish, tasks
// from a session, the text form and sharing, the PDF export, uploads, record, edit, delete and
// re-summarising. Its parts have tests of their own (playback, read-aloud, questions, action
// items, export).
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/sessiondetailstate.h"
#include "meetings/sessionfixture.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;
using namespace sessiontest;

class TstSessionPage : public QObject, public Fixture {
    Q_OBJECT

private slots:
    void initTestCase() { Fixture::initTestCase(); }
    void init() { Fixture::init(); }
    void cleanup() { Fixture::cleanup(); }

    // The page is left while one of its requests is on the way: when the reply comes, nothing
    // runs on the gone page: no player, no notice, no signal, no further request.
    void leftWhileARequestIsOnTheWay_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        // Every action is covered by a success row and a failure row where the reply matters; each
        // row names the single request that will be held open.
        const QString fail = R"({"error":"boom"})";
        const QString ok = R"({"ok":true})";
        QTest::newRow("reload") << "reload" << "GET" << "/api/sessions/s1" << 200
                                << QString::fromStdString(pageJson("RECORDING", R"(,"audioUrl":"/files/session-audio/s1")"));
        QTest::newRow("reload fails") << "reload" << "GET" << "/api/sessions/s1" << 500 << fail;
        QTest::newRow("record") << "record" << "POST" << "/api/sessions/s1/start" << 200
                                << R"({"session":{"id":"s1","status":"RECORDING"}})";
        QTest::newRow("record fails") << "record" << "POST" << "/api/sessions/s1/start" << 500 << fail;
        QTest::newRow("finish") << "finish" << "POST" << "/api/sessions/s1/finish" << 200 << ok;
        QTest::newRow("finish fails") << "finish" << "POST" << "/api/sessions/s1/finish" << 500 << fail;
        QTest::newRow("upload fails") << "upload" << "POST" << "/api/sessions/s1/upload/init" << 500 << fail;
        QTest::newRow("edit") << "edit" << "PUT" << "/api/sessions/s1" << 200 << R"({"session":{"id":"s1"}})";
        QTest::newRow("edit fails") << "edit" << "PUT" << "/api/sessions/s1" << 500 << fail;
        QTest::newRow("remove") << "remove" << "DELETE" << "/api/sessions/s1" << 200 << ok;
        QTest::newRow("resummarise") << "resum" << "POST" << "/api/sessions/s1/resummarize" << 200 << ok;
        QTest::newRow("resummarise fails") << "resum" << "POST" << "/api/sessions/s1/resummarize" << 500 << fail;
        QTest::newRow("tick fails") << "tick" << "PATCH" << "/api/sessions/s1/todos/0" << 500 << fail;
        QTest::newRow("create tasks") << "tasks" << "GET" << "/api/m/tasks" << 200 << R"({"items":[]})";
        QTest::newRow("ask") << "ask" << "POST" << "/api/sessions/s1/ask" << 200 << R"({"answer":"a","t":"00:01"})";
        QTest::newRow("ask fails") << "ask" << "POST" << "/api/sessions/s1/ask" << 500 << fail;
        // Read-aloud cases: the start answers ready or failed at once, or fails; in the "checked"
        // rows the start answers "making" (set below) and the held request is the later status
        // check.
        QTest::newRow("read-aloud ready at once") << "listen" << "POST" << "/api/sessions/s1/tts" << 200
                                                  << R"({"status":"ready","url":"/files/session-tts/s1"})";
        QTest::newRow("read-aloud fails at once") << "listen" << "POST" << "/api/sessions/s1/tts" << 200
                                                  << R"({"status":"failed"})";
        QTest::newRow("read-aloud start fails") << "listen" << "POST" << "/api/sessions/s1/tts" << 500 << fail;
        QTest::newRow("read-aloud checked") << "listen" << "GET" << "/api/sessions/s1/tts" << 200
                                            << R"({"status":"ready","url":"/files/session-tts/s1"})";
        QTest::newRow("read-aloud check fails") << "listen" << "GET" << "/api/sessions/s1/tts" << 500 << fail;
        QTest::newRow("pdf") << "pdf" << "GET" << "/api/sessions/s1/pdf" << 200 << "%PDF-1.4 x";
        QTest::newRow("pdf fails") << "pdf" << "GET" << "/api/sessions/s1/pdf" << 500 << fail;
    }
    void leftWhileARequestIsOnTheWay() {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, reply);
        serve(pageJson("DONE", R"(,"summary":{"tldr":"x","todos":[{"text":"Share the notes"}]})"), 1);
        lb.srv->on("POST", "/api/sessions/s1/tts", Response::json(200, R"({"status":"making"})"));
        QTemporaryDir dir;
        QFile audio(dir.filePath("talk.mp3"));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        audio.write("ID3 fake audio");
        audio.close();
        // The file dialog returns a real audio file, so the upload gets as far as its init
        // request.
        dialogs->files = {{"talk.mp3", audio.fileName()}};
        auto st = state();
        run(st->reload());
        // Starts the request count afresh, so only requests made after the page loaded are
        // compared below.
        lb.srv->clear();

        Gate gate;
        auto opened = gate.opened;
        Response answer = Response::json(status, reply.toStdString());
        // The handler blocks until the gate opens, which keeps this one request in flight while
        // the page is destroyed.
        lb.srv->on(method.toStdString(), path.toStdString(), [opened, answer](const devserver::Request &) {
            opened.wait();
            return answer;
        }, 1);
        json::Body form = json::Body::object();
        form["title"] = "New";
        // Each row's action name maps to the coroutine that sends its request; the lambdas borrow
        // st and form by reference.
        const std::map<QString, std::function<QCoro::Task<>()>> actions{
            {"reload", [&] { return st->reload(); }},
            {"record", [&] { return st->recordHere(); }},
            {"finish", [&] { return st->finishNow(); }},
            {"upload", [&] { return st->uploadHere(); }},
            {"edit", [&] { return st->saveEdit(form); }},
            {"remove", [&] { return st->removeSession(); }},
            {"resum", [&] { return st->resum(std::nullopt); }},
            {"tick", [&] { return st->actionItems()->setDone(0, true); }},
            {"tasks", [&] { return st->makeTasks(); }},
            {"ask", [&] { return st->questions()->askQuestion("why?"); }},
            {"listen", [&] { return st->readAloud()->listen(); }},
            {"pdf", [&] { return st->sharePdf(QRect()); }},
        };
        QCoro::Task<> task = actions.at(action)();
        // Wait until the server has the held request, so the page really is in the middle of it
        // when it is destroyed.
        waitFor([&] { return lb.srv->count(method.toStdString(), path.toStdString()) == 1; });
        const size_t asked = lb.srv->count();
        const int players = int(playerLog.size());
        // Hide any earlier notice, so a notice showing at the end can only have come from the gone
        // page.
        Toast::i().hide();
        // Gives the PDF path a saved location to report, so a missing notice is not just for lack
        // of a path.
        share->savedTo = {"/home/u/Weekly sync.pdf"};
        st.reset();
        // Runs deferred deletions, so the page object is really gone before its reply arrives.
        flushDeletes();
        gate.release();
        // Runs the started task to its end against the destroyed page; none of the checks below
        // should see any effect from it.
        run(std::move(task));
        // A request started after the reply would reach the server before this one is answered.
        try {
            run(Api::i().session(QStringLiteral("probe")));
        } catch (...) {
        }
        // Exactly one new request, the probe: the gone page sent no reload, status check or other
        // follow-up request.
        QCOMPARE(lb.srv->count(), asked + 1);
        QCOMPARE(lb.srv->last().path, "/api/sessions/probe");
        QCOMPARE(int(playerLog.size()), players);
        QVERIFY2(!Toast::i().showing(), qPrintable(Toast::i().text()));
        // The share sheet was never called, even for the PDF row whose bytes did arrive.
        QVERIFY(share->calls.isEmpty());
    }

    void reloadCadenceByStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("interval");  // 0: not reloaded
        QTest::addColumn<QString>("view");
        QTest::newRow("new") << "NEW" << 0 << "new";
        // A recording session reloads every 4 s, while queued, transcribing and summarising
        // sessions reload every 5 s in the "waiting" view.
        QTest::newRow("recording") << "RECORDING" << 4000 << "recording";
        QTest::newRow("queued") << "QUEUED" << 5000 << "waiting";
        QTest::newRow("transcribing") << "TRANSCRIBING" << 5000 << "waiting";
        QTest::newRow("summarizing") << "SUMMARIZING" << 5000 << "waiting";
        QTest::newRow("done") << "DONE" << 0 << "done";
        // FAILED and unknown statuses show the waiting view but do not poll.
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
        // One segment is loaded, so the test can show that the transcript survives the failed
        // reload.
        serve(pageJson("RECORDING", R"(,"segments":[{"idx":0,"startSec":0,"endSec":9,"text":"hello"}])"), 1);
        auto st = state();
        run(st->reload());
        QVERIFY(st->pollTimer().isActive());
        // Every later load of the page now fails with 500.
        lb.srv->on("GET", "/api/sessions/s1", Response::json(500, R"({"error":"boom"})"));
        run(st->reload());
        QCOMPARE(st->header()->status(), "RECORDING");
        QCOMPARE(st->transcript()->rowCount(), 1);
        QVERIFY(!st->failure().isEmpty());
        // A failed load leaves the last good status and transcript in place, sets failure() and
        // stops the timer, so a failing server is not polled over and over.
        QVERIFY(!st->pollTimer().isActive());
        // The next load that succeeds resumes polling and clears the failure.
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, pageJson("QUEUED")));
        run(st->reload());
        QVERIFY(st->failure().isEmpty());
        // A QUEUED reply starts polling again at the 5 s cadence.
        QCOMPARE(st->pollTimer().interval(), 5000);
    }

    void staleLoadAppliesNothing() {
        // The older load answers last, with a recording status and an audio address.
        Gate gate;
        auto opened = gate.opened;
        const std::string stale = pageJson("RECORDING", R"(,"audioUrl":"/files/a.m4a")");
        // Answers the first load only, and only after the gate opens; the newer load below gets
        // the DONE handler.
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
        // The older load's request has reached the server and is now held open.
        waitFor([&] { return lb.srv->count() == 1; });
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, pageJson("DONE")));
        // The newer load finishes first and applies DONE.
        run(st->reload());
        gate.release();
        waitFor([&] { return olderDone; });
        // The older reply is still RECORDING with an audio address, yet nothing from it is
        // applied.
        QCOMPARE(st->header()->status(), "DONE");
        QVERIFY(!st->pollTimer().isActive());
        QVERIFY(!st->playback()->hasPlayer());
        // No player was created for the stale audio address.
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
        // Builds RECORDING pages whose segment i runs from i*30 to i*30+30 s with the text "line
        // i"; for example idx 3 runs from 90 to 120 s.
        auto withSegments = [](const QList<int> &idx) {
            std::string segs = "[";
            for (int i : idx) {
                // A comma goes before each segment except the first, which directly follows "[".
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
        // Connected only after the first load, so only the second reload's signals are recorded.
        connect(m, &QAbstractItemModel::modelReset, this, [&] { events << "reset"; });
        connect(m, &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int a, int b) { events << QString("inserted %1-%2").arg(a).arg(b); });
        serve(withSegments(next));
        // Same rows emit nothing, rows appended at the end emit one insert (rows 3 to 4 in
        // "grown"), and a dropped or changed idx resets the list.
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
        // With no segments, the next index and the elapsed time are both 0.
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
        // The arguments are the session record, the next segment index, the elapsed seconds and
        // whether the page is replaced.
        QCOMPARE(spy.at(0).at(1).value<qint64>(), idx);
        QCOMPARE(spy.at(0).at(2).value<qint64>(), elapsed);
        QCOMPARE(spy.at(0).at(3).toBool(), true);  // in place of the page

        lb.srv->on("POST", "/api/sessions/s1/finish", Response::json(200, R"({"ok":true})"));
        // Clears the request log after the load, so the finish request comes first in reqs.
        lb.srv->clear();
        run(st->finishNow());
        const auto reqs = lb.srv->requests();
        QCOMPARE(reqs.size(), size_t(2));
        QCOMPARE(reqs[0].path, "/api/sessions/s1/finish");
        // finish sends the elapsed time from the segments, for example {"durationSec":212} in the
        // "seven" row.
        QCOMPARE(reqs[0].body, "{\"durationSec\":" + std::to_string(elapsed) + "}");
        QCOMPARE(reqs[1].path, "/api/sessions/s1");  // and the page loads again
    }

    void tasksFromSession_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("existing");
        // Existing task texts reach the dialog trimmed, with runs of whitespace collapsed and in
        // lower case; a 500 still opens it, with no known texts.
        QTest::newRow("known texts") << 200 << QStringList{"share   the notes", "book a room"};
        QTest::newRow("tasks unavailable") << 500 << QStringList{};
    }
    void tasksFromSession() {
        QFETCH(int, status);
        QFETCH(QStringList, existing);
        serve(pageJson("DONE", R"(,"summary":{"todos":[{"text":"Share the notes","note":"all"},{"text":"Call"}]})"));
        // Raw task texts with mixed case, tabs and extra spaces, to exercise the normalising.
        lb.srv->on("GET", "/api/m/tasks", Response::json(status, R"({"items":[{"text":"  Share \t  THE   notes "},{"text":"Book a ROOM"}]})"));
        auto st = state();
        run(st->reload());
        QSignalSpy spy(st.get(), &SessionDetailState::openCreateTasks);
        run(st->makeTasks());
        QCOMPARE(spy.count(), 1);
        // Existing tasks are fetched for the session's event only.
        QCOMPARE(lb.srv->last().query, "eventId=e1");
        QCOMPARE(spy.at(0).at(0).toString(), "e1");
        const QVariantList items = spy.at(0).at(1).toList();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(0).toMap(), (QVariantMap{{"text", "Share the notes"}, {"note", "all"}}));
        QCOMPARE(items.at(1).toMap().value("note").toString(), "");
        QCOMPARE(spy.at(0).at(2).toString(), "s1");
        QStringList want = existing;
        // The expected first entry is the collapsed form of "  Share \t  THE   notes ".
        if (!want.isEmpty()) want[0] = "share the notes";
        QCOMPARE(spy.at(0).at(3).toStringList(), want);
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
        // The share call carries the title as its subject.
        QCOMPARE(share->calls, QStringList{"text Weekly sync"});
        QVERIFY(!share->texts.first().contains(I18n::instance().t("tab_transcript")));
        // The shared text is the full text cut just before the transcript part.
        QVERIFY(full.startsWith(share->texts.first()));
        // The share sheet is anchored at the rectangle the caller passed.
        QCOMPARE(share->origins.first(), QRect(1, 2, 3, 4));
        // Without a summary: title, speaker and length, empty line, the transcript part.
        serve(pageJson("DONE", R"(,"segments":[])", R"(,"speaker":"Ann")"));
        run(st->reload());
        // With no summary and no segments, the transcript heading still ends the text.
        QCOMPARE(st->markdown(true), "# Weekly sync\n*Ann* · 12:05\n\n## " + I18n::instance().t("tab_transcript"));
    }

    // The status line under the title: a new session has no audio yet, so no source is named.
    void headLine_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("head");
        QTest::newRow("new, nothing else") << R"("source":"UPLOAD","status":"NEW")" << "";
        QTest::newRow("new, with a speaker") << R"("source":"UPLOAD","status":"NEW","speaker":"Ann")" << "Ann";
        // Once audio exists the source is named: UPLOAD reads "Uploaded file", and LIVE reads
        // "Live recording", joined to the speaker by " · ".
        QTest::newRow("queued upload") << R"("source":"UPLOAD","status":"QUEUED")" << "Uploaded file";
        QTest::newRow("done recording") << R"("source":"LIVE","status":"DONE","speaker":"Ann")" << "Live recording · Ann";
    }
    void headLine() {
        QFETCH(QString, session);
        QFETCH(QString, head);
        // The session record is built by hand here, so it holds only the fields listed in each
        // row.
        serve(R"({"session":{"id":"s1","title":"Weekly sync","eventId":"e1",)" + session.toStdString() + "}}");
        auto st = state();
        run(st->reload());
        QCOMPARE(st->header()->head(), head);
    }

    void menuByStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("new") << "NEW" << "" << QStringList{"edit", "delete"};
        QTest::newRow("recording") << "RECORDING" << "" << QStringList{};
        QTest::newRow("failed") << "FAILED" << "" << QStringList{"edit", "delete"};
        // With no summary, share and pdf are left out, while copy and resummarise stay available.
        QTest::newRow("done, no summary") << "DONE" << "" << QStringList{"edit", "copy", "resum", "delete"};
        QTest::newRow("done") << "DONE" << R"(,"summary":{})" << QStringList{"edit", "copy", "share", "pdf", "resum", "delete"};
        // A viewer gets no menu at all, whatever the status.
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

    void pdfExportSavesServedBytesPrivately() {
        QTemporaryDir cache;
        // Keeps the exported PDF out of the real cache folder.
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        // A title with path characters, to check the file name separately from the share subject.
        serve(pageJson("DONE", R"(,"summary":{})", R"(,"title":"a/b:c")"));
        std::string pdf = "%PDF-1.4\n";
        // Every byte value is included, so any text decoding or line-ending change on the way to
        // disk would show up in the comparison.
        for (int i = 0; i < 256; ++i) pdf += char(i);  // every byte value, NUL included
        Response r;
        r.headers.emplace_back("Content-Type", "application/pdf");
        r.body = pdf;
        lb.srv->on("GET", "/api/sessions/s1/pdf", r);
        auto st = state();
        run(st->reload());
        run(st->sharePdf(QRect()));
        // The PDF is asked for in the interface language.
        QCOMPARE(lb.srv->last().query, "lang=" + I18n::instance().lang().toStdString());
        // The share call keeps the raw title, while the file on disk uses the sanitised "a b
        // c.pdf".
        QCOMPARE(share->calls, QStringList{"files application/pdf a/b:c"});
        const QString path = share->paths.first();
        QCOMPARE(QFileInfo(path).fileName(), "a b c.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray::fromStdString(pdf));
        // Of the owner, user, group and other bits, only the owner's read, write and execute
        // remain: the folder is closed to everyone else.
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser | QFileDevice::ExeUser);
        // Again: the same file, overwritten.
        r.body = "%PDF-1.4 second";
        lb.srv->on("GET", "/api/sessions/s1/pdf", r);
        run(st->sharePdf(QRect()));
        // A second export of the same session reuses the path and overwrites the file.
        QCOMPARE(share->paths.last(), path);
        QVERIFY(f.seek(0));
        f.close();
        // Reopens the file to read the new contents from disk.
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("%PDF-1.4 second"));
        // A 401 signs out, shares nothing and says so.
        lb.srv->on("GET", "/api/sessions/s1/pdf", Response::json(401, R"({"error":"unauthorized"})"));
        run(st->sharePdf(QRect()));
        // Still two calls: the 401 shared nothing.
        QCOMPARE(share->calls.size(), 2);
        QVERIFY(!Api::i().signedIn());
        QVERIFY(Toast::i().showing());
        qunsetenv("XDG_CACHE_HOME");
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
        // The notice fills {path} with the location the sheet reports, which may differ from the
        // exported file's name.
        QCOMPARE(Toast::i().text(), I18n::instance().t("pdf_saved").replace("{path}", "/home/u/Documents/Weekly sync (2).pdf"));
        QVERIFY(!Toast::i().error());
    }

    void uploadTakesTheFirstAudioFile() {
        serve(pageJson("NEW"));
        auto st = state();
        run(st->reload());
        // A pick with no audio file gives the file-type error and sends no request.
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
        // The first audio file in the pick is used; the extension is matched whatever its case,
        // and the later .m4a is ignored.
        dialogs->files = {{"notes.txt", "/tmp/notes.txt"}, {"talk.MP3", audio.fileName()}, {"b.m4a", "/tmp/b.m4a"}};
        lb.srv->on("POST", "/api/sessions/s1/upload/init", Response::json(500, R"({"error":"boom"})"));
        run(st->uploadHere());
        const auto reqs = lb.srv->requests();
        QCOMPARE(reqs.front().path, "/api/sessions/s1/upload/init");
        // The size is the byte length of "ID3 fake audio", which is 14.
        QCOMPARE(reqs.front().body, R"({"filename":"talk.MP3","size":14})");
        // The failure notice is the translated message followed by " · " and the error's details.
        QVERIFY(Toast::i().text().startsWith(I18n::instance().t("err_upload_failed") + " · "));
        QCOMPARE(st->uploading()->label(), "");  // the actions come back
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
        // Installs a fake media framework built with false, which this test treats as missing; the
        // page has already loaded by this point.
        plat::Platform::i().install<plat::MediaFramework>(std::make_shared<fakes::MediaFramework>(false));
        // Uninstalls the fake when the test leaves, even when a check fails.
        const auto present = qScopeGuard([] { plat::Platform::i().uninstall<plat::MediaFramework>(); });
        QSignalSpy rec(st.get(), &SessionDetailState::openRecording);
        if (action == "record") run(st->recordHere());
        if (action == "continue") st->continueHere();
        if (action == "listen") run(st->readAloud()->listen());
        QCOMPARE(rec.count(), 0);
        QCOMPARE(countOf(*lb.srv, "POST", "/api/sessions/s1/start"), 0);
        QCOMPARE(countOf(*lb.srv, "POST", "/api/sessions/s1/tts"), 0);
        QVERIFY(playerLog.isEmpty());
        // The read-aloud never left its empty state.
        QCOMPARE(st->readAloud()->state(), "");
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
        // The opened recording is the record returned by start, not the page's earlier NEW record.
        QCOMPARE(rec.at(0).at(0).toMap().value("status").toString(), "RECORDING");  // the started record
        QCOMPARE(rec.at(0).at(1).value<qint64>(), qint64(0));
        QCOMPARE(rec.at(0).at(3).toBool(), false);  // over the page, which reloads when shown again

        json::Body form = json::Body::object();
        form["title"] = "New title";
        form["speaker"] = "Ann";
        form["language"] = "th";
        form["style"] = "exec";
        run(st->saveEdit(form));
        // The form's fields are sent in the order they were set.
        QCOMPARE(bodiesOf(*lb.srv, "PUT", "/api/sessions/s1"),
                 (std::vector<std::string>{R"({"title":"New title","speaker":"Ann","language":"th","style":"exec"})"}));
        QCOMPARE(Toast::i().text(), I18n::instance().t("saved"));
        // A successful save reloads the page, which makes the second GET.
        waitFor([&] { return countOf(*lb.srv, "GET", "/api/sessions/s1") == 2; });

        QSignalSpy gone(st.get(), &SessionDetailState::deleted);
        // Only the first delete fails; the next one falls through to the 200 handler registered
        // above.
        lb.srv->on("DELETE", "/api/sessions/s1", Response::json(500, R"({"error":"boom"})"), 1);
        run(st->removeSession());
        QCOMPARE(gone.count(), 0);  // a failure keeps the page
        run(st->removeSession());
        QCOMPARE(gone.count(), 1);
        // The deleted signal comes with a notice.
        QCOMPARE(Toast::i().text(), I18n::instance().t("deleted"));
    }

    void resummariseThenReloads() {
        serve(pageJson("DONE", R"(,"summary":{})"));
        lb.srv->on("POST", "/api/sessions/s1/resummarize", Response::json(200, R"({"ok":true})"));
        auto st = state();
        run(st->reload());
        lb.srv->clear();
        run(st->resum(QStringLiteral("detailed")));
        // Without a style the body sends an explicit null rather than leaving the field out.
        run(st->resum(std::nullopt));
        // Each resummarise reloads the page once.
        waitFor([&] { return countOf(*lb.srv, "GET", "/api/sessions/s1") == 2; });
        QCOMPARE(bodiesOf(*lb.srv, "POST", "/api/sessions/s1/resummarize"),
                 (std::vector<std::string>{R"({"style":"detailed"})", R"({"style":null})"}));
        QCOMPARE(Toast::i().text(), I18n::instance().t("resummarize_started"));
    }

};

QTEST_MAIN(TstSessionPage)
#include "tst_sessionpage.moc"
