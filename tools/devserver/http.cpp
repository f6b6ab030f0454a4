/*
 * Implements a small HTTP/1.1 server and the request helpers it hands to handlers. `start` binds
 * an IPv4 listening socket and spawns an accept thread. Each accepted socket gets its own thread
 * running `serve`, which parses requests through the buffered `Conn` reader, calls the handler and
 * writes the reply, carrying out the delay, stall, drop, cut, drip and unframed options of
 * `Response`. `m_mutex` guards the client descriptor list and the thread list and is also the lock
 * that `m_stopCv` waits on. `stop` clears `m_running`, closes the listener, shuts client sockets,
 * wakes waiters and joins every thread.
 */
#include "http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace devserver {

namespace {
bool ieq(const std::string &a, const std::string &b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    // Leading trim skips spaces and tabs; trailing trim also drops a stray '\r'. An all-blank
    // string gives "".
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

const char *reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Unlisted codes still send their number, only with a generic reason phrase.
    default: return "Status";
    }
}

// Buffered reading from one socket.
class Conn {
public:
    // `m_buf` holds received bytes; `m_off` marks how far they have been consumed.
    explicit Conn(int fd) : m_fd(fd) {}
    // Reads a line ending in CRLF (returned without it). False on EOF/error.
    bool line(std::string &out) {
        for (;;) {
            auto pos = m_buf.find("\r\n", m_off);
            if (pos != std::string::npos) {
                out.assign(m_buf, m_off, pos - m_off);
                m_off = pos + 2;
                compact();
                return true;
            }
            // More than 1 MiB of unconsumed data without a CRLF ends the connection rather than
            // growing without bound.
            if (m_buf.size() - m_off > 1 << 20) return false;  // header line too long
            if (!fill()) return false;
        }
    }
    // Fills `out` with exactly `n` bytes, first from what is buffered, then from the socket. False
    // on EOF or error, with `out` holding what arrived.
    bool exact(size_t n, std::string &out) {
        out.clear();
        out.reserve(n);
        while (out.size() < n) {
            if (m_off == m_buf.size()) {
                // The buffer is fully consumed here, so it can be reset instead of compacted.
                m_buf.clear();
                m_off = 0;
                // Large bodies: read straight into the destination.
                const size_t want = n - out.size();
                if (want >= 65536) {
                    // Sized once: growing it per recv would zero-fill the rest every time.
                    size_t got = out.size();
                    out.resize(n);
                    while (got < n) {
                        const ssize_t r = ::recv(m_fd, out.data() + got, n - got, 0);
                        if (r <= 0) {
                            out.resize(got);
                            return false;
                        }
                        got += size_t(r);
                    }
                    // `out` now holds all `n` bytes, so the loop condition ends it.
                    continue;
                }
                if (!fill()) return false;
            }
            // Takes the lesser of what is still wanted and what is buffered; any surplus stays
            // buffered for the next request.
            const size_t take = std::min(n - out.size(), m_buf.size() - m_off);
            out.append(m_buf, m_off, take);
            m_off += take;
        }
        compact();
        return true;
    }

private:
    bool fill() {
        char tmp[65536];
        ssize_t r = ::recv(m_fd, tmp, sizeof tmp, 0);
        // Zero means the peer closed; negative is an error. Both end reading.
        if (r <= 0) return false;
        m_buf.append(tmp, size_t(r));
        return true;
    }
    void compact() {
        // The consumed prefix is erased only past 64 KiB, so small reads do not shift the buffer
        // each time.
        if (m_off > 65536) {
            m_buf.erase(0, m_off);
            m_off = 0;
        }
    }
    int m_fd;
    std::string m_buf;
    size_t m_off = 0;
};

bool sendAll(int fd, const char *data, size_t n, std::atomic<size_t> *counted = nullptr) {
    while (n > 0) {
        // In pieces when counted, so the count stops near where the client stopped reading.
        ssize_t w = ::send(fd, data, counted ? std::min<size_t>(n, 65536) : n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        // Counts only bytes the kernel accepted, not bytes the client received.
        if (counted) *counted += size_t(w);
        data += w;
        n -= size_t(w);
    }
    return true;
}
}  // namespace

std::optional<std::string> Request::header(const std::string &name) const {
    for (const auto &[k, v] : headers)
        if (ieq(k, name)) return v;
    return std::nullopt;
}

std::optional<std::string> Request::param(const std::string &name) const {
    size_t start = 0;
    // With `<=`, a trailing '&' or an empty query still yields one empty item. For "a=1&b",
    // `param("a")` gives "1" and `param("b")` gives "".
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        const size_t eq = item.find('=');
        const std::string key = eq == std::string::npos ? item : item.substr(0, eq);
        // The key is decoded before comparing, but the value is returned raw.
        if (urlDecode(key, true) == name) return eq == std::string::npos ? std::string() : item.substr(eq + 1);
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> Request::paramDecoded(const std::string &name) const {
    auto raw = param(name);
    if (!raw) return raw;
    return urlDecode(*raw, true);
}

std::vector<Part> Request::parts() const {
    std::vector<Part> out;
    const auto ct = header("Content-Type");
    if (!ct || ct->find("multipart/form-data") == std::string::npos) return out;
    auto bpos = ct->find("boundary=");
    if (bpos == std::string::npos) return out;
    std::string boundary = ct->substr(bpos + 9);
    if (auto semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
    boundary = trim(boundary);
    // `multipart/form-data; boundary="xyz"` yields boundary xyz and delimiter "--xyz".
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delim = "--" + boundary;
    size_t pos = body.find(delim);
    if (pos == std::string::npos) return out;
    pos += delim.size();
    for (;;) {
        // After each delimiter comes "--" for the end of the body or CRLF for another part;
        // anything else stops parsing.
        if (body.compare(pos, 2, "--") == 0) break;  // closing delimiter
        if (body.compare(pos, 2, "\r\n") != 0) break;
        pos += 2;
        const size_t headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string::npos) break;
        Part part;
        size_t lineStart = pos;
        while (lineStart < headEnd) {
            size_t lineEnd = body.find("\r\n", lineStart);
            if (lineEnd == std::string::npos || lineEnd > headEnd) lineEnd = headEnd;
            const std::string line = body.substr(lineStart, lineEnd - lineStart);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) part.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
            lineStart = lineEnd + 2;
        }
        for (const auto &[k, v] : part.headers) {
            if (ieq(k, "Content-Type")) part.contentType = v;
            if (ieq(k, "Content-Disposition")) {
                // Matches key="..." only at the start or after a space or ';', so looking up name
                // does not hit the tail of filename.
                auto field = [&v](const std::string &key) -> std::optional<std::string> {
                    const std::string needle = key + "=\"";
                    size_t p = 0;
                    while ((p = v.find(needle, p)) != std::string::npos) {
                        if (p == 0 || v[p - 1] == ' ' || v[p - 1] == ';') {
                            const size_t s = p + needle.size();
                            const size_t e = v.find('"', s);
                            if (e == std::string::npos) return std::nullopt;
                            return v.substr(s, e - s);
                        }
                        p += needle.size();
                    }
                    return std::nullopt;
                };
                part.name = field("name").value_or("");
                part.filename = field("filename");
            }
        }
        const size_t dataStart = headEnd + 4;
        // A part's data runs up to the CRLF before the next delimiter; a part with no delimiter
        // after it is dropped.
        const size_t next = body.find("\r\n" + delim, dataStart);
        if (next == std::string::npos) break;
        part.data = body.substr(dataStart, next - dataStart);
        out.push_back(std::move(part));
        // Skips the CRLF and the delimiter, leaving `pos` where the "--" or CRLF check expects it.
        pos = next + 2 + delim.size();
    }
    return out;
}

Response Response::json(int status, std::string body) {
    Response r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = std::move(body);
    return r;
}

std::string urlDecode(const std::string &s, bool plusAsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape needs two hex digits after '%': "%41" becomes 'A', while "%zz" or a trailing
        // "%4" stays literal.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit((unsigned char)s[i + 1]) &&
            std::isxdigit((unsigned char)s[i + 2])) {
            out.push_back(char(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else if (s[i] == '+' && plusAsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string urlEncode(const std::string &s) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        // Unreserved characters pass through and every other byte becomes uppercase %XX, so a
        // space becomes "%20" and byte 0xE9 becomes "%E9".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

HttpServer::HttpServer(Handler handler) : m_handler(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(const std::string &host, int port) {
    m_host = host;
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return false;
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    // The host must be a numeric IPv4 address; names are not resolved.
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(m_listenFd, 64) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Set before the thread starts, because `acceptLoop` exits as soon as it sees false.
    m_running = true;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

std::string HttpServer::origin() const { return "http://" + m_host + ":" + std::to_string(m_port); }

void HttpServer::stop() {
    // The exchange makes a second call, such as the destructor after an explicit `stop`, do
    // nothing.
    if (!m_running.exchange(false)) return;
    ::shutdown(m_listenFd, SHUT_RDWR);
    ::close(m_listenFd);
    // Joined first, so no new client thread can be added while the others are shut down and
    // joined.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        // Shutting each client socket wakes any `recv` blocked in `serve`. `serve` closes the
        // descriptor itself.
        for (int fd : m_clients) ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes `serve` threads waiting out `delayMs` and `drip` gaps.
    m_stopCv.notify_all();
    std::list<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out under the lock but joined outside it, because each `serve` thread takes
        // `m_mutex` as it finishes; joining under the lock would deadlock.
        threads.swap(m_threads);
    }
    for (auto &t : threads)
        if (t.joinable()) t.join();
}

void HttpServer::acceptLoop() {
    while (m_running) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The 200 ms poll timeout lets the loop notice `m_running` turning false.
        if (::poll(&p, 1, 200) <= 0) continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(m_mutex);
        m_clients.push_back(fd);
        // The descriptor is recorded before its thread exists, so `stop` can shut it down.
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

// Holds a stalled connection until the server stops or the client goes away.
bool HttpServer::waitStalled(int fd) {
    while (m_running) {
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        int r = ::poll(&p, 1, 100);
        // A hangup or error means the client went away, so the hold ends.
        if (r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
        if (r > 0 && (p.revents & POLLIN)) {
            char c;
            // Peeking leaves incoming data unread; a zero-length peek means the peer closed.
            if (::recv(fd, &c, 1, MSG_PEEK) <= 0) return false;
        }
    }
    return false;
}

// Sends a byte at a time, `gapMs` apart, until all is sent, the client goes or the server stops.
bool HttpServer::drip(int fd, const char *data, size_t size, int gapMs, std::atomic<size_t> *sent) {
    for (size_t i = 0; i < size; ++i) {
        if (!sendAll(fd, data + i, 1, sent)) return false;
        std::unique_lock lock(m_mutex);
        // Waits the gap on the stop condition, so `stop` ends a slow drip within one wakeup
        // instead of after the whole body.
        if (m_stopCv.wait_for(lock, std::chrono::milliseconds(gapMs), [this] { return !m_running.load(); })) return false;
    }
    return true;
}

void HttpServer::serve(int fd) {
    Conn conn(fd);
    // One iteration per request, so a keep-alive connection serves many in turn.
    for (;;) {
        Request req;
        std::string line;
        if (!conn.line(line)) break;
        // Blank lines before a request line are skipped.
        if (line.empty()) continue;
        // "GET /api/x?a=1 HTTP/1.1" gives method GET, target "/api/x?a=1", path "/api/x" and query
        // "a=1".
        const size_t s1 = line.find(' '), s2 = line.rfind(' ');
        // A request line with fewer than two spaces ends the connection.
        if (s1 == std::string::npos || s2 == s1) break;
        req.method = line.substr(0, s1);
        req.target = line.substr(s1 + 1, s2 - s1 - 1);
        const size_t q = req.target.find('?');
        req.path = q == std::string::npos ? req.target : req.target.substr(0, q);
        req.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        bool bad = false;
        for (;;) {
            if (!conn.line(line)) {
                bad = true;
                break;
            }
            if (line.empty()) break;
            const size_t colon = line.find(':');
            // Header lines without a colon are ignored.
            if (colon == std::string::npos) continue;
            req.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        }
        if (bad) break;
        if (auto te = req.header("Transfer-Encoding"); te && te->find("chunked") != std::string::npos) {
            for (;;) {
                if (!conn.line(line)) {
                    bad = true;
                    break;
                }
                // Each chunk size is hex, so "1a" announces 26 bytes. The line after the chunk
                // data is its trailing CRLF.
                const size_t n = std::stoul(line, nullptr, 16);
                if (n == 0) {
                    // After the zero-size chunk, trailer lines are read and dropped up to the
                    // blank line.
                    while (conn.line(line) && !line.empty()) {
                    }
                    break;
                }
                std::string chunk;
                if (!conn.exact(n, chunk) || !conn.line(line)) {
                    bad = true;
                    break;
                }
                req.body += chunk;
            }
        } else if (auto cl = req.header("Content-Length")) {
            const size_t n = std::stoull(*cl);
            if (!conn.exact(n, req.body)) bad = true;
        }
        if (bad) break;

        Response res;
        try {
            res = m_handler(req);
        } catch (const std::exception &e) {
            res = Response::json(500, std::string("{\"error\":\"server_error\",\"detail\":\"") + "internal" + "\"}");
        }
        // The delay ends early if the server stops, and then nothing is sent.
        if (res.delayMs > 0) {
            std::unique_lock lock(m_mutex);
            m_stopCv.wait_for(lock, std::chrono::milliseconds(res.delayMs), [this] { return !m_running.load(); });
            if (!m_running) break;
        }
        if (res.stall) {
            // A stalled reply never sends even the head.
            waitStalled(fd);
            break;
        }
        if (res.drop) break;
        std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + reason(res.status) + "\r\n";
        bool hasLength = false;
        for (const auto &[k, v] : res.headers) {
            head += k + ": " + v + "\r\n";
            // A handler-supplied Content-Length or Transfer-Encoding suppresses the automatic
            // length, leaving framing to the handler.
            if (ieq(k, "Content-Length") || ieq(k, "Transfer-Encoding")) hasLength = true;
        }
        if (!hasLength && !res.unframed) head += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
        head += "\r\n";
        // Sends the least of the body size, `cutAfter` and `stallAfter`. With a 100-byte body and
        // `cutAfter` 40, the head still says 100 but only 40 bytes follow.
        const size_t bodyBytes = std::min({res.body.size(), res.cutAfter.value_or(res.body.size()), res.stallAfter.value_or(res.body.size())});
        if (!sendAll(fd, head.data(), head.size())) break;
        if (res.dripMs > 0) {
            if (!drip(fd, res.body.data(), bodyBytes, res.dripMs, res.bodySent.get())) break;
        } else if (!sendAll(fd, res.body.data(), bodyBytes, res.bodySent.get())) {
            break;
        }
        // An unframed body ends only when the connection closes, so it is held just as a short
        // reply is.
        if (res.stallAfter || res.unframed) {
            waitStalled(fd);
            break;
        }
        if (res.cutAfter) break;
        if (auto c = req.header("Connection"); c && ieq(*c, "close")) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard lock(m_mutex);
    // The descriptor leaves `m_clients` and is closed under one lock, so `stop` never shuts down a
    // number that has been closed and possibly reused.
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), fd), m_clients.end());
    ::close(fd);
}

}  // namespace devserver
