// Documents: upload (kept on disk), link import (loopback addresses and cloud-drive links
// behind the drive connection), lists of an event and of the files tab, deletion, the
// cloud-drive consent page, the file downloads themselves, sample PDFs and the page images
// of view-only documents.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "backend.h"
#include "routes_store.h"
#include "samples.h"

namespace devserver {

namespace {
json &docsOf(Backend &b) { return listOf(b, "docs"); }

std::string nameOf(Backend &b, const std::string &userId) {
    const json *u = b.userById(userId);
    // The user's name is used, or the e-mail when there is no name. An unknown user gives an empty
    // string.
    return u ? u->value("name", u->value("email", "")) : "";
}

// A document as lists show it: with its event's name and kind and how it reached the user.
json listItem(Backend &b, const json &d, const std::string &user) {
    // The list copy leaves out the owner, the audience and the view key.
    json out = d;
    out.erase("owner");
    out.erase("audience");
    out.erase("viewKey");
    // docAccess gives "owner" for the document's owner and an empty string when the user cannot
    // see it. Any other value names the way it was shared and is passed on as sharedVia.
    const std::string access = docAccess(b, d, user);
    out["shared"] = access != "owner";
    out["canShare"] = access == "owner";
    out["creator"] = nameOf(b, d.value("owner", ""));
    if (access != "owner") {
        out["sharedBy"] = nameOf(b, d.value("owner", ""));
        out["sharedVia"] = access;
    }
    const std::string ev = d.value("eventId", "");
    // A document without an event gets a null eventId. One whose event is not found keeps its
    // eventId but gets no event name or kind.
    if (ev.empty()) {
        out["eventId"] = nullptr;
    } else {
        // The loop does not stop at a match, so with duplicate ids the last event wins.
        for (const auto &e : listOf(b, "events"))
            if (e.value("id", "") == ev) {
                out["event"] = e.value("name", "");
                out["eventKind"] = e.value("kind", "");
            }
    }
    return out;
}

bool visibleTo(Backend &b, const json &d, const std::string &user) { return !docAccess(b, d, user).empty(); }

// How many people a new document's audience reaches: the other users for "everyone", the
// addresses given for "people".
json delivered(Backend &b, const std::string &user, bool everyone, const std::string &emails) {
    // The "everyone" count includes every other user. The "people" count is the number of runs of
    // characters between commas, semicolons and whitespace, so "a@x, b@y;c@z" counts 3, and a
    // repeated address counts twice. "shared" is always 0.
    long long all = 0, people = 0;
    if (everyone)
        for (const auto &u : b.db["users"])
            if (u.value("id", "") != user) ++all;
    static const std::regex sep("[^,;\\s]+");
    for (auto it = std::sregex_iterator(emails.begin(), emails.end(), sep); it != std::sregex_iterator(); ++it) ++people;
    return {{"everyone", all}, {"people", people}, {"shared", 0}};
}

std::string randomKey() {
    static std::mt19937_64 rng{std::random_device{}()};
    std::ostringstream o;
    // Two 64-bit draws are written in hex without zero padding, so the key is at most 32 hex
    // digits long and can be shorter.
    o << std::hex << rng() << rng();
    return o.str();
}

struct Address {
    std::string scheme, host, path;
    int port = 0;
};

std::optional<Address> parseAddress(const std::string &url) {
    // The host may be a bracketed IPv6 literal. The path keeps the query but drops the fragment.
    // Scheme and host are lowercased, and the match is case-insensitive.
    static const std::regex re("^(https?)://(\\[[^\\]]+\\]|[^/:?#]+)(?::(\\d{1,5}))?([^#]*)", std::regex::icase);
    std::smatch m;
    if (!std::regex_search(url, m, re)) return std::nullopt;
    Address a{lower(m[1].str()), lower(m[2].str()), m[4].str(), 0};
    // Without a port, https gets 443 and http gets 80. An empty path becomes "/" below.
    a.port = m[3].matched ? std::stoi(m[3].str()) : (a.scheme == "https" ? 443 : 80);
    if (a.path.empty()) a.path = "/";
    return a;
}

bool loopback(const std::string &host) {
    // The host counts as loopback if it is localhost, [::1], or anything that begins with "127.".
    return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// A plain HTTP/1.0 GET of another server on this machine: status, media type, body.
struct Fetched {
    int status = 0;
    std::string type, body;
};
std::optional<Fetched> fetchLoopback(const Address &a) {
    // Only plain http over IPv4 is fetched. An https or [::1] address returns nothing, which the
    // caller reports as fetch_failed.
    if (a.scheme != "http" || a.host == "[::1]") return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return std::nullopt;
    timeval tv{10, 0};
    // Receives time out after 10 seconds, so a silent server cannot hold the request forever.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(a.port));
    inet_pton(AF_INET, a.host == "localhost" ? "127.0.0.1" : a.host.c_str(), &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const std::string req = "GET " + a.path + " HTTP/1.0\r\nHost: " + a.host + "\r\nConnection: close\r\n\r\n";
    ::send(fd, req.data(), req.size(), 0);
    std::string all;
    char buf[65536];
    // Reading continues until the peer closes, as the request's "Connection: close" asks, and
    // stops once more than 32 MiB has arrived.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
        all.append(buf, static_cast<size_t>(n));
        if (all.size() > 32 * 1024 * 1024) break;
    }
    ::close(fd);
    const size_t end = all.find("\r\n\r\n");
    if (end == std::string::npos || all.rfind("HTTP/", 0) != 0) return std::nullopt;
    Fetched f;
    // The status is the number after the first space of the status line.
    f.status = std::atoi(all.c_str() + all.find(' ') + 1);
    std::istringstream head(all.substr(0, end));
    for (std::string line; std::getline(head, line);) {
        // The header name is matched in any case. Leading spaces and any parameters are cut, so
        // "Content-Type: text/plain; charset=utf-8" gives "text/plain".
        if (lower(line).rfind("content-type:", 0) == 0) {
            f.type = line.substr(13);
            f.type.erase(0, f.type.find_first_not_of(' '));
            f.type = f.type.substr(0, f.type.find_first_of(";\r"));
        }
    }
    f.body = all.substr(end + 4);
    return f;
}

void keepFile(const std::string &id, const std::string &data) {
    // The file is named "doc-" plus safeName of the id. Deletion and download use the same name.
    std::ofstream(storeDir() / ("doc-" + safeName(id)), std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string fileNameOf(const std::string &path) {
    // The query is dropped and the last path segment kept, so "/a/b/Report.pdf?x=1" gives
    // "Report.pdf". A path ending in '/' falls back to "Linked document".
    std::string p = path.substr(0, path.find('?'));
    std::string name = p.substr(p.find_last_of('/') + 1);
    return name.empty() ? std::string("Linked document") : name;
}

json newDoc(Backend &b, const std::string &user, const std::string &name, const std::string &mime, long long size) {
    const std::string id = b.newId("d");
    // A new document points at its own /files download, is marked as an upload and is owned and
    // created by the user. Callers change source, url or view fields after this.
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
    // Two stand-alone documents of the demo account: a PDF and a view-only one.
    {
        // The samples have size 0 and no stored file. Their urls lead to the sample route, which
        // draws them on request.
        json pdf = newDoc(b, "u1", "Welcome.pdf", "application/pdf", 0);
        pdf["url"] = "/files/samples/welcome.pdf";
        json secure = newDoc(b, "u1", "Board pack.pdf", "application/pdf", 0);
        // The same key is placed in both view addresses and stored as viewKey. The view routes
        // compare the address's key with it.
        const std::string key = randomKey();
        secure["viewOnly"] = true;
        secure["url"] = "/files/samples/board-pack.pdf";
        secure["view"] = {{"info", "/api/docs/" + secure.value("id", "") + "/view/info?key=" + key},
                          {"page", "/api/docs/" + secure.value("id", "") + "/view/page/{n}.png?key=" + key}};
        secure["viewKey"] = key;
        docsOf(b).push_back(pdf);
        docsOf(b).push_back(secure);
    }

    b.route("GET", "/docs", [](Backend &be, Call &c) {
        const auto eventId = c.req.paramDecoded("eventId");
        const bool standalone = c.req.param("standalone").has_value();
        json items = json::array();
        for (const auto &d : docsOf(be)) {
            if (!visibleTo(be, d, c.userId)) continue;
            const std::string ev = d.value("eventId", "");
            // With eventId, only that event's documents are listed. Without it, standalone lists
            // only documents that have no event, and with neither parameter every visible document
            // is listed.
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
            // A negative offset becomes 0 and the limit is clamped to 1–200. A value that is not a
            // number throws, which gives 400.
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
        // total counts every match before paging. For example, with 120 matches, offset 50 and
        // limit 50 return matches 50 to 99.
        for (long long i = offset; i < static_cast<long long>(all.size()) && i < offset + limit; ++i)
            items.push_back(all[static_cast<size_t>(i)]);
        return Backend::ok({{"items", items}, {"total", all.size()}, {"offset", offset}});
    });

    b.route("POST", "/docs/upload", [](Backend &be, Call &c) {
        std::string eventId, everyone, emails;
        const Part *file = nullptr;
        const auto parts = c.req.parts();
        for (const auto &p : parts) {
            // When a field appears more than once, the last one wins. Only a part with a filename
            // is taken as the file.
            if (p.name == "eventId") eventId = p.data;
            if (p.name == "everyone") everyone = p.data;
            if (p.name == "emails") emails = p.data;
            // file points into parts, which stays alive until the response is built.
            if (p.name == "file" && p.filename) file = &p;
        }
        if (!file || file->filename->empty()) return Backend::err(400, "bad_request");
        json d = newDoc(be, c.userId, *file->filename, file->contentType.empty() ? "application/octet-stream"
                                                                                 : file->contentType,
                        static_cast<long long>(file->data.size()));
        if (!eventId.empty()) d["eventId"] = eventId;
        // Only the text "1" counts as everyone.
        d["audience"] = {{"everyone", everyone == "1"}, {"emails", emails}};
        keepFile(d["id"], file->data);
        docsOf(be).push_back(d);
        return Backend::ok({{"doc", listItem(be, d, c.userId)}, {"delivered", delivered(be, c.userId, everyone == "1", emails)}});
    });

    b.route("POST", "/docs/import", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object() || !body.contains("url") || !body["url"].is_string())
            return Backend::err(400, "bad_request");
        const std::string url = body["url"];
        const auto addr = parseAddress(url);
        if (!addr) return Backend::err(400, "bad_url");
        std::string mime = "application/pdf", data;
        // There are three ways to get the data. A drive.* host needs the user's drive connection
        // and gives a 2-page drawn sample. A sample address on this server's own port is drawn as
        // 3 pages without any network use. Any other loopback address is fetched.
        if (addr->host.rfind("drive.", 0) == 0) {
            // A cloud-drive link: readable only once the user has connected the drive.
            const json &connected = be.db["driveConnected"];
            if (!connected.is_object() || !connected.value(c.userId, false)) return Backend::err(409, "google_auth_required");
            data = samplePdf(fileNameOf(addr->path), 2);
        } else if (!loopback(addr->host)) {
            // The stand-in reaches nothing beyond this machine.
            return Backend::err(422, "fetch_failed");
        } else if (be.origin.find(":" + std::to_string(addr->port)) != std::string::npos &&
                   addr->path.rfind("/files/samples/", 0) == 0) {
            data = samplePdf(fileNameOf(addr->path), 3);
        } else {
            const auto got = fetchLoopback(*addr);
            if (!got || got->status != 200) return Backend::err(422, "fetch_failed");
            data = got->body;
            // The fetched media type replaces the PDF default only when the server sent one.
            if (!got->type.empty()) mime = got->type;
        }
        json d = newDoc(be, c.userId, fileNameOf(addr->path), mime, static_cast<long long>(data.size()));
        d["source"] = "url";
        // The document keeps the address exactly as it was given.
        d["sourceUrl"] = url;
        if (body.contains("eventId") && body["eventId"].is_string()) d["eventId"] = body["eventId"];
        const bool everyone = body.value("everyone", false);
        const std::string emails = body.contains("emails") && body["emails"].is_string() ? body["emails"].get<std::string>() : "";
        d["audience"] = {{"everyone", everyone}, {"emails", emails}};
        keepFile(d["id"], data);
        docsOf(be).push_back(d);
        return Backend::ok({{"doc", listItem(be, d, c.userId)}, {"delivered", delivered(be, c.userId, everyone, emails)}});
    });

    b.route("DELETE", "/docs/([^/]+)", [](Backend &be, Call &c) {
        auto &docs = docsOf(be);
        for (auto it = docs.begin(); it != docs.end(); ++it) {
            if (it->value("id", "") != c.arg(1)) continue;
            // Only the owner may delete. A viewer who is not the owner gets 403, not 404.
            if (it->value("owner", "") != c.userId) return Backend::err(403, "forbidden");
            std::error_code ec;
            // The error_code form does not throw, so a document without a kept file, such as a
            // sample, is still removed.
            std::filesystem::remove(storeDir() / ("doc-" + safeName(c.arg(1))), ec);
            // The route returns straight after erasing, because the iterator is no longer valid.
            docs.erase(it);
            return Backend::ok({{"ok", true}});
        }
        return Backend::err(404, "not_found");
    });

    // The drive's consent: the address carries a one-time state tied to the user, since the
    // web view sends no bearer token.
    b.route("POST", "/google/connect", [](Backend &be, Call &c) {
        const std::string state = randomKey();
        // Each state maps to the user who asked. The callback looks the user up through it.
        be.db["driveStates"][state] = c.userId;
        return Backend::ok({{"url", be.origin + "/api/google/consent?state=" + state}});
    });

    b.route(
        "GET", "/google/consent",
        [](Backend &, Call &c) {
            const std::string state = safeName(c.req.param("state").value_or(""));
            // The three links differ only in the grant they pass to the callback.
            const std::string base = "/api/google/callback?state=" + state;
            Response r;
            r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
            r.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Connect your drive</title></head>"
                     "<body style=\"font-family:sans-serif;margin:40px\"><h1>Connect your drive</h1>"
                     "<p>Tovimbra asks to read the files you link.</p>"
                     "<p><a id=\"allow\" href=\"" + base + "&grant=files\">Allow</a></p>"
                     "<p><a id=\"basic\" href=\"" + base + "&grant=basic\">Allow without file access</a></p>"
                     "<p><a id=\"deny\" href=\"" + base + "&grant=none\">Deny</a></p></body></html>";
            return r;
        },
        true);

    b.route(
        "GET", "/google/callback",
        [](Backend &be, Call &c) {
            const std::string state = c.req.param("state").value_or("");
            const std::string grant = c.req.param("grant").value_or("");
            std::string outcome = "failed";
            auto &states = be.db["driveStates"];
            if (!state.empty() && states.contains(state)) {
                const std::string user = states[state];
                // A state works once: it is erased whatever grant comes with it.
                states.erase(state);
                if (grant == "files") {
                    // Only the "files" grant marks the user's drive as connected, which the import
                    // route checks. "basic" reports "scope", and anything else, or an unknown
                    // state, reports "failed".
                    be.db["driveConnected"][user] = true;
                    outcome = "connected";
                } else if (grant == "basic") {
                    outcome = "scope";
                }
            }
            Response r;
            r.status = 302;
            // The outcome goes back to the app through its custom scheme.
            r.headers.emplace_back("Location", "quennet://drive?google=" + outcome);
            return r;
        },
        true);

    // Sample PDFs, drawn when asked for.
    b.route(
        "GET", "/files/samples/([A-Za-z0-9_-]+)\\.pdf",
        [](Backend &, Call &c) {
            Response r;
            r.headers.emplace_back("Content-Type", "application/pdf");
            // The name captured from the path is drawn into a 3-page PDF.
            r.body = samplePdf(c.arg(1), 3);
            return r;
        },
        true);

    // View-only documents: page information and page images, reachable with the key in the
    // address alone (the view fetches them without the client's headers).
    b.route(
        "GET", "/docs/([^/]+)/view/info",
        [](Backend &be, Call &c) {
            for (const auto &d : docsOf(be)) {
                // Documents without a viewKey are skipped, so they answer 404 rather than 403.
                if (d.value("id", "") != c.arg(1) || !d.contains("viewKey")) continue;
                if (c.req.param("key").value_or("") != d.value("viewKey", "")) return Backend::err(403, "forbidden");
                // Every view-only document is reported as 3 pages.
                return Backend::ok({{"supported", true}, {"pages", 3}});
            }
            return Backend::err(404, "not_found");
        },
        true);
    b.route(
        "GET", "/docs/([^/]+)/view/page/(\\d{1,4})\\.png",
        [](Backend &be, Call &c) {
            for (const auto &d : docsOf(be)) {
                if (d.value("id", "") != c.arg(1) || !d.contains("viewKey")) continue;
                if (c.req.param("key").value_or("") != d.value("viewKey", "")) return Backend::err(403, "forbidden");
                // The capture has at most four digits, so stoi cannot overflow. Only pages 1 to 3
                // exist.
                const int n = std::stoi(c.arg(2));
                if (n < 1 || n > 3) return Backend::err(404, "not_found");
                Response r;
                r.headers.emplace_back("Content-Type", "image/png");
                r.headers.emplace_back("Cache-Control", "no-store");
                r.body = samplePagePng(d.value("name", ""), n);
                return r;
            }
            return Backend::err(404, "not_found");
        },
        true);

    // Downloads by address, without the client's headers (as the real file host).
    b.route(
        "GET", "/files/([^/]+)",
        [](Backend &be, Call &c) {
            for (const auto &d : docsOf(be)) {
                if (d.value("id", "") != c.arg(1)) continue;
                // A document with no kept file, such as the samples, gets an empty body under its
                // stored media type.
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
