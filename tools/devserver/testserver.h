#pragma once
// The stand-in backend as tests use it: started in-process on a free loopback port, it
// records every request and answers from a script per route.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "http.h"

namespace devserver {

struct Recorded {
    std::string method;
    std::string target;
    std::string path;
    std::string query;
    HeaderList headers;
    std::string body;       // empty when bodies are not kept (see keepBodies)
    size_t bodySize = 0;
    std::string bodySha256;  // hex digest of the body as received
    std::optional<std::string> header(const std::string &name) const;
    std::vector<Part> parts() const;  // multipart parts (needs the body)
    std::string headerNames() const;  // "Authorization,X-Timezone,..." in order
    // The same without what HTTP itself needs (Host, Connection, Content-Length,
    // Accept-Encoding): the headers the client chose to send.
    std::string ownHeaderNames() const;
};

class TestServer {
public:
    TestServer();
    ~TestServer();

    std::string origin() const { return m_http->origin(); }
    int port() const { return m_http->port(); }

    // The next `times` requests to method + path get `reply` (times < 0: every request).
    // path is matched exactly, or as a prefix when it ends in '*'. Newer rules win.
    void on(const std::string &method, const std::string &path, Response reply, int times = -1);
    void on(const std::string &method, const std::string &path, Handler handler, int times = -1);
    void clearRules();

    std::vector<Recorded> requests() const;
    size_t count() const;
    Recorded last() const;
    // The requests to method + path alone (path as in `on`: exact, or a prefix ending in '*'),
    // so a check is not thrown by a poll that happens to fall inside it.
    std::vector<Recorded> requests(const std::string &method, const std::string &path) const;
    size_t count(const std::string &method, const std::string &path) const;
    Recorded last(const std::string &method, const std::string &path) const;
    void clear();
    // Off: keep only the size and digest of each body (for uploads larger than memory).
    void keepBodies(bool keep);

private:
    Response handle(const Request &req);
    struct Rule {
        std::string method, path;
        Handler handler;
        int times;
    };
    mutable std::mutex m_mutex;
    std::deque<Rule> m_rules;
    std::vector<Recorded> m_requests;
    bool m_keepBodies = true;
    std::unique_ptr<HttpServer> m_http;
};

std::string sha256Hex(const std::string &data);

}  // namespace devserver
