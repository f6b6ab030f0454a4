// The event page's session actions against the stand-in over loopback: recording files
// uploaded as new sessions (set-up bodies in order, the parts, the progress text, titles per
// file, failures and the closing notice), which files the picker keeps, draft sessions and
// live starts, presses while an action runs, and a page that goes away mid-upload.
#include <QCoroSignal>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <mutex>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/eventrecordings.h"
#include "support/testenv.h"

using devserver::Request;
using devserver::Response;
using json::Body;
using testenv::run;

namespace {
// Reads the "offset" query parameter of a recorded request, taking a missing parameter as 0;
// std::stoll throws if the value is not a number.
qint64 offsetOf(const Request &r) { return std::stoll(r.param("offset").value_or("0")); }

// Lets an awaited step wait until the test says so.
class Latch : public QObject {
    Q_OBJECT
public:
    // Emits released, which resumes a coroutine that awaits qCoro(&latch, &Latch::released) at
    // that moment; each release resumes only the wait that is pending then.
    void release() { emit released(); }
signals:
    void released();
};
}  // namespace

// Each test gets a fresh loopback server and signed-in state (init), a fresh fake file dialog, and
// a log of the notices shown; recording files are written into one temporary folder that lasts for
// the whole run.
class TstEventRecordings : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    // Files written by file() live here for the whole run; a name used again in a later test
    // overwrites the earlier file.
    QTemporaryDir dir;
    // Replaced in each init() and installed as the platform's file dialogs, so one test's chosen
    // files never leak into the next.
    std::shared_ptr<fakes::FileDialogs> dialogs;
    // Distinct consecutive notices as they appeared, error ones prefixed "error: "; a notice that
    // repeats the one before it is logged once, which is why some checks use Toast::serial()
    // instead.
    QStringList toasts;
    QMetaObject::Connection toastLog;
    // Serialises the set-up handler's increments of `sessions`.
    std::mutex mutex;
    // Counts set-up requests; reset in init(), it numbers the session ids s1, s2, ...
    int sessions = 0;

    // Writes `size` bytes of 'a' and returns the path, or an empty string when the file cannot be
    // opened.
    QString file(const QString &name, qint64 size) {
        const QString p = dir.filePath(name);
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(QByteArray(size, 'a'));
        return p;
    }
    // The set-up makes sessions s1, s2, ...; `failing` set-ups (1-based) are refused. Parts
    // are taken whole, except that the first part of s1 is answered as if only `firstHeld`
    // bytes had arrived.
    void serveUploads(QList<int> failing = {}, qint64 firstHeld = -1) {
        // n numbers set-ups from 1 in arrival order, and a refused one still uses its number: with
        // failing {2}, the third file's session is s3, not s2.
        lb.srv->on("POST", "/api/events/e1/upload/init", devserver::Handler([this, failing](const Request &) {
                       std::lock_guard lock(mutex);
                       const int n = ++sessions;
                       if (failing.contains(n)) return Response::json(422, R"({"error":"request_failed"})");
                       return Response::json(200, R"({"session":{"id":"s)" + std::to_string(n) + R"("}})");
                   }));
        // Shared so that every copy of the handler sees the same value; the atomic exchange lets
        // the short answer happen once only.
        auto held = std::make_shared<std::atomic<qint64>>(firstHeld);
        lb.srv->on("POST", "/api/sessions/*", devserver::Handler([held](const Request &r) {
                       // Completion is accepted for any session with an empty object.
                       if (r.path.ends_with("/upload/complete")) return Response::json(200, "{}");
                       // Normally the whole part counts as received: offset 0 with a 10-byte body
                       // answers offset 10.
                       qint64 next = offsetOf(r) + qint64(r.body.size());
                       // Only s1's part at offset 0, and only while `held` is still set; the
                       // exchange resets it to -1, so the resend from offset `firstHeld` gets the
                       // normal answer.
                       if (r.path == "/api/sessions/s1/upload/part" && offsetOf(r) == 0 && *held >= 0) {
                           next = held->exchange(-1);
                       }
                       return Response::json(200, R"({"offset":)" + std::to_string(next) + "}");
                   }));
    }
    // Every recorded request whose path ends with `suffix`, in the order the server received them.
    std::vector<devserver::Recorded> sent(const std::string &suffix) {
        std::vector<devserver::Recorded> out;
        for (const auto &r : lb.srv->requests())
            if (r.path.ends_with(suffix)) out.push_back(r);
        return out;
    }
    // The form's answer for an upload: fixed speaker, language and style, and each path as a
    // name/path pair with the name taken from the path.
    static Body formWith(const QString &title, const QStringList &paths) {
        Body files = Body::array();
        for (const QString &p : paths)
            files.push_back({{"name", QFileInfo(p).fileName().toStdString()}, {"path", p.toStdString()}});
        return Body{{"title", title.toStdString()}, {"speaker", "Ann"}, {"language", "en"}, {"style", "detailed"},
                    {"files", files}};
    }
    // The page's actions; the form, when asked, answers `answer` and logs what was asked.
    std::unique_ptr<EventRecordings> actions(bool meeting, std::optional<Body> answer = std::nullopt,
                                             QStringList *asked = nullptr) {
        // Built directly, so no view is involved; the lambda below replaces the form.
        auto a = std::make_unique<EventRecordings>();
        a->setProperty("eventId", "e1");
        // true makes this a single-recording event, which (as the tests show) picks a file from
        // the dialog and never asks the form.
        a->setProperty("meeting", meeting);
        // QString::arg(bool) formats as 0 or 1, hence the logged "live=0 create=1"; an empty
        // `answer` plays a form that was closed.
        a->askForm = [answer, asked](bool live, bool create) -> QCoro::Task<std::optional<Body>> {
            if (asked) *asked << QStringLiteral("live=%1 create=%2").arg(live).arg(create);
            co_return std::optional<Body>(answer);
        };
        return a;
    }

private slots:
    // file() writes into `dir`, so every test needs it.
    void initTestCase() { QVERIFY(dir.isValid()); }
    // A new server for each test, so request logs and routes never carry over.
    void init() {
        lb.start();
        lb.signIn();
        // Restarts the session ids at s1 for each test.
        sessions = 0;
        dialogs = std::make_shared<fakes::FileDialogs>();
        plat::Platform::i().install<plat::FileDialogs>(dialogs);
        // Hiding first means the first notice of the test is a change that the log below can see.
        Toast::i().hide();
        toasts.clear();
        // Only changes that show a text different from the last logged one are added.
        toastLog = connect(&Toast::i(), &Toast::changed, this, [this] {
            if (Toast::i().showing() && (toasts.isEmpty() || toasts.last() != Toast::i().text()))
                toasts << (Toast::i().error() ? "error: " : "") + Toast::i().text();
        });
    }
    // Disconnecting first keeps notices raised after the test out of the next test's log.
    void cleanup() {
        disconnect(toastLog);
        plat::Platform::i().uninstall<plat::FileDialogs>();
        lb.stop();
    }

    // Each file becomes a session: set-up with the form's fields (the title per file), then
    // "filename" and "size", in that order; then its parts and the completion.
    void uploadsEachFileAsNewSession_data() {
        // The page's meeting property: true for a single-recording event.
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("bodies");
        // Without a form, the title is the file name less its last extension ("Board Q3.final.m4a"
        // gives "Board Q3.final"), the style is exec, and there is no speaker field.
        QTest::newRow("single-recording event")
            << true << "" << QStringList{"Board Q3.final.m4a"}
            << QStringList{R"({"title":"Board Q3.final","language":"en","style":"exec","filename":"Board Q3.final.m4a","size":10})"};
        // One title over several files gets a 1-based number per file; sizes are 10 and 11 because
        // file i is 10 + i bytes.
        QTest::newRow("one title, two files")
            << false << "Weekly" << QStringList{"a.m4a", "b.mp3"}
            << QStringList{R"j({"title":"Weekly (1)","speaker":"Ann","language":"en","style":"detailed","filename":"a.m4a","size":10})j",
                           R"j({"title":"Weekly (2)","speaker":"Ann","language":"en","style":"detailed","filename":"b.mp3","size":11})j"};
        // Without a title, each file's name less its last extension is used: "talk.final.m4a"
        // gives "talk.final".
        QTest::newRow("no title: the names")
            << false << "" << QStringList{"talk.final.m4a", "notes.wav"}
            << QStringList{R"({"title":"talk.final","speaker":"Ann","language":"en","style":"detailed","filename":"talk.final.m4a","size":10})",
                           R"({"title":"notes","speaker":"Ann","language":"en","style":"detailed","filename":"notes.wav","size":11})"};
        // A single file keeps the title without a number.
        QTest::newRow("one title, one file")
            << false << "Weekly" << QStringList{"a.m4a"}
            << QStringList{R"({"title":"Weekly","speaker":"Ann","language":"en","style":"detailed","filename":"a.m4a","size":10})"};
    }
    void uploadsEachFileAsNewSession() {
        QFETCH(bool, meeting);
        QFETCH(QString, title);
        QFETCH(QStringList, names);
        QFETCH(QStringList, bodies);
        QStringList paths;
        // Sizes 10, 11, ... let each part's body size show which file it belongs to.
        for (int i = 0; i < names.size(); ++i) paths << file(names[i], 10 + i);
        serveUploads();
        QStringList asked;
        auto a = actions(meeting, formWith(title, paths), &asked);
        // The meeting path takes its file from the dialog rather than from the form.
        if (meeting) dialogs->files = {{names[0], paths[0]}};
        QSignalSpy reloads(a.get(), &EventRecordings::reloadRequested);
        run(a->uploadFiles());

        // The meeting path never asks the form; the others ask once, neither live nor create.
        QCOMPARE(asked, meeting ? QStringList{} : QStringList{"live=0 create=0"});
        const auto inits = sent("/upload/init");
        QCOMPARE(int(inits.size()), bodies.size());
        for (int i = 0; i < bodies.size(); ++i) QCOMPARE(QString::fromStdString(inits[i].body), bodies[i]);
        QStringList steps;
        // The whole exchange in order, as target plus body size: each file finishes its set-up,
        // its single part (the server accepts it whole) and its completion before the next one
        // starts.
        for (const auto &r : lb.srv->requests()) steps << QString::fromStdString(r.target) + " " + QString::number(r.bodySize);
        QStringList want;
        for (int i = 0; i < names.size(); ++i) {
            const QString s = QString::number(i + 1);
            want << "/api/events/e1/upload/init " + QString::number(inits[i].bodySize)
                 << "/api/sessions/s" + s + "/upload/part?offset=0 " + QString::number(10 + i)
                 << "/api/sessions/s" + s + "/upload/complete 2";
        }
        QCOMPARE(steps, want);
        // One closing notice for the batch, the progress text cleared afterwards, and exactly one
        // reload.
        QCOMPARE(toasts, QStringList{"Upload complete"});
        QCOMPARE(a->uploadText(), QString());
        QCOMPARE(reloads.size(), 1);
    }

    // 0.125 of the first of three files reads 13 %; each file starts at 0 %.
    void progressText() {
        // Sizes 8, 4 and 4; the first file's progress is measured against its 8 bytes.
        const QStringList paths{file("a.m4a", 8), file("b.m4a", 4), file("c.m4a", 4)};
        // The first part of s1 is answered with offset 1: 1 of 8 bytes is 0.125, shown as 13 %.
        serveUploads({}, 1);
        auto a = actions(false, formWith("W", paths));
        QStringList texts;
        QList<double> fractions;
        // Records each new text together with the fraction at that moment, so the two lists stay
        // aligned.
        connect(a.get(), &EventRecordings::changed, this, [&] {
            if (texts.isEmpty() || texts.last() != a->uploadText()) {
                texts << a->uploadText();
                fractions << a->uploadFraction();
            }
        });
        run(a->uploadFiles());
        QCOMPARE(texts, (QStringList{"", "Uploading 1/3 · 0%", "Uploading 1/3 · 13%", "Uploading 1/3 · 100%",
                                     "Uploading 2/3 · 0%", "Uploading 2/3 · 100%", "Uploading 3/3 · 0%",
                                     "Uploading 3/3 · 100%", ""}));
        // The first file's fractions: 0 at its start, 0.125 after the short answer, 1 once the
        // resend is accepted.
        QCOMPARE(fractions.mid(1, 3), (QList<double>{0, 0.125, 1}));
        // The first part was sent again from where the backend said it stood.
        QCOMPARE(sent("/api/sessions/s1/upload/part").size(), size_t(2));
        // The resend starts at the offset the server reported, carrying the remaining 7 bytes.
        QCOMPARE(sent("/api/sessions/s1/upload/part")[1].target, "/api/sessions/s1/upload/part?offset=1");
    }

    // A refused file is reported and the next one still goes; "Upload complete" only when
    // every file arrived, else the last failure is what stays on screen.
    void failedFilesAndTheClosingNotice_data() {
        // 1-based numbers of the set-ups the server refuses.
        QTest::addColumn<QList<int>>("failing");
        QTest::addColumn<int>("notices");
        QTest::addColumn<QString>("last");
        // The failure notice: a fixed prefix followed by the translated text for the server's
        // error code.
        const QString failed = "error: Upload failed · " + I18n::instance().t("err_request_failed");
        // By these rows, each refused file shows one notice, and one closing notice follows when
        // the last file arrived: all arrive gives 1, the second failing gives 2, the last failing
        // gives 1, all failing gives 3.
        QTest::newRow("all arrive") << QList<int>{} << 1 << "Upload complete";
        QTest::newRow("the second fails") << QList<int>{2} << 2 << failed;
        QTest::newRow("the last fails") << QList<int>{3} << 1 << failed;
        QTest::newRow("all fail") << QList<int>{1, 2, 3} << 3 << failed;
    }
    void failedFilesAndTheClosingNotice() {
        QFETCH(QList<int>, failing);
        QFETCH(int, notices);
        QFETCH(QString, last);
        const QStringList paths{file("a.m4a", 3), file("b.m4a", 3), file("c.m4a", 3)};
        serveUploads(failing);
        auto a = actions(false, formWith("W", paths));
        // serial() counts each notice shown, including repeats that the `toasts` log folds
        // together.
        const int before = Toast::i().serial();
        run(a->uploadFiles());
        QCOMPARE(sent("/upload/init").size(), size_t(3));
        // A refused set-up sends no part and no completion for that file.
        QCOMPARE(int(sent("/upload/complete").size()), 3 - int(failing.size()));
        // Every notice counts, also one that repeats the one before it.
        QCOMPARE(Toast::i().serial() - before, notices);
        QCOMPARE((Toast::i().error() ? "error: " : "") + Toast::i().text(), last);
        if (!failing.isEmpty()) QVERIFY(!toasts.contains("Upload complete"));
        QCOMPARE(a->uploadText(), QString());
    }

    // Which of the chosen files a single-recording event uploads.
    void pickedFilesForASingleRecording_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("dialogFails");
        QTest::addColumn<QString>("uploaded");
        QTest::addColumn<QStringList>("shown");
        // Only audio or video files are kept; a text file beside an audio file is dropped without
        // a word.
        QTest::newRow("audio beside text") << QStringList{"notes.TXT", "talk.MP3"} << false << "talk.MP3"
                                           << QStringList{"Upload complete"};
        // Nothing left after filtering gives the unsupported-type error and no set-up.
        QTest::newRow("text alone") << QStringList{"notes.TXT"} << false << ""
                                    << QStringList{"error: This file type is not supported. Choose an audio or video file."};
        // A cancelled dialog returns no files: no request and no notice.
        QTest::newRow("cancelled") << QStringList{} << false << "" << QStringList{};
        // Of several recordings, only the first one chosen is uploaded.
        QTest::newRow("three files: the first") << QStringList{"one.m4a", "two.m4a", "three.wav"} << false << "one.m4a"
                                                << QStringList{"Upload complete"};
        // A dialog that fails gives the generic error.
        QTest::newRow("no dialog") << QStringList{} << true << ""
                                   << QStringList{"error: Something went wrong. Please try again."};
    }
    void pickedFilesForASingleRecording() {
        QFETCH(QStringList, chosen);
        QFETCH(bool, dialogFails);
        QFETCH(QString, uploaded);
        QFETCH(QStringList, shown);
        // Every chosen name gets a 5-byte file that the fake dialog returns.
        for (const QString &n : chosen) dialogs->files.append({n, file(n, 5)});
        dialogs->fail = dialogFails;
        serveUploads();
        auto a = actions(true);
        run(a->uploadFiles());
        // The dialog is opened exactly once, whatever it returns.
        QCOMPARE(dialogs->calls, QStringList{"openFiles 1"});
        // The dialog is told what it picks: the recordings' folder, their types first.
        QCOMPARE(dialogs->choices.value(0).purpose, "recording");
        const QString filter = dialogs->choices.value(0).filters.value(0);
        // The leading and trailing spaces and the parentheses make each pattern match whole, in
        // the filter's first, middle and last places, and in both letter cases.
        for (const char *pattern : {"(*.mp3 ", " *.m4a ", " *.MOV ", " *.caf ", " *.CAF)"})
            QVERIFY2(filter.contains(pattern), qPrintable(filter));
        const auto inits = sent("/upload/init");
        // At most one set-up, and none when nothing suitable was chosen.
        QCOMPARE(int(inits.size()), uploaded.isEmpty() ? 0 : 1);
        if (!uploaded.isEmpty())
            QVERIFY(inits[0].body.find("\"filename\":\"" + uploaded.toStdString() + "\"") != std::string::npos);
        QCOMPARE(toasts, shown);
    }

    // A draft session: the form's fields in order with draft last; the page reloads and opens
    // the new session's page.
    void draftSession() {
        // The reply's id and title are what sessionCreated is expected to carry.
        lb.srv->on("POST", "/api/events/e1/sessions",
                   Response::json(200, R"({"session":{"id":"s7","title":"Board","status":"NEW"}})"));
        QStringList asked;
        // A create answer has no "files" field; the language and style differ from the defaults,
        // so the body shows the form's values.
        auto a = actions(false, Body{{"title", "Board"}, {"speaker", ""}, {"language", "ja"}, {"style", "article"}}, &asked);
        QStringList order;
        connect(a.get(), &EventRecordings::reloadRequested, this, [&] { order << "reload"; });
        connect(a.get(), &EventRecordings::sessionCreated, this,
                [&](const QString &id, const QString &title) { order << "open " + id + " " + title; });
        run(a->createDraft());
        QCOMPARE(asked, QStringList{"live=0 create=1"});
        QCOMPARE(lb.srv->last().path, "/api/events/e1/sessions");
        // The form's fields in their order, with "draft":true appended last.
        QCOMPARE(lb.srv->last().body, R"({"title":"Board","speaker":"","language":"ja","style":"article","draft":true})");
        // The reload comes before the new session's page is opened.
        QCOMPARE(order, (QStringList{"reload", "open s7 Board"}));
        QVERIFY(!a->busy());
    }

    // A refused draft shows one error notice and opens no session page.
    void draftSessionRefused() {
        // A 500 answer with an error code in its body.
        lb.srv->on("POST", "/api/events/e1/sessions", Response::json(500, R"({"error":"request_failed"})"));
        auto a = actions(false, Body{{"title", "Board"}, {"speaker", ""}, {"language", "th"}, {"style", "exec"}});
        QSignalSpy opened(a.get(), &EventRecordings::sessionCreated);
        run(a->createDraft());
        QCOMPARE(opened.size(), 0);
        QCOMPARE(toasts.size(), 1);
        QVERIFY(toasts[0].startsWith("error: "));
    }

    // Closing the form sends nothing, in each action that asks it.
    void closedFormSendsNothing() {
        // An empty answer means the form was closed; with meeting false, all three actions ask it.
        auto a = actions(false, std::nullopt);
        QSignalSpy reloads(a.get(), &EventRecordings::reloadRequested);
        run(a->createDraft());
        run(a->uploadFiles());
        run(a->startLive());
        // No request of any kind reached the server.
        QCOMPARE(lb.srv->count(), size_t(0));
        QCOMPARE(reloads.size(), 0);
        QVERIFY(toasts.isEmpty());
        QVERIFY(!a->busy());
    }

    // A single-recording event records in the interface's language with the executive summary,
    // without a form; other events send the live form's fields, whatever the interface speaks.
    void liveStart_data() {
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("body");
        // Single-recording rows send only the interface language and the exec style, with no title
        // or speaker.
        QTest::newRow("single-recording, English") << true << "en" << R"({"language":"en","style":"exec"})";
        QTest::newRow("single-recording, Thai") << true << "th" << R"({"language":"th","style":"exec"})";
        QTest::newRow("single-recording, German") << true << "de" << R"({"language":"de","style":"exec"})";
        // The form's "auto" language is sent even though the interface speaks Thai.
        QTest::newRow("other, Thai") << false << "th"
                                     << R"({"title":"Live recording","speaker":"Bo","language":"auto","style":"exec"})";
    }
    void liveStart() {
        QFETCH(bool, meeting);
        QFETCH(QString, lang);
        QFETCH(QString, body);
        // The language is global; the guard sets English again even when a check below fails and
        // returns early.
        run(I18n::instance().setLang(lang));
        const auto english = qScopeGuard([] { run(I18n::instance().setLang("en")); });
        // The reply's id is checked in the recordingReady payload.
        lb.srv->on("POST", "/api/events/e1/sessions", Response::json(200, R"({"session":{"id":"s3","status":"RECORDING"}})"));
        QStringList asked;
        auto a = actions(meeting, Body{{"title", "Live recording"}, {"speaker", "Bo"}, {"language", "auto"}, {"style", "exec"}},
                         &asked);
        QSignalSpy ready(a.get(), &EventRecordings::recordingReady);
        run(a->startLive());
        // The single-recording path never asks the form; the other asks once with live set.
        QCOMPARE(asked, meeting ? QStringList{} : QStringList{"live=1 create=0"});
        QCOMPARE(QString::fromStdString(lb.srv->last().body), body);
        QCOMPARE(ready.size(), 1);
        // The first argument of recordingReady is the created session as a map.
        QCOMPARE(ready[0][0].toMap().value("id").toString(), "s3");
    }

    // Without the system's media framework the press says so, before the form and before any
    // session exists that would wait for audio in vain.
    void liveStartWithoutTheMediaFramework_data() {
        QTest::addColumn<bool>("meeting");
        QTest::newRow("single-recording") << true;
        QTest::newRow("other") << false;
    }
    void liveStartWithoutTheMediaFramework() {
        QFETCH(bool, meeting);
        // Installed in place of the real framework; the guard below removes it when the test ends,
        // however it ends.
        auto media = std::make_shared<fakes::MediaFramework>(false);
        plat::Platform::i().install<plat::MediaFramework>(media);
        const auto present = qScopeGuard([] { plat::Platform::i().uninstall<plat::MediaFramework>(); });
        lb.srv->on("POST", "/api/events/e1/sessions", Response::json(200, R"({"session":{"id":"s3","status":"RECORDING"}})"));
        QStringList asked;
        auto a = actions(meeting, Body{{"title", "Live recording"}, {"language", "auto"}, {"style", "exec"}}, &asked);
        QSignalSpy ready(a.get(), &EventRecordings::recordingReady);
        run(a->startLive());
        // No session was created, so nothing waits for audio.
        QCOMPARE(lb.srv->count("POST", "/api/events/e1/sessions"), size_t(0));
        QVERIFY(asked.isEmpty());
        QCOMPARE(ready.size(), 0);
        // Exactly one error notice, with the translated text for the missing framework.
        QCOMPARE(toasts, QStringList{"error: " + I18n::instance().t("err_media_missing")});
        QVERIFY(!a->busy());
    }

    // While one action runs (here: its form is open), every other press is ignored.
    void pressesWhileAnActionRuns() {
        // Built by hand, because the form here must hang until the test releases it.
        auto a = std::make_unique<EventRecordings>();
        a->setProperty("eventId", "e1");
        Latch latch;
        int asked = 0;
        // Waits on the latch, then answers as a closed form, so no request follows.
        a->askForm = [&](bool, bool) -> QCoro::Task<std::optional<Body>> {
            ++asked;
            co_await qCoro(&latch, &Latch::released);
            co_return std::optional<Body>();
        };
        // The coroutine stops inside the form at the latch, so the action stays running.
        a->newSession();
        QVERIFY(a->busy());
        // The action that runs is reported as "new".
        QCOMPARE(a->running(), "new");
        // All three presses arrive while "new" is still running; none of them asks the form.
        a->newSession();
        a->upload();
        a->record();
        QCOMPARE(asked, 1);
        // Resumes the waiting form; the action then finishes through the event loop, hence
        // QTRY_VERIFY.
        latch.release();
        QTRY_VERIFY(!a->busy());
        // Once the first action has ended, a press starts a new one.
        a->newSession();
        QCOMPARE(asked, 2);
        // Lets the second wait end before the page is destroyed.
        latch.release();
        QTRY_VERIFY(!a->busy());
    }

    // The page goes away during the first upload: the other files still go, and nothing is
    // shown or touched afterwards.
    void pageGoneMidUpload() {
        // Two 3-byte files, so an answer of offset 3 completes a file.
        const QStringList paths{file("a.m4a", 3), file("b.m4a", 3)};
        testenv::Gate gate;
        serveUploads();
        // The gate holds s1's part answer (offset 3, the whole file) until it opens; s2 keeps the
        // normal route.
        lb.srv->on("POST", "/api/sessions/s1/upload/part", gate.hold(Response::json(200, R"({"offset":3})")));
        auto a = actions(false, formWith("W", paths));
        bool done = false;
        // Awaiting from a wrapper coroutine lets the test destroy the page while the upload is
        // suspended; `done` records that the coroutine ran to its end.
        auto task = [&]() -> QCoro::Task<> {
            co_await a->uploadFiles();
            done = true;
        };
        auto t = task();
        // The first file's part has been sent and its answer is being held.
        QTRY_COMPARE(a->uploadText(), "Uploading 1/2 · 0%");
        const int before = Toast::i().serial();
        // The page goes away while that answer is pending.
        a.reset();
        gate.open();
        // The upload coroutine still runs to its end after the page is destroyed.
        QTRY_VERIFY(done);
        QCOMPARE(sent("/upload/complete").size(), size_t(2));
        // No notice was shown after the page went away.
        QCOMPARE(Toast::i().serial(), before);
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TstEventRecordings)
#include "tst_eventrecordings.moc"
