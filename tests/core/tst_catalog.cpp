// Every named request against the stand-in over loopback: what reaches the server, byte for
// byte, and what the method hands back.
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using json::Body;
using testenv::run;

namespace {
// Turns a result into compact JSON text so it can be compared as a string. A result that went
// through a QVariantMap comes out with its keys sorted: the reply
// {"token":null,"needsSignup":true} prints as {"needsSignup":true,"token":null}. An invalid
// QVariant prints "nothing", which keeps a missing result apart from a JSON null.
QString show(const QVariant &v) {
    if (!v.isValid()) return QStringLiteral("nothing");
    return QString::fromUtf8(json::dump(json::fromVariant(v)));
}
// Prints signedIn, org and orgPending separated by commas, with the bools as 1 or 0 and a missing
// org as "-". For example, a pending verify with org Acme prints "0,Acme,1".
QString showTriple(const Api::RegisterOutcome &o) {
    return QStringLiteral("%1,%2,%3").arg(o.signedIn).arg(o.org.value_or("-")).arg(o.orgPending);
}
// The sign-in state after a call: memory and both stores.
QString state(fakes::Credentials &creds) {
    auto &api = Api::i();
    // The credential fake's stored token, or "-" when the "token" key is absent, for example after
    // a sign-out.
    const auto stored = creds.entries.count("token") ? creds.entries["token"] : QStringLiteral("-");
    // The user record as kept in the platform key-value store, printed as its stored JSON text.
    const auto user = plat::Platform::i().kv().string("user").value_or("-");
    // Starts with " | " so each case lambda can append it straight after its own result and
    // produce one line to compare.
    return QStringLiteral(" | token=%1 stored=%2 user=%3").arg(api.token().value_or("-"), stored, user);
}

// Expected own header names, in the order the request sends them. A signed-in request without a
// body sends only these three.
const char *kBearer = "Authorization,X-Timezone,X-Lang";
// Signed-in request with a JSON body: the bearer set plus Content-Type, last.
const char *kBearerBody = "Authorization,X-Timezone,X-Lang,Content-Type";
// Request without a sign-in but with a JSON body: only Content-Type.
const char *kOpen = "Content-Type";
// No header beyond what HTTP itself needs. Only authConfig uses this.
const char *kBare = "";

// One named request: how to make it, what the server must receive, what it answers, and the text
// the call must produce.
struct Case {
    const char *name;
    // Gets the credential fake so the lambda can append state() to its result.
    std::function<QString(fakes::Credentials &)> call;
    const char *verb;
    const char *target;  // path and query as the server receives them
    // Exact request body bytes. An empty string means no body at all.
    const char *body;
    // Comma-separated list that is compared against ownHeaderNames(), so order matters.
    const char *headers;
    // Body the stub answers with, always sent as application/json.
    const char *reply;
    // Exact text the call lambda must return, sign-in state included where the lambda appends it.
    const char *yields;
    // HTTP status of the stub reply. Only the refused deleteAccount row uses a value other than
    // 200.
    int status = 200;
};

Api &api() { return Api::i(); }

// Built once, on first use, as a function-local static. The data rows keep indexes into it, so
// every row refers to the same fixed list.
const std::vector<Case> &cases() {
    static const std::vector<Case> list = {
        // sign-in and account
        {"authConfig", [](auto &) { return show(run(api().authConfig())); }, "GET", "/api/auth/config", "", kBare,
         R"({"google":true})", R"({"google":true})"},
        {"login", [](auto &c) { run(api().login("a@b.c", "p w\"")); return "done" + state(c); }, "POST",
         "/api/auth/login", R"({"email":"a@b.c","password":"p w\""})", kOpen,
         R"({"token":"t2","user":{"id":7,"name":"N"}})", R"(done | token=t2 stored=t2 user={"id":7,"name":"N"})"},
        {"registerStart member order",
         [](auto &) { return show(run(api().registerStart("Nok", "n@x.th", "pw", "Org Co", "company"))); }, "POST",
         "/api/auth/register/start",
         R"({"name":"Nok","email":"n@x.th","password":"pw","type":"company","orgName":"Org Co"})", kOpen,
         R"({"sent":true})", R"({"sent":true})"},
        {"registerVerify pending stores nothing",
         [](auto &c) { const auto r = showTriple(run(api().registerVerify("n@x.th", "123456"))); return r + state(c); }, "POST",
         "/api/auth/register/verify", R"({"email":"n@x.th","code":"123456"})", kOpen,
         R"({"pending":true,"org":"Acme","orgPending":true,"token":"tX","user":{"id":9}})",
         R"(0,Acme,1 | token=tok-1 stored=tok-1 user={"id":"u1"})"},
        {"registerVerify signs in",
         [](auto &c) { const auto r = showTriple(run(api().registerVerify("n@x.th", "654321"))); return r + state(c); }, "POST",
         "/api/auth/register/verify", R"({"email":"n@x.th","code":"654321"})", kOpen,
         R"({"token":"t3","user":{"id":"u3"}})", R"(1,-,0 | token=t3 stored=t3 user={"id":"u3"})"},
        {"forgotStart", [](auto &) { return show(run(api().forgotStart("n@x.th"))); }, "POST", "/api/auth/forgot/start",
         R"({"email":"n@x.th"})", kOpen, "{}", "{}"},
        {"forgotVerify pending",
         [](auto &c) { const auto r = QString::number(run(api().forgotVerify("n@x.th", "1", "np"))); return r + state(c); }, "POST",
         "/api/auth/forgot/verify", R"({"email":"n@x.th","code":"1","newPassword":"np"})", kOpen,
         R"({"pending":true})", R"(0 | token=tok-1 stored=tok-1 user={"id":"u1"})"},
        {"forgotVerify signs in",
         [](auto &c) { const auto r = QString::number(run(api().forgotVerify("n@x.th", "1", "np"))); return r + state(c); }, "POST",
         "/api/auth/forgot/verify", R"({"email":"n@x.th","code":"1","newPassword":"np"})", kOpen,
         R"({"token":"t4","user":{"id":"u4"}})", R"(1 | token=t4 stored=t4 user={"id":"u4"})"},
        {"socialLogin with token", [](auto &c) { const auto r = show(run(api().socialLogin("idt"))); return r + state(c); }, "POST",
         "/api/auth/firebase", R"({"idToken":"idt"})", kOpen, R"({"token":"t5","user":{"id":"u5"}})",
         R"({"token":"t5","user":{"id":"u5"}} | token=t5 stored=t5 user={"id":"u5"})"},
        {"socialLogin without token", [](auto &c) { const auto r = show(run(api().socialLogin("idt"))); return r + state(c); }, "POST",
         "/api/auth/firebase", R"({"idToken":"idt"})", kOpen, R"({"token":null,"needsSignup":true})",
         R"({"needsSignup":true,"token":null} | token=tok-1 stored=tok-1 user={"id":"u1"})"},
        {"useToken", [](auto &c) { run(api().useToken("t6")); return "done" + state(c); }, "GET", "/api/auth/me", "",
         kBearer, R"({"user":{"id":"u6"}})", R"(done | token=t6 stored=t6 user={"id":"u6"})"},
        {"changePassword", [](auto &c) { run(api().changePassword("old", "new")); return "done" + state(c); }, "POST",
         "/api/auth/change-password", R"({"currentPassword":"old","newPassword":"new"})", kBearerBody,
         R"({"token":"t7","user":{"id":"u1","name":"A"}})", R"(done | token=t7 stored=t7 user={"id":"u1","name":"A"})"},
        {"updateProfile", [](auto &c) { run(api().updateProfile("ดารา")); return "done" + state(c); }, "PATCH",
         "/api/auth/profile", R"({"name":"ดารา"})", kBearerBody, R"({"user":{"id":"u1","name":"ดารา"}})",
         R"(done | token=tok-1 stored=tok-1 user={"id":"u1","name":"ดารา"})"},
        {"deleteAccount signs out after success",
         [](auto &c) { run(api().deleteAccount(Body{{"password", "pw"}, {"reason", "x"}})); return "done" + state(c); },
         "DELETE", "/api/auth/account", R"({"password":"pw","reason":"x"})", kBearerBody, R"({"ok":true})",
         "done | token=- stored=- user=-"},
        {"deleteAccount refused keeps the sign-in",
         [](auto &c) {
             // A refused account deletion must throw. The catch reports the error and the
             // unchanged sign-in state, which is still tok-1 and u1.
             try {
                 run(api().deleteAccount(Body{{"password", "bad"}}));
             } catch (const ApiError &e) {
                 return e.toString() + state(c);
             }
             // Only reached when no error was thrown. This text never equals the expected yields,
             // so the row fails.
             return QStringLiteral("no failure");
         },
         "DELETE", "/api/auth/account", R"({"password":"bad"})", kBearerBody, R"({"error":"wrong_password"})",
         R"(ApiError(403, wrong_password) | token=tok-1 stored=tok-1 user={"id":"u1"})", 403},

        // events and sessions
        {"events", [](auto &) { return show(run(api().events())); }, "GET", "/api/events", "", kBearer,
         R"({"items":[{"id":"e1"}]})", R"([{"id":"e1"}])"},
        {"createEvent integral number",
         [](auto &) {
             // The 125.0 double must go out as the integer 125. The keys come out sorted because
             // they pass through a QVariantMap.
             return show(run(api().createEvent(json::fromVariant(QVariantMap{{"name", "A"}, {"n", 125.0}}))));
         },
         "POST", "/api/events", R"({"n":125,"name":"A"})", kBearerBody, R"({"event":{"id":"e9"}})", R"({"id":"e9"})"},
        {"updateEvent id with space",
         [](auto &) { return show(run(api().updateEvent("e 1", Body{{"name", "B"}, {"date", "2026-01-02"}}))); },
         "PUT", "/api/events/e%201", R"({"name":"B","date":"2026-01-02"})", kBearerBody, R"({"event":{"id":"e 1"}})",
         R"({"id":"e 1"})"},
        {"deleteEvent integer id", [](auto &) { return show(run(api().deleteEvent(42))); }, "DELETE", "/api/events/42",
         "", kBearer, R"({"ok":true})", R"({"ok":true})"},
        {"deleteEvent id from a double", [](auto &) { return show(run(api().deleteEvent(42.0))); }, "DELETE",
         "/api/events/42", "", kBearer, R"({"ok":true})", R"({"ok":true})"},
        {"sessions", [](auto &) { return show(run(api().sessions("e1"))); }, "GET", "/api/events/e1/sessions", "",
         kBearer, R"({"event":{"id":"e1"},"sessions":[]})", R"({"event":{"id":"e1"},"sessions":[]})"},
        {"startLive", [](auto &) { return show(run(api().startLive("e1", Body{{"title", "T"}, {"source", "LIVE"}}))); },
         "POST", "/api/events/e1/sessions", R"({"title":"T","source":"LIVE"})", kBearerBody,
         R"({"session":{"id":5}})", R"({"id":5})"},
        {"createSession replaces draft in place",
         [](auto &) {
             // The caller's draft:false comes out as draft:true in the same key position. The next
             // row shows that draft:true is appended at the end when it is missing.
             return show(run(api().createSession("e1", Body{{"title", "T"}, {"draft", false}, {"language", "th"}})));
         },
         "POST", "/api/events/e1/sessions", R"({"title":"T","draft":true,"language":"th"})", kBearerBody,
         R"({"session":{"id":"s8"}})", R"({"id":"s8"})"},
        {"createSession appends draft",
         [](auto &) { return show(run(api().createSession("e1", Body{{"title", "T"}, {"style", "brief"}}))); }, "POST",
         "/api/events/e1/sessions", R"({"title":"T","style":"brief","draft":true})", kBearerBody,
         R"({"session":{"id":"s8"}})", R"({"id":"s8"})"},
        {"summarizeEvent", [](auto &) { return show(run(api().summarizeEvent("e1"))); }, "POST",
         "/api/events/e1/summarize", "{}", kBearerBody, R"({"ok":true})", R"({"ok":true})"},
        {"parseEventText", [](auto &) { return show(run(api().parseEventText("ประชุม พรุ่งนี้"))); }, "POST",
         "/api/events/parse", R"({"text":"ประชุม พรุ่งนี้"})", kBearerBody, R"({"event":{"name":"x"},"text":"y"})",
         R"({"event":{"name":"x"},"text":"y"})"},
        {"session", [](auto &) { return show(run(api().session("s1"))); }, "GET", "/api/sessions/s1", "", kBearer,
         R"({"session":{"id":"s1"}})", R"({"session":{"id":"s1"}})"},
        {"startSession", [](auto &) { return show(run(api().startSession("s1"))); }, "POST", "/api/sessions/s1/start",
         "{}", kBearerBody, R"({"session":{"status":"RECORDING"}})", R"({"status":"RECORDING"})"},
        {"finish with an integer", [](auto &) { return show(run(api().finish("s1", 125.0))); }, "POST",
         "/api/sessions/s1/finish", R"({"durationSec":125})", kBearerBody, R"({"ok":true})", R"({"ok":true})"},
        {"updateSession", [](auto &) { return show(run(api().updateSession(7, Body{{"title", "Z"}}))); }, "PUT",
         "/api/sessions/7", R"({"title":"Z"})", kBearerBody, R"({"session":{"id":7}})", R"({"id":7})"},
        {"deleteSession", [](auto &) { return show(run(api().deleteSession("s1"))); }, "DELETE", "/api/sessions/s1", "",
         kBearer, "{}", "{}"},
        {"toggleTodo", [](auto &) { return show(run(api().toggleTodo("s1", 3, true))); }, "PATCH",
         "/api/sessions/s1/todos/3", R"({"done":true})", kBearerBody, "{}", "{}"},
        {"resummarize without style", [](auto &) { return show(run(api().resummarize("s1", std::nullopt))); }, "POST",
         "/api/sessions/s1/resummarize", R"({"style":null})", kBearerBody, "{}", "{}"},
        {"resummarize with style", [](auto &) { return show(run(api().resummarize("s1", QString("brief")))); },
         "POST", "/api/sessions/s1/resummarize", R"({"style":"brief"})", kBearerBody, "{}", "{}"},
        {"ask", [](auto &) { return show(run(api().ask("s1", "who?"))); }, "POST", "/api/sessions/s1/ask",
         R"({"q":"who?"})", kBearerBody, R"({"answer":"A","t":12})", R"({"answer":"A","t":12})"},
        {"ttsState", [](auto &) { return show(run(api().ttsState("s1"))); }, "GET", "/api/sessions/s1/tts", "",
         kBearer, R"({"status":"ready"})", R"({"status":"ready"})"},
        {"ttsStart", [](auto &) { return show(run(api().ttsStart("s1"))); }, "POST", "/api/sessions/s1/tts", "{}",
         kBearerBody, R"({"status":"making"})", R"({"status":"making"})"},
        {"sessionPdf", [](auto &) { return QString::fromLatin1(run(api().sessionPdf("s1"))); }, "GET",
         "/api/sessions/s1/pdf?lang=en", "", kBearer, "%PDF-1.4 x", "%PDF-1.4 x"},

        // tasks
        {"tasks", [](auto &) { return show(run(api().tasks())); }, "GET", "/api/m/tasks", "", kBearer,
         R"({"items":[]})", "[]"},
        {"tasks of an event, raw id", [](auto &) { return show(run(api().tasks("e 1+2"))); }, "GET",
         "/api/m/tasks?eventId=e%201+2", "", kBearer, R"({"items":[{"id":"t1"}]})", R"([{"id":"t1"}])"},
        {"taskPage without event, empty value",
         [](auto &) { return show(run(api().taskPage("desc", {}, 2, 20, "dueAt", "", "me"))); }, "GET",
         "/api/m/tasks?page=2&pageSize=20&who=me&status&sort=dueAt&direction=desc", "", kBearer, R"({"page":2})",
         R"({"page":2})"},
        {"taskPage with event, encoded",
         [](auto &) { return show(run(api().taskPage("asc", "e+1 x", 1, 10, "created at", "TODO", "all"))); }, "GET",
         "/api/m/tasks?page=1&pageSize=10&who=all&status=TODO&sort=created+at&direction=asc&eventId=e%2B1+x", "",
         kBearer, R"({"page":1})", R"({"page":1})"},
        {"taskCatalog", [](auto &) { return show(run(api().taskCatalog("e 1"))); }, "GET",
         "/api/m/tasks/catalog?eventId=e+1", "", kBearer, R"({"open":2,"texts":[]})", R"({"open":2,"texts":[]})"},
        {"taskMembers", [](auto &) { return show(run(api().taskMembers())); }, "GET", "/api/m/task-members", "",
         kBearer, R"({"items":[],"canAssign":true})", R"({"canAssign":true,"items":[]})"},
        {"createTasks without ids",
         [](auto &) {
             // Empty optionals for the event and session ids go out as explicit nulls rather than
             // being left out. The created count is read as a number, so 3.0 in the next row
             // prints as 3.
             return QString::number(run(api().createTasks({}, "manual", Body::array({Body{{"text", "a"}}}), {})));
         },
         "POST", "/api/m/tasks", R"({"eventId":null,"sessionId":null,"source":"manual","items":[{"text":"a"}]})",
         kBearerBody, R"({"created":1})", "1"},
        {"createTasks with ids",
         [](auto &) { return QString::number(run(api().createTasks("e1", "summary", Body::array(), 9))); }, "POST",
         "/api/m/tasks", R"({"eventId":"e1","sessionId":9,"source":"summary","items":[]})", kBearerBody,
         R"({"created":3.0})", "3"},
        {"updateTask", [](auto &) { return show(run(api().updateTask("t1", Body{{"status", "DONE"}}))); }, "PATCH",
         "/api/m/tasks/t1", R"({"status":"DONE"})", kBearerBody, R"({"task":{"id":"t1"}})", R"({"id":"t1"})"},
        {"deleteTask", [](auto &) { return show(run(api().deleteTask("t1"))); }, "DELETE", "/api/m/tasks/t1", "",
         kBearer, "{}", "{}"},

        // home, notifications, search and users
        {"home", [](auto &) { return show(run(api().home())); }, "GET", "/api/m/home", "", kBearer, R"({"stats":{}})",
         R"({"stats":{}})"},
        {"notifications", [](auto &) { return show(run(api().notifications())); }, "GET",
         "/api/notifications?limit=40", "", kBearer, R"({"items":[]})", R"({"items":[]})"},
        {"unreadCount cuts the fraction", [](auto &) { return QString::number(run(api().unreadCount())); }, "GET",
         "/api/notifications/unread-count", "", kBearer, R"({"unread":4.7})", "4"},
        {"readNotifs all", [](auto &) { return show(run(api().readNotifs(true))); }, "POST", "/api/notifications/read",
         R"({"all":true})", kBearerBody, "{}", "{}"},
        {"readNotifs ids", [](auto &) { return show(run(api().readNotifs(false, Body::array({"n1", 2})))); }, "POST",
         "/api/notifications/read", R"({"ids":["n1",2]})", kBearerBody, "{}", "{}"},
        {"deleteNotif", [](auto &) { return show(run(api().deleteNotif("n 1"))); }, "DELETE",
         "/api/notifications/n%201", "", kBearer, "{}", "{}"},
        {"search encodes space and plus", [](auto &) { return show(run(api().search("a b+c&d=é"))); }, "GET",
         "/api/search?q=a+b%2Bc%26d%3D%C3%A9", "", kBearer, R"({"items":[1]})", "[1]"},
        {"suggestUsers", [](auto &) { return show(run(api().suggestUsers("ส~x.y_z-"))); }, "GET",
         "/api/users/suggest?q=%E0%B8%AA~x.y_z-", "", kBearer, R"({"items":["a@b"]})", R"(["a@b"])"},
        {"usersPage", [](auto &) { return show(run(api().usersPage("asc", 1, 25, ""))); }, "GET",
         "/api/users?page=1&pageSize=25&sort&direction=asc", "", kBearer, R"({"items":[]})", R"({"items":[]})"},
        {"createUser", [](auto &) { return show(run(api().createUser(Body{{"email", "x@y"}, {"name", "X"}}))); },
         "POST", "/api/users", R"({"email":"x@y","name":"X"})", kBearerBody, R"({"id":"u9"})", R"({"id":"u9"})"},
        {"deleteUser", [](auto &) { return show(run(api().deleteUser("u9"))); }, "DELETE", "/api/users/u9", "",
         kBearer, "{}", "{}"},

        // documents
        {"docs without event", [](auto &) { return show(run(api().docs())); }, "GET", "/api/docs?standalone=1", "",
         kBearer, R"({"items":[]})", "[]"},
        {"docs of an event, raw id", [](auto &) { return show(run(api().docs("e 1"))); }, "GET",
         "/api/docs?eventId=e%201", "", kBearer, R"({"items":[{"id":"d1"}]})", R"([{"id":"d1"}])"},
        {"files", [](auto &) { return show(run(api().files("shared", "q x+", 50))); }, "GET",
         "/api/docs/files?scope=shared&q=q+x%2B&offset=50&limit=50", "", kBearer, R"({"items":[],"total":0})",
         R"({"items":[],"total":0})"},
        {"files empty search", [](auto &) { return show(run(api().files("all", "", 0))); }, "GET",
         "/api/docs/files?scope=all&q=&offset=0&limit=50", "", kBearer, R"({"total":0})", R"({"total":0})"},
        {"importDoc with event",
         [](auto &) {
             // The options Body is merged after eventId and url, in its own key order. The row
             // without an event shows that eventId is then left out entirely.
             return show(run(api().importDoc("e1", "https://x.test/a?b=1", Body{{"everyone", true}, {"emails", ""}})));
         },
         "POST", "/api/docs/import", R"({"eventId":"e1","url":"https://x.test/a?b=1","everyone":true,"emails":""})",
         kBearerBody, R"({"doc":{"id":"d2"}})", R"({"doc":{"id":"d2"}})"},
        {"importDoc without event", [](auto &) { return show(run(api().importDoc({}, "https://x.test/a"))); }, "POST",
         "/api/docs/import", R"({"url":"https://x.test/a"})", kBearerBody, "{}", "{}"},
        {"deleteDoc", [](auto &) { return show(run(api().deleteDoc("d1"))); }, "DELETE", "/api/docs/d1", "", kBearer,
         "{}", "{}"},
        {"googleConnectUrl", [](auto &) { return run(api().googleConnectUrl()); }, "POST", "/api/google/connect",
         R"({"app":1})", kBearerBody, R"({"url":"https://accounts.test/o?x=1"})", "https://accounts.test/o?x=1"},
    };
    return list;
}
}  // namespace

// Each row starts from a fresh loopback server whose user is signed in with token tok-1 and user
// {"id":"u1"}. That baseline appears in every expected state that is left untouched.
class TstCatalog : public QObject {
    Q_OBJECT
    testenv::Loopback net;
    // Borrowed from net.srv. It is valid only between init and cleanup.
    devserver::TestServer *srv = nullptr;
    // The same credential fake the Api writes to, shared with net. state() reads it.
    std::shared_ptr<fakes::Credentials> creds;

private slots:
    // Runs before every data row, so no row sees a token, stored entry or stub left over from
    // another row.
    void init() {
        net.start();
        srv = net.srv.get();
        creds = net.creds;
        net.signIn();
    }
    void cleanup() { net.stop(); }

    // Each row carries only an index into cases(), named after the case so a failure reports its
    // name.
    void request_data() {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << int(i);
    }
    void request() {
        QFETCH(int, index);
        const Case &c = cases()[size_t(index)];
        Response reply;
        reply.status = c.status;
        reply.headers.emplace_back("Content-Type", "application/json");
        reply.body = c.reply;
        // A wildcard route, so the stub answers whatever path the method builds. The path is then
        // checked through the recorded target.
        srv->on(c.verb, "/api/*", reply);

        // The call goes first; the recorded request is inspected only afterwards.
        QCOMPARE(c.call(*creds), QString::fromUtf8(c.yields));

        // Exactly one request per call. For example, useToken checks the token with a single GET
        // /api/auth/me.
        QCOMPARE(srv->count(), size_t(1));
        const auto r = srv->last();
        QCOMPARE(QString::fromStdString(r.method), QString::fromLatin1(c.verb));
        QCOMPARE(QString::fromStdString(r.target), QString::fromUtf8(c.target));
        QCOMPARE(QString::fromStdString(r.body), QString::fromUtf8(c.body));
        // Everything but what HTTP itself needs.
        QCOMPARE(QString::fromStdString(r.ownHeaderNames()), QString::fromLatin1(c.headers));
        // When present, Content-Type must be exactly application/json, with no charset or other
        // parameter.
        if (const auto ct = r.header("Content-Type")) QCOMPARE(*ct, std::string("application/json"));
        if (const auto auth = r.header("Authorization")) {
            // useToken sends the token it checks; everything else the one held.
            const std::string want = QByteArray(c.name) == "useToken" ? "Bearer t6" : "Bearer tok-1";
            QCOMPARE(*auth, want);
        }
    }

    // One check on every way a token comes in: a token that could inject a header or that
    // would break every later request is a failed request, and nothing is kept or sent.
    void tokensAreCheckedOnEveryWayIn_data() {
        // way picks the call that receives the token; accepted says whether the token must be
        // taken.
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("accepted");
        // The limit lies between 8192 and 8193 characters. Control characters, spaces, non-ASCII
        // and the empty string are refused. All visible ASCII is allowed.
        const QList<QPair<const char *, QString>> tokens{
            {"CR LF", QStringLiteral("t7\r\nX-Injected: 1")},
            {"LF", QStringLiteral("t7\nX")},
            {"1 MB", QString(1 << 20, QLatin1Char('a'))},
            {"one past 8 KiB", QString(8193, QLatin1Char('a'))},
            {"space", QStringLiteral("t 7")},
            {"not ASCII", QStringLiteral("t\u00e9")},
            {"empty", QString()},
            {"8 KiB", QString(8192, QLatin1Char('a'))},
            {"every visible character", QStringLiteral("!~azAZ09\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}")},
        };
        // Five ways times nine tokens gives 45 rows. Only "8 KiB" and "every visible character"
        // must be accepted.
        for (const char *way : {"login", "registerVerify", "forgotVerify", "changePassword", "useToken"})
            for (const auto &[name, token] : tokens)
                QTest::addRow("%s, %s", way, name) << QString::fromLatin1(way) << token
                                                  << (QByteArray(name) == "8 KiB" || QByteArray(name) == "every visible character");
    }
    void tokensAreCheckedOnEveryWayIn() {
        QFETCH(QString, way);
        QFETCH(QString, token);
        QFETCH(bool, accepted);
        // Every POST answers with the token under test, so login, registerVerify, forgotVerify and
        // changePassword each receive it from the server.
        const Body reply{{"token", token.toStdString()}, {"user", {{"id", "u9"}}}};
        srv->on("POST", "/api/*", Response::json(200, reply.dump()));
        // useToken receives the token from the caller instead and checks it with this GET.
        srv->on("GET", "/api/auth/me", Response::json(200, R"({"user":{"id":"u9"}})"));
        // Snapshot of the tok-1 baseline, to show that a refused token changes nothing.
        const QString before = state(*creds);
        try {
            // Only the branch matching way runs. Each one throws ApiError when the token is
            // refused.
            if (way == "login") run(api().login("a@b.c", "pw"));
            if (way == "registerVerify") run(api().registerVerify("a@b.c", "1"));
            if (way == "forgotVerify") run(api().forgotVerify("a@b.c", "1", "np"));
            if (way == "changePassword") run(api().changePassword("old", "new"));
            if (way == "useToken") run(api().useToken(token));
            QVERIFY2(accepted, "a token that fails the check was taken");
        } catch (const ApiError &e) {
            QVERIFY2(!accepted, qPrintable(e.toString()));
            // The server answered 200, yet the call fails with request_failed. The refusal is the
            // client's own, made after the reply.
            QCOMPARE(e.toString(), "ApiError(200, request_failed)");
        }
        if (!accepted) {
            // Memory, the credential store and the stored user are all left as they were before
            // the call.
            QCOMPARE(state(*creds), before);
            // useToken refuses before anything goes out.
            QCOMPARE(srv->count(), size_t(way == "useToken" ? 0 : 1));
            return;
        }
        // An accepted token is held in memory and stored character for character, even at 8192
        // characters.
        QCOMPARE(api().token().value(), token);
        QCOMPARE(creds->entries["token"], token);
        // The token went out as it is, in one header of its own.
        srv->on("GET", "/api/events", Response::json(200, R"({"items":[]})"));
        // A later signed-in request shows the token that was actually sent, not just the one that
        // was kept.
        run(api().events());
        QCOMPARE(QString::fromStdString(srv->last().header("Authorization").value()), "Bearer " + token);
    }

    // Only the part after the last dot counts, without regard to case. "a.b.docx" maps through
    // docx, while "gz" is not in the table. No extension, or an empty one, gives
    // application/octet-stream.
    void mimeTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("capital PDF") << "Report.PDF" << "application/pdf";
        QTest::newRow("docx") << "a.b.docx" << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        QTest::newRow("m4a") << "c0.m4a" << "audio/mp4";
        QTest::newRow("jpeg") << "x.JPEG" << "image/jpeg";
        QTest::newRow("double extension") << "backup.tar.gz" << "application/octet-stream";
        QTest::newRow("no dot") << "README" << "application/octet-stream";
        QTest::newRow("ends in dot") << "file." << "application/octet-stream";
        QTest::newRow("not listed") << "song.flac" << "application/octet-stream";
    }
    void mimeTable() {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        // Called on the class without an instance or server, as a pure name-to-type lookup.
        QCOMPARE(Api::_mimeOf(name), mime);
    }
};

// Needs no GUI application: every check goes through the loopback server and the platform fakes.
QTEST_GUILESS_MAIN(TstCatalog)
#include "tst_catalog.moc"
