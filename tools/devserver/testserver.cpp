/*
 * Runs an in-process HTTP server for tests. Every request goes through handle, which, under one
 * mutex, records it and picks the first usable rule from a deque where newer rules sit in front;
 * the chosen handler then runs outside the lock. Test code reads the recordings as copies taken
 * under the same mutex. Recorded reuses Request's header and multipart parsing by copying its
 * fields into a temporary Request.
 */
#include "testserver.h"

#include <QCryptographicHash>

#include <stdexcept>

namespace devserver {

// The result is lowercase hex from toHex, 64 characters for SHA-256.
std::string sha256Hex(const std::string &data) {
    return QCryptographicHash::hash(QByteArrayView(data.data(), qsizetype(data.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Delegates to Request::header so lookups follow the same rule the server uses for live requests.
std::optional<std::string> Recorded::header(const std::string &name) const {
    Request r;
    r.headers = headers;
    return r.header(name);
}

std::vector<Part> Recorded::parts() const {
    Request r;
    r.headers = headers;
    r.body = body;
    return r.parts();
}

// Names come in received order with no spaces, and a repeated header appears twice.
std::string Recorded::headerNames() const {
    std::string out;
    for (const auto &[k, v] : headers) {
        if (!out.empty()) out += ',';
        out += k;
    }
    return out;
}

// Each header is probed alone in a one-entry Request, so hasHeader's own name comparison decides
// what is left out.
std::string Recorded::ownHeaderNames() const {
    std::string out;
    for (const auto &[k, v] : headers) {
        Request probe;
        probe.headers = {{k, v}};
        if (probe.hasHeader("Host") || probe.hasHeader("Connection") || probe.hasHeader("Content-Length") ||
            probe.hasHeader("Accept-Encoding"))
            continue;
        if (!out.empty()) out += ',';
        out += k;
    }
    return out;
}

// Port 0 lets the system choose a free port. If binding fails, the constructor throws and no
// object exists.
TestServer::TestServer() : m_http(std::make_unique<HttpServer>([this](const Request &r) { return handle(r); })) {
    if (!m_http->start("127.0.0.1", 0)) throw std::runtime_error("test server: cannot listen on loopback");
}

TestServer::~TestServer() { m_http->stop(); }

void TestServer::on(const std::string &method, const std::string &path, Response reply, int times) {
    // The reply is copied into the handler, and each call returns another copy of it.
    on(method, path, Handler([reply](const Request &) { return reply; }), times);
}

void TestServer::on(const std::string &method, const std::string &path, Handler handler, int times) {
    std::lock_guard lock(m_mutex);
    // push_front puts the newest rule where handle looks first, which is how newer rules win.
    m_rules.push_front(Rule{method, path, std::move(handler), times});
}

void TestServer::clearRules() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

std::vector<Recorded> TestServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t TestServer::count() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

Recorded TestServer::last() const {
    std::lock_guard lock(m_mutex);
    if (m_requests.empty()) throw std::runtime_error("test server: no request recorded");
    return m_requests.back();
}

static bool matches(const Recorded &r, const std::string &method, const std::string &path) {
    if (r.method != method) return false;
    if (!path.empty() && path.back() == '*') return r.path.compare(0, path.size() - 1, path, 0, path.size() - 1) == 0;
    return r.path == path;
}

std::vector<Recorded> TestServer::requests(const std::string &method, const std::string &path) const {
    std::lock_guard lock(m_mutex);
    std::vector<Recorded> out;
    for (const Recorded &r : m_requests)
        if (matches(r, method, path)) out.push_back(r);
    return out;
}

size_t TestServer::count(const std::string &method, const std::string &path) const {
    std::lock_guard lock(m_mutex);
    size_t n = 0;
    for (const Recorded &r : m_requests) n += matches(r, method, path);
    return n;
}

Recorded TestServer::last(const std::string &method, const std::string &path) const {
    std::lock_guard lock(m_mutex);
    // Scans from the newest request backwards, so the most recent match is returned.
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it)
        if (matches(*it, method, path)) return *it;
    throw std::runtime_error("test server: no " + method + " " + path + " recorded");
}

void TestServer::clear() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void TestServer::keepBodies(bool keep) {
    std::lock_guard lock(m_mutex);
    m_keepBodies = keep;
}

// Every request is recorded, even unmatched ones, and the digest always covers the whole body
// whatever keepBodies says. A rule with times 0 is passed over, so an older rule behind it takes
// over. For example, on(X, error, 1) added after on(X, ok) answers error once and ok after that.
Response TestServer::handle(const Request &req) {
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        Recorded rec{req.method, req.target, req.path, req.query, req.headers,
                     m_keepBodies ? req.body : std::string(), req.body.size(), sha256Hex(req.body)};
        m_requests.push_back(std::move(rec));
        for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
            if (it->method != req.method) continue;
            const bool prefix = !it->path.empty() && it->path.back() == '*';
            const bool match = prefix ? req.path.compare(0, it->path.size() - 1, it->path, 0, it->path.size() - 1) == 0
                                      : req.path == it->path;
            if (!match || it->times == 0) continue;
            if (it->times > 0) --it->times;
            handler = it->handler;
            break;
        }
    }
    if (!handler) return Response::json(404, R"({"error":"not_found"})");
    // Called after the lock is released, so a handler may call on() or requests() without
    // deadlocking.
    return handler(req);
}

}  // namespace devserver
