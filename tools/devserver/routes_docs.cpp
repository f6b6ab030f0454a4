// Documents: upload (kept on disk), link import, lists of an event and of the files tab,
// deletion, the cloud-drive connection address and the file downloads themselves.
#include <fstream>
#include <sstream>

#include "backend.h"
#include "routes_store.h"

namespace devserver {

namespace {
json &docsOf(Backend &b) { return listOf(b, "docs"); }

std::string nameOf(Backend &b, const std::string &userId) {
    const json *u = b.userById(userId);
    return u ? u->value("name", u->value("email", "")) : "";
}

// A document as lists show it: with its event's name and kind and how it reached the user.
json listItem(Backend &b, const json &d, const std::string &user) {
    json out = d;
    out.erase("owner");
    out.erase("audience");
    const std::string access = docAccess(b, d, user);
    out["shared"] = access != "owner";
    out["canShare"] = access == "owner";
    out["creator"] = nameOf(b, d.value("owner", ""));
    if (access != "owner") {
        out["sharedBy"] = nameOf(b, d.value("owner", ""));
        out["sharedVia"] = access;
    }
    const std::string ev = d.value("eventId", "");
    if (ev.empty()) {
        out["eventId"] = nullptr;
    } else {
        for (const auto &e : listOf(b, "events"))
            if (e.value("id", "") == ev) {
                out["event"] = e.value("name", "");
                out["eventKind"] = e.value("kind", "");
            }
    }
    return out;
}

bool visibleTo(Backend &b, const json &d, const std::string &user) { return !docAccess(b, d, user).empty(); }

json newDoc(Backend &b, const std::string &user, const std::string &name, const std::string &mime, long long size) {
    const std::string id = b.newId("d");
    return {{"id", id},
            {"name", name},
            {"mime", mime},
            {"url", "/files/" + id},
            {"size", size},
            {"createdAt", Backend::nowIso()},
            {"source", "UPLOAD"},
            {"viewOnly", false},
            {"owner", user},
            {"creator", user}};
}
}  // namespace

DEVSERVER_ROUTES(docRoutes) {
    b.route("GET", "/docs", [](Backend &be, Call &c) {
        const auto eventId = c.req.paramDecoded("eventId");
        const bool standalone = c.req.param("standalone").has_value();
        json items = json::array();
        for (const auto &d : docsOf(be)) {
            if (!visibleTo(be, d, c.userId)) continue;
            const std::string ev = d.value("eventId", "");
            if (eventId ? ev != *eventId : (standalone && !ev.empty())) continue;
            items.push_back(listItem(be, d, c.userId));
        }
        return Backend::ok({{"items", items}});
    });

    b.route("GET", "/docs/files", [](Backend &be, Call &c) {
        const std::string scope = c.req.paramDecoded("scope").value_or("all");
        const std::string q = lower(c.req.paramDecoded("q").value_or(""));
        long long offset = 0, limit = 50;
        try {
            offset = std::max(0LL, std::stoll(c.req.param("offset").value_or("0")));
            limit = std::clamp(std::stoll(c.req.param("limit").value_or("50")), 1LL, 200LL);
        } catch (const std::exception &) {
            return Backend::err(400, "bad_request");
        }
        json all = json::array();
        for (const auto &d : docsOf(be)) {
            if (!visibleTo(be, d, c.userId)) continue;
            const bool mine = d.value("owner", "") == c.userId;
            if (scope != "all" && scope != "mine" && scope != "shared") return Backend::err(400, "bad_scope");
            if ((scope == "mine" && !mine) || (scope == "shared" && mine)) continue;
            if (!q.empty() && lower(d.value("name", "")).find(q) == std::string::npos) continue;
            all.push_back(listItem(be, d, c.userId));
        }
        json items = json::array();
        for (long long i = offset; i < static_cast<long long>(all.size()) && i < offset + limit; ++i)
            items.push_back(all[static_cast<size_t>(i)]);
        return Backend::ok({{"items", items}, {"total", all.size()}, {"offset", offset}});
    });

    b.route("POST", "/docs/upload", [](Backend &be, Call &c) {
        std::string eventId, everyone, emails;
        const Part *file = nullptr;
        const auto parts = c.req.parts();
        for (const auto &p : parts) {
            if (p.name == "eventId") eventId = p.data;
            if (p.name == "everyone") everyone = p.data;
            if (p.name == "emails") emails = p.data;
            if (p.name == "file" && p.filename) file = &p;
        }
        if (!file || file->filename->empty()) return Backend::err(400, "bad_request");
        json d = newDoc(be, c.userId, *file->filename, file->contentType.empty() ? "application/octet-stream"
                                                                                 : file->contentType,
                        static_cast<long long>(file->data.size()));
        if (!eventId.empty()) d["eventId"] = eventId;
        d["audience"] = {{"everyone", everyone == "1"}, {"emails", emails}};
        std::ofstream(storeDir() / ("doc-" + safeName(d["id"])), std::ios::binary)
            .write(file->data.data(), static_cast<std::streamsize>(file->data.size()));
        docsOf(be).push_back(d);
        return Backend::ok({{"doc", listItem(be, d, c.userId)}});
    });

    b.route("POST", "/docs/import", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object() || !body.contains("url") || !body["url"].is_string())
            return Backend::err(400, "bad_request");
        const std::string url = body["url"];
        if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) return Backend::err(400, "bad_url");
        std::string name = url.substr(url.find_last_of('/') + 1);
        if (name.empty()) name = "Linked document";
        json d = newDoc(be, c.userId, name, "application/pdf", 0);
        d["source"] = "LINK";
        d["sourceUrl"] = url;
        if (body.contains("eventId") && body["eventId"].is_string()) d["eventId"] = body["eventId"];
        d["audience"] = {{"everyone", body.value("everyone", false)}, {"emails", body.value("emails", "")}};
        docsOf(be).push_back(d);
        return Backend::ok({{"doc", listItem(be, d, c.userId)}});
    });

    b.route("DELETE", "/docs/([^/]+)", [](Backend &be, Call &c) {
        auto &docs = docsOf(be);
        for (auto it = docs.begin(); it != docs.end(); ++it) {
            if (it->value("id", "") != c.arg(1)) continue;
            if (it->value("owner", "") != c.userId) return Backend::err(403, "forbidden");
            std::error_code ec;
            std::filesystem::remove(storeDir() / ("doc-" + safeName(c.arg(1))), ec);
            docs.erase(it);
            return Backend::ok({{"ok", true}});
        }
        return Backend::err(404, "not_found");
    });

    b.route("POST", "/google/connect", [](Backend &be, Call &) {
        return Backend::ok({{"url", be.origin + "/files/google-consent"}});
    });

    // Downloads by address, without the client's headers (as the real file host).
    b.route(
        "GET", "/files/([^/]+)",
        [](Backend &be, Call &c) {
            for (const auto &d : docsOf(be)) {
                if (d.value("id", "") != c.arg(1)) continue;
                std::ifstream in(storeDir() / ("doc-" + safeName(c.arg(1))), std::ios::binary);
                std::stringstream ss;
                ss << in.rdbuf();
                Response r;
                r.headers.emplace_back("Content-Type", d.value("mime", "application/octet-stream"));
                r.body = ss.str();
                return r;
            }
            return Backend::err(404, "not_found");
        },
        true);
}

}  // namespace devserver
