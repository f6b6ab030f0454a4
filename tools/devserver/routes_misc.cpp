// Tasks (the flat list, pages with filters, sorting and counts, changes), the task catalogue
// and assignable people, notifications, transcript search and the organisation's users.
#include <cstdio>

#include "backend.h"
#include "routes_store.h"

namespace devserver {

namespace {
// Reads a query parameter as an int and clamps it to [lo, hi]. An absent or empty value gives the
// fallback, and so does text that std::stoi rejects by throwing. For example pageSize=500 with
// 1..100 gives 100, and pageSize=abc gives 25. A leading number is still taken, so "12x" reads as
// 12.
int intParam(const Call &c, const char *name, int fallback, int lo, int hi) {
    try {
        const auto v = c.req.param(name);
        return v && !v->empty() ? std::clamp(std::stoi(*v), lo, hi) : fallback;
    } catch (const std::exception &) {
        return fallback;
    }
}

// Returns the public view of the caller's own record, plus that of every user whose org.id equals
// the caller's org id. Entries come out in db order.
json orgUsers(Backend &b, const std::string &user) {
    json out = json::array();
    const json *me = b.userById(user);
    // The org id is "" when the user is unknown, has no org, or the org is not an object.
    const std::string org = me && me->contains("org") && (*me)["org"].is_object() ? (*me)["org"].value("id", "") : "";
    for (const auto &u : b.db["users"]) {
        const bool same = u.contains("org") && u["org"].is_object() && u["org"].value("id", "") == org;
        // The !org.empty() test stops users without an org from matching one another through their
        // shared "" id. Such a caller gets only their own record.
        if (u.value("id", "") == user || (!org.empty() && same)) out.push_back(b.publicUser(u));
    }
    return out;
}

// True only when the user record exists and its role is exactly "OWNER". An unknown user is never
// an owner.
bool isOwner(Backend &b, const std::string &user) {
    const json *me = b.userById(user);
    return me && me->value("role", "") == "OWNER";
}

// A missing key or a non-string value, such as a number or null, reads as "". Fields like that
// compare equal to each other in filters and sorts.
std::string text(const json &t, const char *key) {
    const auto it = t.find(key);
    return it != t.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string taskStatus(const json &t) {
    if (t.value("done", false) == true) return "DONE";
    const std::string s = text(t, "status");
    return s.empty() ? "TODO" : s;
}

// The task as the client sees it: the creator's name filled in.
json shown(Backend &b, json t) {
    // Only a task without a creator gets one: its owner's name, or "" if the owner is not in the
    // db. t is a by-value copy, so the stored task is not changed.
    if (!t.contains("creator")) {
        const json *owner = b.userById(text(t, "owner"));
        t["creator"] = owner ? owner->value("name", "") : "";
    }
    return t;
}

// One page of the user's tasks ("mine": made by or assigned to them) or the organisation's
// ("all"), counted per status before the status filter.
Response taskPage(Backend &be, Call &c) {
    const std::string who = c.req.paramDecoded("who").value_or("mine");
    const std::string status = c.req.paramDecoded("status").value_or("all");
    const auto eventId = c.req.paramDecoded("eventId");
    const std::string sort = c.req.paramDecoded("sort").value_or("createdAt");
    // Only the exact value "desc" sorts descending. It is also the default here, while /users
    // defaults to ascending.
    const bool desc = c.req.paramDecoded("direction").value_or("desc") == "desc";
    const int pageSize = intParam(c, "pageSize", 25, 1, 100);
    std::vector<std::string> org;
    // The organisation's user ids, the caller included. They are used below to decide which tasks
    // "all" may show.
    for (const auto &u : orgUsers(be, c.userId)) org.push_back(u.value("id", ""));
    // A status outside these four keys still counts toward "all", but it gets no key of its own.
    json counts = {{"all", 0}, {"TODO", 0}, {"IN_PROGRESS", 0}, {"DONE", 0}, {"CANCELLED", 0}};
    std::vector<const json *> hits;
    for (const auto &t : listOf(be, "tasks")) {
        const std::string owner = text(t, "owner");
        // "mine" covers tasks the caller owns or is assigned to. Any value of who other than "all"
        // behaves as "mine".
        const bool mine = owner == c.userId || text(t, "assigneeId") == c.userId;
        const bool inOrg = std::find(org.begin(), org.end(), owner) != org.end();
        if (!(who == "all" ? inOrg || mine : mine)) continue;
        // The event filter runs before counting, so the counts describe the chosen event only.
        if (eventId && text(t, "eventId") != *eventId) continue;
        const std::string st = taskStatus(t);
        counts["all"] = counts["all"].get<int>() + 1;
        if (counts.contains(st)) counts[st] = counts[st].get<int>() + 1;
        if (status != "all" && st != status) continue;
        // Pointers into the db's task array. They stay valid because nothing in this handler
        // changes the list.
        hits.push_back(&t);
    }
    // An unknown sort key falls back to createdAt, so a client cannot sort by an arbitrary field.
    const std::string key = sort == "createdAt" || sort == "dueAt" || sort == "status" || sort == "text" ||
                                    sort == "event" || sort == "assignee"
                                ? sort
                                : "createdAt";
    // "status" sorts by the derived status; every other key sorts by the lowercased text of that
    // task field. Non-string values compare as "" and group together. stable_sort keeps db order
    // among equal keys.
    std::stable_sort(hits.begin(), hits.end(), [&](const json *a, const json *b2) {
        const std::string x = key == "status" ? taskStatus(*a) : lower(text(*a, key.c_str()));
        const std::string y = key == "status" ? taskStatus(*b2) : lower(text(*b2, key.c_str()));
        // Swapping the operands for descending order keeps a strict weak ordering, which
        // std::stable_sort requires.
        return desc ? y < x : x < y;
    });
    const int total = static_cast<int>(hits.size());
    // Ceiling division with a floor of one page. 51 hits at 25 per page give (51+24)/25 = 3 pages,
    // and 0 hits still give 1.
    const int totalPages = std::max(1, (total + pageSize - 1) / pageSize);
    // The page is read only after totalPages is known, so a too-high page is clamped to the last
    // one instead of returning an empty list.
    const int page = intParam(c, "page", 1, 1, totalPages);
    json items = json::array();
    // Page 3 of 51 hits at 25 per page runs i from 50 to 50 and yields one item.
    for (int i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i) items.push_back(shown(be, *hits[i]));
    return Backend::ok(
        {{"items", items}, {"page", page}, {"total", total}, {"totalPages", totalPages}, {"counts", counts}});
}
}  // namespace

DEVSERVER_ROUTES(miscRoutes) {
    // With a page: one page of tasks; without: all of the user's tasks (of one event when given).
    b.route("GET", "/m/tasks", [](Backend &be, Call &c) {
        // Any page parameter, even an empty one, selects paged mode.
        if (c.req.param("page")) return taskPage(be, c);
        const auto eventId = c.req.paramDecoded("eventId");
        json items = json::array();
        for (const auto &t : listOf(be, "tasks")) {
            // This unpaged list holds only tasks the caller owns. Tasks merely assigned to them
            // appear only in the paged "mine" view.
            if (text(t, "owner") != c.userId) continue;
            if (eventId && text(t, "eventId") != *eventId) continue;
            items.push_back(shown(be, t));
        }
        return Backend::ok({{"items", items}});
    });

    b.route("POST", "/m/tasks", [](Backend &be, Call &c) {
        const json body = c.body();
        // items must be an array. Everything else in the body is optional.
        if (!body.is_object() || !body.contains("items") || !body["items"].is_array())
            return Backend::err(400, "bad_request");
        std::string eventName;
        // A missing eventId is stored as null on every created task. A non-string eventId is
        // stored as given but gets no event name.
        const json eventId = body.value("eventId", json(nullptr));
        // The event name comes from the last event with that id. An unknown id leaves the name
        // empty, so no "event" field is set.
        if (eventId.is_string())
            for (const auto &e : listOf(be, "events"))
                if (e.value("id", "") == eventId.get<std::string>()) eventName = e.value("name", "");
        int created = 0;
        for (const auto &item : body["items"]) {
            // Items without non-empty string text are skipped silently. created counts only the
            // tasks actually stored.
            if (!item.is_object() || !item.contains("text") || !item["text"].is_string() ||
                item["text"].get<std::string>().empty())
                continue;
            // The copy keeps any extra client fields. The assignments below then overwrite id,
            // status, done, eventId, sessionId, source, createdAt and owner.
            json t = item;
            t["id"] = be.newId("t");
            t["status"] = item.value("status", "TODO");
            t["done"] = t["status"] == "DONE";
            t["eventId"] = eventId;
            if (!eventName.empty()) t["event"] = eventName;
            t["sessionId"] = body.value("sessionId", json(nullptr));
            t["source"] = body.value("source", "manual");
            t["createdAt"] = Backend::nowIso();
            t["owner"] = c.userId;
            listOf(be, "tasks").push_back(t);
            ++created;
        }
        return Backend::ok({{"created", created}});
    });

    b.route("PATCH", "/m/tasks/([^/]+)", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        for (auto &t : listOf(be, "tasks")) {
            // Only the owner may patch, and an assignee gets 404. Every body key except id and
            // owner is merged as given.
            if (t.value("id", "") != c.arg(1) || t.value("owner", "") != c.userId) continue;
            for (auto it = body.begin(); it != body.end(); ++it)
                if (it.key() != "id" && it.key() != "owner") t[it.key()] = it.value();
            // done is recomputed only when the body has status. A body that sets only done writes
            // it directly, and taskStatus then follows done.
            if (body.contains("status")) t["done"] = t["status"] == "DONE";
            return Backend::ok({{"task", t}});
        }
        return Backend::err(404, "not_found");
    });

    b.route("DELETE", "/m/tasks/([^/]+)", [](Backend &be, Call &c) {
        auto &tasks = listOf(be, "tasks");
        for (auto it = tasks.begin(); it != tasks.end(); ++it)
            if (it->value("id", "") == c.arg(1) && it->value("owner", "") == c.userId) {
                tasks.erase(it);
                return Backend::ok({{"ok", true}});
            }
        return Backend::err(404, "not_found");
    });

    b.route("GET", "/m/tasks/catalog", [](Backend &be, Call &c) {
        // Without eventId the target is "". A task whose eventId is null does not equal "", so it
        // never appears; only tasks whose eventId is literally "" would match.
        const std::string eventId = c.req.paramDecoded("eventId").value_or("");
        int open = 0;
        json texts = json::array();
        for (const auto &t : listOf(be, "tasks")) {
            if (t.value("owner", "") != c.userId || !t.contains("eventId") || t["eventId"] != eventId) continue;
            texts.push_back(t.value("text", ""));
            // Uses the raw done and status fields, not taskStatus. A task counts as open unless
            // done is true or its status is CANCELLED.
            if (!t.value("done", false) && t.value("status", "") != "CANCELLED") ++open;
        }
        return Backend::ok({{"open", open}, {"texts", texts}});
    });

    b.route("GET", "/m/task-members", [](Backend &be, Call &c) {
        json items = json::array();
        for (const auto &u : orgUsers(be, c.userId))
            items.push_back({{"id", u.value("id", "")}, {"name", u.value("name", "")}, {"email", u.value("email", "")}});
        // canAssign follows the caller's OWNER role. The member list itself is the same for every
        // role.
        return Backend::ok({{"items", items}, {"canAssign", isOwner(be, c.userId)}});
    });

    b.route("GET", "/notifications", [](Backend &be, Call &c) {
        // limit ranges 1..200, default 40. It caps only items: unread counts every notification
        // the caller owns, listed or not.
        const int limit = intParam(c, "limit", 40, 1, 200);
        json items = json::array();
        int unread = 0;
        for (const auto &n : listOf(be, "notifications")) {
            if (n.value("owner", "") != c.userId) continue;
            unread += !n.value("read", false);
            if (static_cast<int>(items.size()) < limit) items.push_back(n);
        }
        return Backend::ok({{"items", items}, {"unread", unread}});
    });

    b.route("POST", "/notifications/read", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        // all=true marks every one of the caller's notifications. Otherwise only those whose id
        // equals an entry of ids are marked, compared as JSON values, so "5" and 5 differ.
        const bool all = body.value("all", false);
        const json ids = body.value("ids", json::array());
        int changed = 0;
        for (auto &n : listOf(be, "notifications")) {
            if (n.value("owner", "") != c.userId) continue;
            bool hit = all;
            for (const auto &id : ids) hit = hit || (n.contains("id") && n["id"] == id);
            // changed counts only notifications that flip from unread, so repeating a request
            // reports 0.
            if (hit && !n.value("read", false)) {
                n["read"] = true;
                ++changed;
            }
        }
        return Backend::ok({{"ok", true}, {"changed", changed}});
    });

    b.route("DELETE", "/notifications/([^/]+)", [](Backend &be, Call &c) {
        auto &list = listOf(be, "notifications");
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->value("id", "") == c.arg(1) && it->value("owner", "") == c.userId) {
                list.erase(it);
                return Backend::ok({{"ok", true}});
            }
        return Backend::err(404, "not_found");
    });

    // Transcript lines that hold the words, with where they are, over the user's sessions.
    b.route("GET", "/search", [](Backend &be, Call &c) {
        // The query is lowercased, so matching is a case-insensitive substring test. An empty
        // query returns no items without scanning sessions.
        const std::string q = lower(c.req.paramDecoded("q").value_or(""));
        json items = json::array();
        if (q.empty()) return Backend::ok({{"items", items}});
        for (const auto &s : listOf(be, "sessions")) {
            if (s.value("owner", "") != c.userId || !s.contains("segments") || !s["segments"].is_array()) continue;
            for (const auto &seg : s["segments"]) {
                if (!seg.is_object() || lower(seg.value("text", "")).find(q) == std::string::npos) continue;
                // Minutes are not wrapped into hours: 3725 s formats as "62:05".
                const int at = seg.value("startSec", 0);
                char ts[16];
                std::snprintf(ts, sizeof ts, "%02d:%02d", at / 60, at % 60);
                items.push_back({{"sessionId", s["id"]}, {"title", s.value("title", "")},
                                 {"event", s.value("event", "")}, {"ts", ts}, {"snippet", seg.value("text", "")},
                                 {"startSec", at}});
            }
        }
        return Backend::ok({{"items", items}});
    });

    // People to share with: the organisation's users and the addresses shared with before.
    b.route("GET", "/users/suggest", [](Backend &be, Call &c) {
        const std::string q = lower(c.req.paramDecoded("q").value_or(""));
        json items = json::array();
        // Linear scan of the entries collected so far; it keeps each address from being suggested
        // twice.
        auto seen = [&items](const std::string &email) {
            for (const auto &i : items)
                if (i.value("email", "") == email) return true;
            return false;
        };
        for (const auto &u : orgUsers(be, c.userId)) {
            const std::string email = u.value("email", "");
            // The caller is never suggested to themselves.
            if (u.value("id", "") == c.userId || seen(lower(email))) continue;
            // An org user matches when the query occurs in their lowercased e-mail or name. An
            // empty query matches everyone.
            if (!q.empty() && lower(email).find(q) == std::string::npos && lower(u.value("name", "")).find(q) == std::string::npos)
                continue;
            json s = {{"email", email}, {"source", "org"}};
            if (u.contains("name")) s["name"] = u["name"];
            items.push_back(s);
        }
        // Only addresses the caller shared with are added, after every org user. A duplicate of an
        // org address is skipped.
        for (const auto &sh : listOf(be, "shares")) {
            const std::string email = sh.value("email", "");
            if (sh.value("by", "") != c.userId || seen(email)) continue;
            if (!q.empty() && email.find(q) == std::string::npos) continue;
            items.push_back({{"email", email}, {"source", "recent"}});
        }
        // The cap is applied after both passes, so org users take the first of the 10 places.
        if (items.size() > 10) items.erase(items.begin() + 10, items.end());
        return Backend::ok({{"items", items}});
    });

    b.route("GET", "/users", [](Backend &be, Call &c) {
        // Only an OWNER may list users, and the list is the caller's organisation from orgUsers.
        if (!isOwner(be, c.userId)) return Backend::err(403, "forbidden");
        const int pageSize = intParam(c, "pageSize", 20, 1, 100);
        json all = orgUsers(be, c.userId);
        const std::string sort = c.req.paramDecoded("sort").value_or("name");
        const bool desc = c.req.paramDecoded("direction").value_or("asc") == "desc";
        std::stable_sort(all.begin(), all.end(), [&](const json &a, const json &b2) {
            // Any field name is accepted as the sort key. A missing field sorts as "".
            const std::string x = lower(a.value(sort, "")), y = lower(b2.value(sort, ""));
            return desc ? y < x : x < y;
        });
        const int total = static_cast<int>(all.size());
        // Same ceiling-division paging as the task page: 41 users at 20 per page give 3 pages.
        const int totalPages = std::max(1, (total + pageSize - 1) / pageSize);
        const int page = intParam(c, "page", 1, 1, totalPages);
        json items = json::array();
        for (int i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i) items.push_back(all[i]);
        return Backend::ok({{"items", items}, {"page", page}, {"totalPages", totalPages}, {"total", total}});
    });

    b.route("POST", "/users", [](Backend &be, Call &c) {
        if (!isOwner(be, c.userId)) return Backend::err(403, "forbidden");
        const json body = c.body();
        // The only format check is a string containing '@'.
        if (!body.is_object() || !body.contains("email") || !body["email"].is_string() ||
            body["email"].get<std::string>().find('@') == std::string::npos)
            return Backend::err(400, "invalid_email");
        // An e-mail already in use gives 409 before anything is stored.
        if (be.userByEmail(body["email"])) return Backend::err(409, "email_taken");
        const json *me = be.userById(c.userId);
        // The new MEMBER copies the caller's org object, so orgUsers places them in the same
        // organisation.
        json u = {{"id", be.newId("u")},
                  {"name", body.value("name", "")},
                  {"email", body["email"]},
                  {"role", "MEMBER"},
                  {"org", me ? me->value("org", json::object()) : json::object()},
                  {"hasPassword", body.contains("password")}};
        if (body.contains("password") && body["password"].is_string()) u["password"] = body["password"];
        be.db["users"].push_back(u);
        // publicUser is returned, not the stored record, which may hold the password.
        return Backend::ok({{"user", be.publicUser(u)}});
    });

    b.route("DELETE", "/users/([^/]+)", [](Backend &be, Call &c) {
        if (!isOwner(be, c.userId)) return Backend::err(403, "forbidden");
        // An owner cannot delete their own record, so the caller's account stays in the db.
        if (c.arg(1) == c.userId) return Backend::err(409, "cannot_remove_self");
        auto &users = be.db["users"];
        for (auto it = users.begin(); it != users.end(); ++it)
            if (it->value("id", "") == c.arg(1)) {
                users.erase(it);
                return Backend::ok({{"ok", true}});
            }
        return Backend::err(404, "not_found");
    });
}

}  // namespace devserver
