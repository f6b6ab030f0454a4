#pragma once
// The stand-in backend as a program: a stateful in-memory service with a demo account, so
// the whole client can be tried locally. Routes live in routes_*.cpp, one file per area,
// each registering itself with DEVSERVER_ROUTES.
#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "http.h"

namespace devserver {

using json = nlohmann::ordered_json;

class Backend;

struct Call {
    const Request &req;
    std::smatch match;       // groups of the route's pattern
    std::string userId;      // the bearer's user, empty when the route is open
    json body() const;       // the JSON body, or null
    std::string arg(size_t i) const { return match[i].str(); }
};

using RouteFn = std::function<Response(Backend &, Call &)>;

class Backend {
public:
    explicit Backend(std::string origin);
    Response handle(const Request &req);

    // open: no bearer needed.
    void route(const std::string &method, const std::string &pattern, RouteFn fn, bool open = false);

    // Shared state, guarded by the backend's one lock (held while a route runs).
    json db;
    std::string origin;
    long long nextId = 1000;
    std::string newId(const std::string &prefix);
    std::string newToken(const std::string &userId);
    json *userById(const std::string &id);
    json *userByEmail(const std::string &email);
    json publicUser(const json &user) const;
    static std::string nowIso(std::chrono::system_clock::time_point t = std::chrono::system_clock::now());
    // Run on each request before routing: advances simulated processing.
    std::vector<std::function<void(Backend &)>> tickers;
    // Printed on the console (mailed codes and the like).
    void say(const std::string &line);

    static Response ok(const json &j) { return Response::json(200, j.dump()); }
    static Response err(int status, const std::string &code) {
        return Response::json(status, json{{"error", code}}.dump());
    }

private:
    struct Route {
        std::string method;
        std::regex pattern;
        RouteFn fn;
        bool open;
    };
    std::vector<Route> m_routes;
    std::mutex m_mutex;
};

using Registrar = void (*)(Backend &);
std::vector<Registrar> &registrars();

struct RegisterRoutes {
    explicit RegisterRoutes(Registrar r) { registrars().push_back(r); }
};

#define DEVSERVER_ROUTES(name)                                   \
    static void name(::devserver::Backend &);                    \
    static ::devserver::RegisterRoutes name##_registration(name); \
    static void name(::devserver::Backend &b)

// The demo account printed at start.
inline constexpr const char *kDemoEmail = "demo@tovimbra.test";
inline constexpr const char *kDemoPassword = "demo-pass-2026";

}  // namespace devserver
