// Sharing: the people of an event and of one file, added by e-mail and removed by entry id.
// A file is visible to the people it or its event is shared with (see docVisibleTo).
#include <regex>

#include "backend.h"
#include "routes_store.h"

namespace devserver {

namespace {
const json *ownedTarget(Backend &b, const char *list, const std::string &id, const std::string &user) {
    // The search stops at the first item with that id. The item is returned only if the user owns
    // it, so a missing target and someone else's target both end in the same 404.
    for (const auto &x : listOf(b, list))
        if (x.value("id", "") == id) return x.value("owner", "") == user ? &x : nullptr;
    return nullptr;
}

// joined reports whether any account has the shared address. The name is added only when that
// account has one.
Response listShares(Backend &b, const std::string &kind, const std::string &target) {
    json items = json::array();
    for (const auto &s : listOf(b, "shares")) {
        if (s.value("kind", "") != kind || s.value("target", "") != target) continue;
        json e = {{"id", s["id"]}, {"email", s["email"]}};
        const json *u = b.userByEmail(s.value("email", ""));
        if (u && u->contains("name")) e["name"] = (*u)["name"];
        e["joined"] = u != nullptr;
        items.push_back(e);
    }
    return Backend::ok({{"items", items}});
}

// The backend splits the text into addresses; one bad address refuses the whole request.
Response addShares(Backend &b, Call &c, const std::string &kind, const std::string &target) {
    const json body = c.body();
    // emails must be one string of addresses, not an array.
    if (!body.is_object() || !body.contains("emails") || !body["emails"].is_string())
        return Backend::err(400, "bad_request");
    static const std::regex sep("[\\s,;]+");
    static const std::regex address("[^@\\s]+@[^@\\s]+\\.[^@\\s]+");
    const std::string text = body["emails"];
    std::vector<std::string> emails;
    for (std::sregex_token_iterator it(text.begin(), text.end(), sep, -1), end; it != end; ++it) {
        const std::string e = lower(it->str());
        if (e.empty()) continue;
        // Every address is checked before any is stored, so a refused request adds nothing.
        if (!std::regex_match(e, address)) return Backend::err(400, "invalid_email");
        emails.push_back(e);
    }
    // Input made only of separators, or empty input, has no addresses and is refused.
    if (emails.empty()) return Backend::err(400, "invalid_email");
    int added = 0;
    auto &shares = listOf(b, "shares");
    for (const auto &e : emails) {
        bool known = false;
        // Pushed entries join shares at once, so an address repeated within one request is added
        // once. added counts only new entries.
        for (const auto &s : shares)
            known = known || (s.value("kind", "") == kind && s.value("target", "") == target && s.value("email", "") == e);
        if (known) continue;
        shares.push_back({{"id", b.newId("sh")}, {"kind", kind}, {"target", target}, {"email", e}, {"by", c.userId}});
        ++added;
    }
    return Backend::ok({{"added", added}});
}

Response removeShare(Backend &b, const std::string &kind, const std::string &target, const std::string &id) {
    auto &shares = listOf(b, "shares");
    for (auto it = shares.begin(); it != shares.end(); ++it)
        if (it->value("id", "") == id && it->value("kind", "") == kind && it->value("target", "") == target) {
            shares.erase(it);
            return Backend::ok({{"ok", true}});
        }
    return Backend::err(404, "not_found");
}

template <typename Fn>
Response onOwned(Backend &b, Call &c, const char *list, Fn fn) {
    // The ownership check runs before fn, so no share is read or changed for a target the caller
    // does not own.
    if (!ownedTarget(b, list, c.arg(1), c.userId)) return Backend::err(404, "not_found");
    return fn();
}
}  // namespace

DEVSERVER_ROUTES(shareRoutes) {
    b.route("GET", "/events/([^/]+)/members", [](Backend &be, Call &c) {
        return onOwned(be, c, "events", [&] { return listShares(be, "event", c.arg(1)); });
    });
    b.route("POST", "/events/([^/]+)/members", [](Backend &be, Call &c) {
        return onOwned(be, c, "events", [&] { return addShares(be, c, "event", c.arg(1)); });
    });
    b.route("DELETE", "/events/([^/]+)/members/([^/]+)", [](Backend &be, Call &c) {
        return onOwned(be, c, "events", [&] { return removeShare(be, "event", c.arg(1), c.arg(2)); });
    });
    b.route("GET", "/docs/([^/]+)/shares", [](Backend &be, Call &c) {
        return onOwned(be, c, "docs", [&] { return listShares(be, "doc", c.arg(1)); });
    });
    b.route("POST", "/docs/([^/]+)/shares", [](Backend &be, Call &c) {
        return onOwned(be, c, "docs", [&] { return addShares(be, c, "doc", c.arg(1)); });
    });
    b.route("DELETE", "/docs/([^/]+)/shares/([^/]+)", [](Backend &be, Call &c) {
        return onOwned(be, c, "docs", [&] { return removeShare(be, "doc", c.arg(1), c.arg(2)); });
    });
}

// How a user sees a document: "owner", "file" or "event" (shared that way), or "" (not at all).
std::string docAccess(Backend &b, const json &doc, const std::string &user) {
    // Order matters: the owner wins, then a direct document share returns at once. An event share
    // is only remembered, so it never hides a direct one.
    if (doc.value("owner", "") == user) return "owner";
    const json *me = b.userById(user);
    const std::string email = me ? lower(me->value("email", "")) : "";
    std::string via;
    for (const auto &s : listOf(b, "shares")) {
        // Shares store lowercased addresses, matched here against the user's lowercased e-mail. A
        // user with no e-mail matches no share.
        if (email.empty() || s.value("email", "") != email) continue;
        if (s.value("kind", "") == "doc" && s.value("target", "") == doc.value("id", "")) return "file";
        // A document without an eventId never matches an event share.
        if (s.value("kind", "") == "event" && !doc.value("eventId", "").empty() &&
            s.value("target", "") == doc.value("eventId", ""))
            via = "event";
    }
    if (!via.empty()) return via;
    const auto &aud = doc.contains("audience") ? doc["audience"] : json::object();
    // audience.everyone grants "event" access even without any share.
    return aud.value("everyone", false) ? "event" : "";
}

}  // namespace devserver
