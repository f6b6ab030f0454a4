// Every state object of the screens, destroyed while one of its requests is held by the
// stand-in: once the reply comes, nothing may run on the object. The object lives in memory
// of the test's own that is filled with a pattern once it is destroyed and stays allocated, so
// a write to any of its members after the await shows as a changed byte (and a read of one of
// its pointers ends in a crash) instead of passing unseen. Beside that: no notice, no
// navigation and no further request.
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <functional>
#include <new>

#include "app/account/loginstate.h"
#include "app/account/registration.h"
#include "app/account/settings.h"
#include "app/account/team.h"
#include "app/core/api.h"
#include "app/core/navigator.h"
#include "app/core/toast.h"
#include "app/documents/docpreview.h"
#include "app/documents/emailsuggest.h"
#include "app/documents/eventdocs.h"
#include "app/documents/filestab.h"
#include "app/documents/securedoc.h"
#include "app/documents/share.h"
#include "app/home/homestate.h"
#include "app/meetings/eventdetailstate.h"
#include "app/meetings/eventformstate.h"
#include "app/meetings/eventrecordings.h"
#include "app/meetings/eventsstate.h"
#include "app/meetings/searchstate.h"
#include "app/meetings/voicecreatestate.h"
#include "app/notifications/notifications.h"
#include "app/tasks/tasklist.h"
#include "app/tasks/tasksheets.h"
#include "app/tasks/taskstab.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// The byte that fills the destroyed object's memory. After the replies, each byte that no longer
// equals it counts as one byte written into the dead object.
constexpr unsigned char kGone = 0xA5;

// A task that is already finished. It is for cases whose request starts from a setter or from the
// constructor rather than from an awaited method, so start still hands the runner something to
// await.
QCoro::Task<> none() { co_return; }

// Turns the event loop in short steps until pred holds (QTRY's 50 ms steps would make the
// hundred rows of this table slow for nothing).
template <typename Pred>
bool soon(Pred pred) {
    // Polls pred every 2 ms for up to 5 s and returns false on timeout, so the caller's QVERIFY2
    // fails with its own message instead of the row hanging.
    QDeadlineTimer deadline(5000);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(2);
    }
    return true;
}

// One request of one state class: how the object is made and readied (with replies answered
// at once), how the request starts, and how many requests it has out when it waits.
struct Case {
    // The row tag. The data function adds " ok" and " failed" to it to make the two rows of each
    // case.
    QString name;
    // Taken from sizeof and alignof of the state type. The test allocates raw memory of exactly
    // this size and alignment, and later fills and checks exactly size bytes.
    size_t size = 0, align = 0;
    // Only the system-viewer case sets this. cleanup turns that switch off again after every row,
    // so it cannot leak into the next one.
    std::function<void()> before;  // before the object is made (process-wide switches)
    // Placement-constructs the object in the given memory, applies the case's setUp, and returns
    // it as a QObject so that every type is handled alike.
    std::function<QObject *(void *)> make;
    // Runs the destructor only. The memory stays allocated, so any later write lands in the test's
    // own bytes where the pattern check can see it.
    std::function<void(QObject *)> destroy;
    // An optional awaited step after construction. It runs before the gate routes exist, so its
    // requests are answered at once by the routes already in place.
    std::function<QCoro::Task<>(QObject *, devserver::TestServer &)> ready;
    // Begins the request under test. Its task goes to the runner, which swallows any exception and
    // marks the end.
    std::function<QCoro::Task<>(QObject *)> start;
    // The exact number of requests the start must have sent before the object is destroyed. The
    // test waits for at least this many and then checks that no more came. The HomeState and
    // EventDetailState loads send three.
    int inFlight = 1;
    // The reply held; the failed form of each case gets a 500 instead.
    std::string okBody = "{}";
};

// Builds a Case from typed lambdas. Each stored function casts the QObject pointer back to T, so
// it may only be given the pointer that this case's make returned.
template <typename T>
Case of(const QString &name, std::function<QCoro::Task<>(T *)> start, int inFlight = 1, std::string okBody = "{}",
        std::function<void(T *)> setUp = {},
        std::function<QCoro::Task<>(T *, devserver::TestServer &)> ready = {}) {
    Case c;
    c.name = name;
    c.size = sizeof(T);
    c.align = alignof(T);
    // setUp runs right after construction, before ready and before any gate. Its setters' own
    // requests, if any, are therefore answered normally.
    c.make = [setUp](void *at) -> QObject * {
        T *o = new (at) T();
        if (setUp) setUp(o);
        return o;
    };
    // Calls ~T directly without freeing anything. The memory is released by the Free guard in the
    // test, after the byte check.
    c.destroy = [](QObject *o) { static_cast<T *>(o)->~T(); };
    // Copied only when given. An empty c.ready makes the test skip that step.
    if (ready) c.ready = [ready](QObject *o, devserver::TestServer &s) { return ready(static_cast<T *>(o), s); };
    c.start = [start](QObject *o) { return start(static_cast<T *>(o)); };
    c.inFlight = inFlight;
    c.okBody = std::move(okBody);
    return c;
}

// A Task<T> of a state object awaited for its end only.
template <typename Task>
QCoro::Task<> ended(Task task) {
    // Drops whatever value the state's Task<T> yields, so a submit with any result type fits
    // Case::start, which expects Task<>.
    co_await std::move(task);
}

// Writes a small text file and returns its path. Every call rewrites the same file. If the open
// fails, the path is still returned, with no file behind it.
QString uploadFile() {
    // Static, so the directory and its file outlive this call and are still there when the upload
    // reads them.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write("minutes");
    return path;
}

// A task record and a PDF document record, shared by the task and document cases as their setUp
// data.
const QVariantMap kTask{{"id", "t1"}, {"text", "Call Ken"}, {"status", "TODO"}};
const QVariantMap kPdf{{"id", "d1"}, {"name", "a.pdf"}, {"mime", "application/pdf"}, {"url", "/files/a.pdf"}};

// Builds the table anew on each call. The data function uses it only for names and count, and each
// row rebuilds it and picks its case by index. The order must therefore be the same on every call.
std::vector<Case> cases() {
    std::vector<Case> out;
    // ---- account ----
    out.push_back(of<LoginState>("LoginState options", [](LoginState *o) { return o->loadOptions(); }));
    out.push_back(of<LoginState>("LoginState sign-in", [](LoginState *o) { return o->signIn(); }, 1,
                                 R"({"token":"tok-2","user":{"id":"u1"}})", [](LoginState *o) {
                                     o->setEmail("ann@example.com");
                                     o->setPassword("secret-pass");
                                 }));
    // Both code flows: the address and the code the mail brought.
    static const auto mailed = [](AuthFormState *o) {
        o->setEmail("ann@example.com");
        o->setCode("123456");
    };
    // The lambda captures nothing. It can still call mailed because mailed is a static local. It
    // fills every field the register form needs and is the setUp of both register cases.
    const auto registering = [](RegisterState *o) {
        mailed(o);
        o->setName("Ann");
        o->setPassword("long-enough");
    };
    out.push_back(of<RegisterState>("RegisterState code", [](RegisterState *o) { return o->sendCode(); }, 1, "{}", registering));
    out.push_back(of<RegisterState>("RegisterState verify", [](RegisterState *o) { return o->verifyCode(); }, 1,
                                    R"({"token":"tok-2","user":{"id":"u1"}})", registering));
    // Like registering, but for the forgot-password form: the mailed fields plus the new password.
    const auto forgetting = [](ForgotState *o) {
        mailed(o);
        o->setNewPassword("long-enough");
    };
    out.push_back(of<ForgotState>("ForgotState code", [](ForgotState *o) { return o->sendCode(); }, 1, "{}", forgetting));
    out.push_back(of<ForgotState>("ForgotState reset", [](ForgotState *o) { return o->resetPassword(); }, 1,
                                  R"({"token":"tok-2","user":{"id":"u1"}})", forgetting));
    out.push_back(of<SettingsState>("SettingsState usage", [](SettingsState *o) { return o->loadUsage(); }, 1,
                                    R"({"used":1,"quota":2})"));
    out.push_back(of<ProfileForm>("ProfileForm save", [](ProfileForm *o) { return o->save(); }, 1, R"({"user":{"id":"u1"}})",
                                  [](ProfileForm *o) { o->setProperty("name", "Ann B"); }));
    out.push_back(of<PasswordForm>("PasswordForm save", [](PasswordForm *o) { return o->save(); }, 1, "{}",
                                   [](PasswordForm *o) {
                                       o->setProperty("current", "old-password");
                                       o->setProperty("next", "new-password");
                                       o->setProperty("confirm", "new-password");
                                   }));
    out.push_back(of<DeleteAccountForm>("DeleteAccountForm save", [](DeleteAccountForm *o) { return o->save(); }, 1,
                                        "{}", [](DeleteAccountForm *o) { o->setProperty("input", "my-password"); }));
    out.push_back(of<TeamState>("TeamState load", [](TeamState *o) { return o->load(); }, 1, R"({"items":[],"total":0})"));
    out.push_back(of<TeamState>("TeamState approve", [](TeamState *o) { return o->approve("u4"); }));
    out.push_back(of<TeamState>("TeamState remove", [](TeamState *o) { return o->removeMember("u4"); }, 1,
                                R"({"disabled":true})"));
    out.push_back(of<AddUserForm>("AddUserForm save", [](AddUserForm *o) { return o->save(); }, 1, "{}",
                                  [](AddUserForm *o) {
                                      o->setProperty("name", "Ben");
                                      o->setProperty("email", "ben@example.com");
                                      o->setProperty("password", "long-enough");
                                  }));
    // ---- documents ----
    out.push_back(of<DocPreviewState>("DocPreviewState fetch", [](DocPreviewState *o) { return o->fetchPdf(); }, 1, "%PDF-1.4",
                                      [](DocPreviewState *o) { o->setRecord(kPdf); }));
    // Differs from the case above only in before. That step turns DocPreviewState's system viewers
    // switch on before the object is made, so its constructor already sees it.
    Case outside = of<DocPreviewState>("DocPreviewState fetch for the system viewer",
                                       [](DocPreviewState *o) { return o->fetchPdf(); }, 1, "%PDF-1.4",
                                       [](DocPreviewState *o) { o->setRecord(kPdf); });
    outside.before = [] { DocPreviewState::setSystemViewers(true); };
    out.push_back(outside);
    // Here the request starts from setting focus and text rather than from an awaited call. start
    // returns none(), and the test relies on the server's count alone to see the request.
    out.push_back(of<EmailSuggest>("EmailSuggest ask", [](EmailSuggest *o) {
        o->setFocused(true);
        o->setText("an");
        return none();
    }, 1, R"({"items":[{"email":"ann@example.com"}]})"));
    const auto forEvent = [](EventDocsState *o) {
        o->setEventId("e1");
        o->setAudience("everyone");
    };
    out.push_back(of<EventDocsState>("EventDocsState reload", [](EventDocsState *o) { return o->reload(); }, 1, "[]", forEvent));
    out.push_back(of<EventDocsState>("EventDocsState upload", [](EventDocsState *o) {
        // Uploads the real file uploadFile wrote, so the state has content to send before the held
        // reply.
        return o->uploadFiles({uploadFile()});
    }, 1, R"({"id":"d2"})", forEvent));
    out.push_back(of<EventDocsState>("EventDocsState import", [](EventDocsState *o) {
        return o->importDoc("https://example.com/a.pdf");
    }, 1, R"({"id":"d2"})", forEvent));
    out.push_back(of<EventDocsState>("EventDocsState delete", [](EventDocsState *o) { return o->deleteDoc(kPdf); }, 1, "{}",
                                     forEvent));
    out.push_back(of<FilesTabState>("FilesTabState load", [](FilesTabState *o) { return o->fullLoad(false); }, 1,
                                    R"({"items":[],"total":0})"));
    out.push_back(of<FilesTabState>(
        "FilesTabState more", [](FilesTabState *o) { return o->loadMore(); }, 1, R"({"items":[{"id":"d2"}],"total":2})", {},
        [](FilesTabState *o, devserver::TestServer &s) -> QCoro::Task<> {
            // Serves a first page with one item of a total of two, so loadMore has a second page
            // to ask for. The route is set before the gate exists, so this load is answered at
            // once.
            s.on("GET", "/api/docs/files", Response::json(200, R"({"items":[{"id":"d1"}],"total":2})"));
            // Runs to completion inside ready. The request counted for this case is therefore only
            // loadMore's.
            co_await o->fullLoad(false);
        }));
    out.push_back(of<FilesTabState>("FilesTabState events", [](FilesTabState *o) { return o->fetchEvents(); }, 1, "[]"));
    out.push_back(of<SecureDocState>("SecureDocState info", [](SecureDocState *o) { return o->load(); }, 1,
                                     R"({"supported":true,"pages":3})", [](SecureDocState *o) {
                                         o->setRecord({{"id", "d1"},
                                                       {"viewOnly", true},
                                                       {"view", QVariantMap{{"info", "/api/docs/d1/view"},
                                                                            {"page", "/api/docs/d1/view/{n}"}}}});
                                     }));
    // The share sheet's path, set before every share case so that reload, add and remove have a
    // target.
    const auto shared = [](ShareSheetState *o) { o->setPath("/events/e1/shares"); };
    out.push_back(of<ShareSheetState>("ShareSheetState reload", [](ShareSheetState *o) { return o->reload(); }, 1,
                                      R"({"items":[]})", shared));
    out.push_back(of<ShareSheetState>("ShareSheetState add", [](ShareSheetState *o) { return o->addTask("ben@example.com"); },
                                      1, R"({"added":1})", shared));
    out.push_back(of<ShareSheetState>("ShareSheetState remove", [](ShareSheetState *o) { return o->removeTask("x1"); }, 1,
                                      "{}", shared));
    // ---- home ----
    out.push_back(of<HomeState>("HomeState load", [](HomeState *o) { return o->reload(HomeState::Kind::Pull); }, 3,
                                R"({"stats":{},"active":[{"id":"s1","status":"TRANSCRIBING"}]})"));
    // One request, answered with the default "{}" body in the ok form.
    out.push_back(of<HomeState>("HomeState delete task", [](HomeState *o) { return o->removeTask("t1"); }));
    // ---- meetings ----
    const auto theEvent = [](EventDetailState *o) { o->setEventId("e1"); };
    // The detail load sends three requests, and the test checks that exactly three are held.
    out.push_back(of<EventDetailState>("EventDetailState load", [](EventDetailState *o) { return o->reload(); }, 3,
                                       R"({"event":{"id":"e1","kind":"MEETING"},"items":[]})", theEvent));
    out.push_back(of<EventDetailState>("EventDetailState summarise", [](EventDetailState *o) {
        return o->summarizeAndWait();
    }, 1, "{}", theEvent));
    out.push_back(of<EventDetailState>("EventDetailState end", [](EventDetailState *o) { return o->endOrReopen(); }, 1, "{}",
                                       theEvent));
    out.push_back(of<EventDetailState>("EventDetailState delete", [](EventDetailState *o) { return o->removeEvent(); }, 1,
                                       "{}", theEvent));
    // start() readies the form before submit. ended drops submit's result so the Task<> shape
    // fits.
    out.push_back(of<EventFormState>("EventFormState create", [](EventFormState *o) {
        o->start();
        return ended(o->submit("Board", "", ""));
    }, 1, R"({"event":{"id":"e2"}})"));
    // The same flow, but with an event set first, so submit works on that event.
    out.push_back(of<EventFormState>("EventFormState edit", [](EventFormState *o) {
        o->setEvent({{"id", "e1"}, {"name", "Board"}});
        o->start();
        return ended(o->submit("Board 2", "", ""));
    }, 1, R"({"event":{"id":"e1"}})"));
    // Sets the event id. askForm is replaced by one that returns a title at once, so createDraft
    // and startLive reach their request without waiting on any dialog.
    const auto recordings = [](EventRecordings *o) {
        o->setProperty("eventId", "e1");
        o->askForm = [](bool, bool) -> QCoro::Task<std::optional<json::Body>> {
            co_return json::Body{{"title", "Talk"}};
        };
    };
    out.push_back(of<EventRecordings>("EventRecordings draft", [](EventRecordings *o) { return o->createDraft(); }, 1,
                                      R"({"id":"s9","title":"Talk"})", recordings));
    out.push_back(of<EventRecordings>("EventRecordings live", [](EventRecordings *o) { return o->startLive(); }, 1,
                                      R"({"id":"s9","status":"RECORDING"})", recordings));
    out.push_back(of<EventsState>("EventsState load", [](EventsState *o) { return o->reload(); }, 1, R"({"items":[]})"));
    out.push_back(of<SearchState>("SearchState run", [](SearchState *o) { return o->run("minutes"); }, 1, R"({"items":[]})"));
    out.push_back(of<VoiceCreateState>("VoiceCreateState text", [](VoiceCreateState *o) {
        return o->sendText("meeting with Ken tomorrow");
    }, 1, R"({"name":"Meeting"})"));
    // ---- notifications ----
    // The bell asks as soon as it is made.
    out.push_back(of<NotificationBellState>("NotificationBellState count", [](NotificationBellState *) { return none(); }, 1,
                                            R"({"count":3})"));
    out.push_back(of<NotificationsState>("NotificationsState load", [](NotificationsState *o) { return o->load(); }, 1,
                                         R"({"items":[]})"));
    out.push_back(of<NotificationsState>("NotificationsState read all", [](NotificationsState *o) { return o->markAll(); }));
    // ---- tasks ----
    out.push_back(of<TaskMembers>("TaskMembers fetch", [](TaskMembers *o) { return o->fetch(); }, 1, R"({"items":[]})"));
    // The task is set in setUp, so submit has a record to save. ended drops the result.
    out.push_back(of<EditTaskState>("EditTaskState save", [](EditTaskState *o) { return ended(o->submit("Call Ken soon")); },
                                    1, R"({"task":{"id":"t1"}})", [](EditTaskState *o) { o->setTask(kTask); }));
    out.push_back(of<CreateTasksState>("CreateTasksState save", [](CreateTasksState *o) { return ended(o->submit()); }, 1,
                                       R"({"created":1})", [](CreateTasksState *o) {
                                           o->setProperty("eventId", "e1");
                                           o->setProperty("items", QVariantList{QVariantMap{{"text", "Book a room"}}});
                                           // start() is called in setUp, so the object is ready
                                           // before the request under test begins.
                                           o->start();
                                       }));
    out.push_back(of<TaskListState>("TaskListState load", [](TaskListState *o) { return o->load(); }, 1,
                                    R"({"items":[],"total":0})"));
    out.push_back(of<TaskListState>("TaskListState delete", [](TaskListState *o) { return o->removeTask("t1"); }));
    out.push_back(of<TasksTabState>("TasksTabState events", [](TasksTabState *o) { return o->loadEvents(); }, 1, "[]"));
    return out;
}
}  // namespace

class TstGoneMidRequest : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    QObject stack;  // a navigation target, so a reset or a push would be heard

private slots:
    // Each row starts the loopback server and signs in. The stack is attached so that navigator
    // requests have a target, and any toast from a previous row is hidden before the notice
    // baseline is taken.
    void init() {
        lb.start();
        lb.signIn();
        Navigator::i().attach(&stack);
        Toast::i().hide();
    }
    // Undoes init in reverse order. It turns system viewers off unconditionally, since only one
    // case turns them on.
    void cleanup() {
        Navigator::i().detach(&stack);
        DocPreviewState::setSystemViewers(false);
        lb.stop();
    }

    // Two rows for each case, sharing its index. fails chooses a 500 reply over okBody.
    void nothingRunsOnADestroyedState_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("fails");
        const auto all = cases();
        for (int i = 0; i < int(all.size()); ++i) {
            QTest::newRow(qPrintable(all[i].name + " ok")) << i << false;
            QTest::newRow(qPrintable(all[i].name + " failed")) << i << true;
        }
    }
    void nothingRunsOnADestroyedState() {
        QFETCH(int, index);
        QFETCH(bool, fails);
        // A copy from a freshly built table, picked by the row's index.
        const Case c = cases().at(size_t(index));
        auto &srv = *lb.srv;

        // Raw aligned memory owned by the test, not by the object. The Free guard below releases
        // it with the same alignment when the function leaves, including when a QVERIFY returns
        // early.
        void *memory = ::operator new(c.size, std::align_val_t(c.align));
        struct Free {
            void *p;
            std::align_val_t a;
            ~Free() { ::operator delete(p, a); }
        } free{memory, std::align_val_t(c.align)};
        // Runs before make, so the constructor already sees any process-wide switch.
        if (c.before) c.before();
        QObject *state = c.make(memory);
        // QPointer is cleared when the QObject destructor runs. The check after destroy proves the
        // destructor really ran.
        QPointer<QObject> watch(state);
        // ready finishes completely before the gate routes are installed. Its requests are
        // therefore answered and counted before the baseline.
        if (c.ready) run(c.ready(state, srv));

        testenv::Gate gate;
        // In the ok form a PDF body gets the application/pdf content type. rfind("%PDF", 0) == 0
        // is a prefix test: "%PDF-1.4" matches and "{}" does not.
        const Response reply = fails ? Response::json(500, R"({"error":"request_failed"})") : [&] {
            Response r = Response::json(200, c.okBody);
            if (c.okBody.rfind("%PDF", 0) == 0) r.headers = {{"Content-Type", "application/pdf"}};
            return r;
        }();
        // A catch-all route for each method, all behind the same gate. Whatever the start sends is
        // held until gate.open().
        for (const char *m : {"GET", "POST", "PUT", "PATCH", "DELETE"}) srv.on(m, "*", gate.hold(reply));
        // The baseline is taken after ready, so only requests sent by the start and later are
        // counted.
        const size_t before = srv.count();
        bool ended = false;
        // Awaits the start's task, swallows any exception the failed or late reply raises, and
        // sets the flag in either case. The test can then wait for the end without caring how it
        // ended.
        auto runner = [](QCoro::Task<> task, bool &flag) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
            }
            flag = true;
        }(c.start(state), ended);
        // Waits until the expected number of requests has arrived. The short wait and exact
        // compare that follow catch a start that sends more than inFlight.
        QVERIFY2(soon([&] { return srv.count() >= before + size_t(c.inFlight); }), "the request never came");
        QTest::qWait(2);
        QCOMPARE(srv.count(), before + size_t(c.inFlight));

        // The notice serial and the navigation spies are set up before destroy. A notice or
        // navigation raised by the destructor itself also fails the row.
        const int notices = Toast::i().serial();
        QSignalSpy resets(&Navigator::i(), &Navigator::resetRequested);
        QSignalSpy pushes(&Navigator::i(), &Navigator::pushRequested);
        QSignalSpy pops(&Navigator::i(), &Navigator::popToFirstRequested);
        c.destroy(state);
        QVERIFY(!watch);
        // Filled only after the destructor has run. From here on, any member write through the old
        // pointer changes a byte away from kGone.
        std::memset(memory, kGone, c.size);

        // Releases every held reply. The wait ends only when all inFlight replies are served and
        // the runner has finished.
        gate.open();
        QVERIFY(soon([&] { return gate.served() == c.inFlight && ended; }));
        // One extra request through the server after the runner has ended. The next check expects
        // exactly this one beyond inFlight, so a request sent for the dead object would raise the
        // count.
        run(testenv::roundTrip(srv));

        QCOMPARE(srv.count(), before + size_t(c.inFlight) + 1);  // the round trip alone
        QCOMPARE(Toast::i().serial(), notices);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(pushes.count(), 0);
        QCOMPARE(pops.count(), 0);
        const auto *bytes = static_cast<const unsigned char *>(memory);
        size_t touched = 0;
        // Counts each byte that differs from the fill. For example, a single bool member set to
        // true afterwards gives 1.
        for (size_t k = 0; k < c.size; ++k) touched += bytes[k] != kGone;
        QVERIFY2(touched == 0, qPrintable(QStringLiteral("%1 bytes of the destroyed object were written").arg(touched)));
    }
};

QTEST_MAIN(TstGoneMidRequest)
#include "tst_gonemidrequest.moc"
