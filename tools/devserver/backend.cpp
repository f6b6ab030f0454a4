/*
 * Implements the in-memory backend behind the HTTP server. The constructor seeds `db` with a users
 * array holding one demo account and an empty token map, then runs every registered route function
 * so each can add its routes. `handle` takes the one mutex for the whole request. It runs the
 * tickers, strips the "/api" prefix and tries routes in registration order. For non-open routes it
 * resolves the bearer token through `db["tokens"]` before calling the route. The helpers mint ids
 * and tokens, look users up in place and strip private fields before a user is returned.
 */
#include "backend.h"

#include <cstdio>
#include <ctime>
#include <random>

namespace devserver {

// A function-local static is built on first use, so `RegisterRoutes` objects in other files can
// push to it during static initialization whatever order those files initialize in.
std::vector<Registrar> &registrars() {
    static std::vector<Registrar> list;
    return list;
}

json Call::body() const {
    // An empty body yields JSON null. With exceptions disabled, malformed text yields a discarded
    // value instead of throwing.
    if (req.body.empty()) return nullptr;
    return json::parse(req.body, nullptr, false);
}

Backend::Backend(std::string o) : origin(std::move(o)) {
    db = json{{"users", json::array()}, {"tokens", json::object()}};
    json demo = {{"id", "u1"},
                 {"name", "Dara Demo"},
                 {"email", kDemoEmail},
                 {"password", kDemoPassword},
                 {"role", "OWNER"},
                 {"org", {{"id", "o1"}, {"name", "Demo Co."}}},
                 {"hasPassword", true}};
    db["users"].push_back(demo);
    // Runs after the demo user is seeded, in push order, which follows the static initialization
    // order of the route files.
    for (Registrar r : registrars()) r(*this);
}

void Backend::route(const std::string &method, const std::string &pattern, RouteFn fn, bool open) {
    m_routes.push_back(Route{method, std::regex(pattern), std::move(fn), open});
}

// Pre-increment starting at 1000, so the first `newId("p")` gives "p1001"; ids are unique across
// all prefixes.
std::string Backend::newId(const std::string &prefix) { return prefix + std::to_string(++nextId); }

std::string Backend::newToken(const std::string &userId) {
    static std::mt19937_64 rng{std::random_device{}()};
    char buf[33];
    // Two 64-bit draws as 16 hex digits each fill 32 characters plus the terminator, which is
    // exactly `buf`'s 33 bytes.
    std::snprintf(buf, sizeof buf, "%016llx%016llx", (unsigned long long)rng(), (unsigned long long)rng());
    const std::string token = std::string("tok_") + buf;
    db["tokens"][token] = userId;
    return token;
}

// The pointer aims into `db["users"]` and becomes invalid once that array is appended to or
// reallocated. A user without an "id" reads as "", so it matches only an empty id.
json *Backend::userById(const std::string &id) {
    for (auto &u : db["users"])
        if (u.value("id", "") == id) return &u;
    return nullptr;
}

json *Backend::userByEmail(const std::string &email) {
    for (auto &u : db["users"])
        if (u.value("email", "") == email) return &u;
    return nullptr;
}

// Returns a copy, so the stored record keeps its password; erasing a key the object lacks does
// nothing.
json Backend::publicUser(const json &user) const {
    json u = user;
    u.erase("password");
    u.erase("pending");
    return u;
}

std::string Backend::nowIso(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    // Always UTC; the epoch formats as "1970-01-01T00:00:00Z".
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

void Backend::say(const std::string &line) {
    std::printf("%s\n", line.c_str());
    // Flushed so each line shows at once even when stdout is a pipe.
    std::fflush(stdout);
}

Response Backend::handle(const Request &req) {
    // All requests are serialized here, so tickers and routes may touch `db` and `nextId` freely.
    std::lock_guard lock(m_mutex);
    for (auto &t : tickers) t(*this);
    const std::string prefix = "/api";
    // Only paths beginning "/api" or "/files/" reach the routes; anything else is a 404 before
    // matching.
    if (req.path.compare(0, prefix.size(), prefix) != 0 && req.path.rfind("/files/", 0) != 0) {
        return err(404, "not_found");
    }
    // "/api/users" becomes "/users" for matching, while "/files/..." paths are matched whole.
    const std::string path = req.path.rfind("/api", 0) == 0 ? req.path.substr(prefix.size()) : req.path;
    // Tells a path that matched some route under another method (405) apart from an unknown path
    // (404).
    bool pathKnown = false;
    for (auto &r : m_routes) {
        std::smatch m;
        // `regex_match` needs the whole path to match, not a substring.
        if (!std::regex_match(path, m, r.pattern)) continue;
        pathKnown = true;
        // The first route matching both path and method wins; later ones are not tried.
        if (r.method != req.method) continue;
        Call call{req, m, {}};
        if (!r.open) {
            const auto auth = req.header("Authorization");
            const std::string bearer = "Bearer ";
            // A missing header, a non-"Bearer " scheme and an unknown token all give the same 401.
            if (!auth || auth->rfind(bearer, 0) != 0) return err(401, "unauthorized");
            const std::string token = auth->substr(bearer.size());
            if (!db["tokens"].contains(token)) return err(401, "unauthorized");
            call.userId = db["tokens"][token].get<std::string>();
        }
        try {
            return r.fn(*this, call);
        } catch (const std::exception &e) {
            say(std::string("devserver: route failed: ") + e.what());
            return err(500, "server_error");
        }
    }
    return err(pathKnown ? 405 : 404, pathKnown ? "method_not_allowed" : "not_found");
}

}  // namespace devserver
