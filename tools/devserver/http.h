#pragma once
// A small HTTP/1.1 server for the stand-in backend: one thread per connection, keep-alive,
// Content-Length and chunked request bodies, headers kept in the order they arrived (tests
// assert on that order), and replies that can be delayed, stalled or dropped.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace devserver {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Part {
    std::string name;
    std::optional<std::string> filename;
    std::string contentType;
    HeaderList headers;
    std::string data;
};

struct Request {
    std::string method;
    std::string target;  // path with its raw query, as sent
    std::string path;    // before "?"
    std::string query;   // after "?", raw
    HeaderList headers;  // in order
    std::string body;

    // Case-insensitive; the first header of that name.
    std::optional<std::string> header(const std::string &name) const;
    bool hasHeader(const std::string &name) const { return header(name).has_value(); }
    // Raw value of a query parameter (not decoded); a bare name yields "".
    std::optional<std::string> param(const std::string &name) const;
    // Decoded (percent and "+") value of a query parameter.
    std::optional<std::string> paramDecoded(const std::string &name) const;
    // Multipart/form-data parts in order (empty when the body is not multipart).
    std::vector<Part> parts() const;
};

struct Response {
    int status = 200;
    HeaderList headers;
    std::string body;
    int delayMs = 0;     // wait before answering
    bool stall = false;  // never answer; hold the connection until the server stops
    bool drop = false;   // close the connection without answering
    // Send the head and only this many bytes of the body, then close the connection: a reply
    // cut off mid-body. With a Transfer-Encoding header the body is sent as it stands (the
    // handler writes the chunk framing, broken if it likes) and no Content-Length is added.
    std::optional<size_t> cutAfter;
    // Send the head and only this many bytes of the body, then hold the connection open, saying
    // nothing more, until the client goes or the server stops: a reply that stops short.
    std::optional<size_t> stallAfter;
    // The head carries no Content-Length: the body ends only when the connection closes.
    bool unframed = false;
    // Send the body a byte at a time, this many milliseconds apart.
    int dripMs = 0;
    // When set, counts the body bytes the socket took before the client went away.
    std::shared_ptr<std::atomic<size_t>> bodySent;

    static Response json(int status, std::string body);
};

using Handler = std::function<Response(const Request &)>;

std::string urlDecode(const std::string &s, bool plusAsSpace);
std::string urlEncode(const std::string &s);

class HttpServer {
public:
    explicit HttpServer(Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Listens on host:port (port 0: any free port). Returns false when it cannot.
    bool start(const std::string &host = "127.0.0.1", int port = 0);
    void stop();
    int port() const { return m_port; }
    std::string origin() const;

private:
    void acceptLoop();
    void serve(int fd);
    bool waitStalled(int fd);
    bool drip(int fd, const char *data, size_t size, int gapMs, std::atomic<size_t> *sent);

    Handler m_handler;
    int m_listenFd = -1;
    int m_port = 0;
    std::string m_host;
    std::atomic<bool> m_running{false};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::condition_variable m_stopCv;
    std::list<std::thread> m_threads;
    std::vector<int> m_clients;
};

}  // namespace devserver
