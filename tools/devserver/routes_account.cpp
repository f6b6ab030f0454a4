// The signed-in account: profile, password change, deletion, storage figures; members waiting
// for approval; demo members and one notification of every type for the demo account.
#include "backend.h"
#include "routes_store.h"

namespace devserver {

namespace {
void seed(Backend &b) {
    const json org = {{"id", "o1"}, {"name", "Demo Co."}};
    b.db["users"].push_back({{"id", "u2"}, {"name", "Somchai Prasert"}, {"email", "somchai@tovimbra.test"},
                             {"password", "member-pass-1"}, {"role", "MEMBER"}, {"org", org}, {"hasPassword", true},
                             {"status", "active"}, {"createdAt", "2026-03-02T09:00:00Z"}});
    b.db["users"].push_back({{"id", "u3"}, {"name", "Mina Kato"}, {"email", "mina@tovimbra.test"},
                             {"password", "member-pass-2"}, {"role", "OWNER"}, {"org", org}, {"hasPassword", true},
                             {"status", "active"}, {"createdAt", "2026-05-14T09:00:00Z"}});
    b.db["users"].push_back({{"id", "u4"}, {"name", "Jonas Weber"}, {"email", "jonas@tovimbra.test"},
                             {"role", "MEMBER"}, {"org", org}, {"hasPassword", false}, {"status", "pending"},
                             {"createdAt", "2026-12-01T09:00:00Z"}});

    using namespace std::chrono;
    const auto ago = [](minutes m) { return Backend::nowIso(system_clock::now() - m); };
    json &list = listOf(b, "notifications");
    list.push_back({{"id", "n1"}, {"owner", "u1"}, {"type", "event_shared"}, {"read", false},
                    {"createdAt", ago(minutes(3))},
                    {"data", {{"byName", "Mina Kato"}, {"eventId", "e2"}, {"eventName", "Customer interview: Siam Foods"},
                              {"eventKind", "INTERVIEW"}}}});
    list.push_back({{"id", "n2"}, {"owner", "u1"}, {"type", "file_shared"}, {"read", false},
                    {"createdAt", ago(minutes(42))},
                    {"data", {{"byName", "Somchai Prasert"}, {"docName", "Q4 budget.xlsx"}}}});
    list.push_back({{"id", "n3"}, {"owner", "u1"}, {"type", "file_added"}, {"read", false},
                    {"createdAt", ago(minutes(60 * 5))},
                    {"data", {{"byName", "Mina Kato"}, {"docName", "Agenda.pdf"}, {"eventId", "e1"},
                              {"eventName", "Weekly product sync"}, {"eventKind", "MEETING"}}}});
    list.push_back({{"id", "n4"}, {"owner", "u1"}, {"type", "file_added"}, {"read", true},
                    {"createdAt", ago(minutes(60 * 26))},
                    {"data", {{"byName", "Somchai Prasert"}, {"docName", "Style guide.docx"}}}});
    list.push_back({{"id", "n5"}, {"owner", "u1"}, {"type", "session_failed"}, {"read", false},
                    {"createdAt", ago(minutes(60 * 30))},
                    {"data", {{"sessionId", "s2"}, {"title", "Quarterly review"}, {"eventId", "e4"},
                              {"eventName", "Quarterly review"}, {"eventKind", "MEETING"}}}});
    list.push_back({{"id", "n6"}, {"owner", "u1"}, {"type", "session_done"}, {"read", true},
                    {"createdAt", ago(minutes(60 * 24 * 3))},
                    {"data", {{"sessionId", "s1"}, {"title", "Sync, part 1"}, {"eventId", "e3"},
                              {"eventName", "Research study, round 2"}, {"eventKind", "STUDY"}}}});
}
}  // namespace

DEVSERVER_ROUTES(accountRoutes) {
    seed(b);

    // Only a trimmed, non-empty name is stored; a body that is not an object and a name of only
    // spaces both end in invalid_input.
    b.route("PATCH", "/auth/profile", [](Backend &be, Call &c) {
        const json body = c.body();
        // The id comes from the caller's token; the lookup is null when that user has since been
        // deleted, which gives 401.
        json *u = be.userById(c.userId);
        if (!u) return Backend::err(401, "unauthorized");
        const std::string name = body.is_object() ? trim(textOf(body, "name")) : std::string();
        if (name.empty()) return Backend::err(400, "invalid_input");
        (*u)["name"] = name;
        return Backend::ok({{"user", be.publicUser(*u)}});
    });

    // A new session: the old token stops working.
    b.route("POST", "/auth/change-password", [](Backend &be, Call &c) {
        const json body = c.body();
        json *u = be.userById(c.userId);
        if (!u) return Backend::err(401, "unauthorized");
        if (!body.is_object()) return Backend::err(400, "bad_request");
        const std::string next = textOf(body, "newPassword");
        // The current password is asked for only when the account already has one, so an account
        // without a password can set a first one without it. This check runs before the length
        // check, so a wrong current password with a short new one reports wrong_password.
        if (u->value("hasPassword", false) && u->value("password", "") != textOf(body, "currentPassword"))
            return Backend::err(400, "wrong_password");
        if (next.size() < 8) return Backend::err(400, "password_too_short");
        (*u)["password"] = next;
        (*u)["hasPassword"] = true;
        // Tokens map each token to its user's id. Every token of this user is removed before a
        // single new one is issued, which signs out all of the user's other sessions.
        json &tokens = be.db["tokens"];
        // erase hands back the following entry, so the iterator advances by itself only when
        // nothing was erased.
        for (auto it = tokens.begin(); it != tokens.end();)
            it = it.value() == c.userId ? tokens.erase(it) : std::next(it);
        return Backend::ok({{"token", be.newToken(c.userId)}, {"user", be.publicUser(*u)}});
    });

    b.route("DELETE", "/auth/account", [](Backend &be, Call &c) {
        const json body = c.body();
        json *u = be.userById(c.userId);
        if (!u) return Backend::err(401, "unauthorized");
        if (!body.is_object()) return Backend::err(400, "bad_request");
        // An account with a password confirms deletion with that password. An account without one
        // must type its e-mail address, which is trimmed and then compared exactly, case included.
        if (u->value("hasPassword", false)) {
            if (u->value("password", "") != textOf(body, "password")) return Backend::err(400, "wrong_password");
        } else if (trim(textOf(body, "confirm")) != u->value("email", "")) {
            return Backend::err(400, "email_mismatch");
        }
        // The id is copied first because the user entry it would otherwise be read from is erased
        // below.
        const std::string id = c.userId;
        auto &users = be.db["users"];
        // The loop stops at the first match, because erase invalidates the iterator it was
        // walking.
        for (auto it = users.begin(); it != users.end(); ++it)
            if (it->value("id", "") == id) {
                users.erase(it);
                break;
            }
        json &tokens = be.db["tokens"];
        // The tokens go as well, so the deleted user's old tokens no longer resolve to anyone.
        for (auto it = tokens.begin(); it != tokens.end();) it = it.value() == id ? tokens.erase(it) : std::next(it);
        return Backend::ok({{"ok", true}});
    });

    b.route("GET", "/m/storage", [](Backend &, Call &) {
        // These are fixed figures that stay the same whatever documents are stored. The plan name
        // is given in three languages.
        return Backend::ok({{"used", 1610612736LL},
                            {"quota", 5368709120LL},
                            {"plan", "Team"},
                            {"planName", {{"th", "ทีม"}, {"en", "Team"}, {"ja", "チーム"}}},
                            {"sttUsedMinutes", 312},
                            {"sttMinutes", 1200},
                            {"audioRetentionDays", 30}});
    });

    b.route("POST", "/org/members/([^/]+)/approve", [](Backend &be, Call &c) {
        const json *me = be.userById(c.userId);
        // Only an OWNER may approve. An unknown caller also gets 403, not 401.
        if (!me || me->value("role", "") != "OWNER") return Backend::err(403, "forbidden");
        // arg(1) is the member id captured by the path's group.
        json *u = be.userById(c.arg(1));
        if (!u) return Backend::err(404, "not_found");
        (*u)["status"] = "active";
        return Backend::ok({{"ok", true}});
    });
}

}  // namespace devserver
