// Resumable uploads into sessions (parts appended to a file, offsets answered) and the live
// recorder's chunks.
#include <fstream>
#include <unistd.h>

#include "backend.h"
#include "routes_store.h"

namespace devserver {

std::filesystem::path storeDir() {
    // Removed with everything in it when the program ends: uploads can be gigabytes.
    struct Dir {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("devserver-" + std::to_string(::getpid()));
        Dir() { std::filesystem::create_directories(path); }
        ~Dir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Dir dir;
    return dir.path;
}

std::string safeName(const std::string &id) {
    std::string out;
    for (const char c : id) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? "_" : out;
}

json &listOf(Backend &b, const char *name) {
    if (!b.db.contains(name)) b.db[name] = json::array();
    return b.db[name];
}

std::string lower(std::string s) {
    for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::filesystem::path uploadPath(const std::string &sid) { return storeDir() / ("upload-" + safeName(sid) + ".bin"); }

namespace {
json *sessionOf(Backend &b, const std::string &id, const std::string &user) {
    for (auto &s : listOf(b, "sessions"))
        if (s.contains("id") && s["id"].is_string() && s["id"] == id && s.value("owner", "") == user) return &s;
    return nullptr;
}

json *eventOf(Backend &b, const std::string &id, const std::string &user) {
    for (auto &e : listOf(b, "events"))
        if (e.value("id", "") == id && e.value("owner", "") == user) return &e;
    return nullptr;
}

// The upload state of a session: how many bytes the file holds, how many were announced.
Response setUp(Backend &b, json &s, const json &body) {
    const long long size = body.value("size", -1LL);
    if (size < 0 || !body.contains("filename") || !body["filename"].is_string())
        return Backend::err(400, "bad_request");
    std::ofstream(uploadPath(s["id"]), std::ios::binary | std::ios::trunc);
    s["upload"] = {{"size", size}, {"held", 0}, {"filename", body["filename"]}};
    s["source"] = "UPLOAD";
    s["status"] = "NEW";
    return Backend::ok({{"session", s}});
}
}  // namespace

DEVSERVER_ROUTES(uploadRoutes) {
    b.route("POST", "/events/([^/]+)/upload/init", [](Backend &be, Call &c) {
        json *e = eventOf(be, c.arg(1), c.userId);
        if (!e) return Backend::err(404, "not_found");
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        json s = {{"id", be.newId("s")}, {"title", body.value("title", body.value("filename", "Recording"))},
                  {"eventId", (*e)["id"]}, {"event", e->value("name", "")}, {"source", "UPLOAD"},
                  {"speaker", body.value("speaker", "")}, {"durationSec", 0}, {"status", "NEW"}, {"progress", 0},
                  {"language", body.value("language", "th")}, {"style", body.value("style", "")},
                  {"owner", c.userId}, {"createdAt", Backend::nowIso()}};
        listOf(be, "sessions").push_back(s);
        (*e)["sessionCount"] = e->value("sessionCount", 0) + 1;
        return setUp(be, listOf(be, "sessions").back(), body);
    });

    b.route("POST", "/sessions/([^/]+)/upload/init", [](Backend &be, Call &c) {
        json *s = sessionOf(be, c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        const json body = c.body();
        if (!body.is_object()) return Backend::err(400, "bad_request");
        return setUp(be, *s, body);
    });

    // A part at the offset the backend holds is appended; any other offset is refused with
    // the offset to go on from. offset=-1 only asks for it.
    b.route("POST", "/sessions/([^/]+)/upload/part", [](Backend &be, Call &c) {
        json *s = sessionOf(be, c.arg(1), c.userId);
        if (!s || !s->contains("upload")) return Backend::err(404, "not_found");
        json &up = (*s)["upload"];
        const long long held = up.value("held", 0LL);
        long long at = -2;
        try {
            at = std::stoll(c.req.param("offset").value_or("-2"));
        } catch (const std::exception &) {
        }
        if (at == -1) return Backend::ok({{"offset", held}});
        if (at != held) return Response::json(409, json{{"error", "offset_mismatch"}, {"offset", held}}.dump());
        const long long room = up.value("size", 0LL) - held;
        if (room <= 0 || static_cast<long long>(c.req.body.size()) > room) return Backend::err(413, "too_large");
        std::ofstream out(uploadPath((*s)["id"]), std::ios::binary | std::ios::app);
        out.write(c.req.body.data(), static_cast<std::streamsize>(c.req.body.size()));
        if (!out.flush()) return Backend::err(500, "storage_failed");
        up["held"] = held + static_cast<long long>(c.req.body.size());
        return Backend::ok({{"offset", up["held"]}});
    });

    b.route("POST", "/sessions/([^/]+)/upload/complete", [](Backend &be, Call &c) {
        json *s = sessionOf(be, c.arg(1), c.userId);
        if (!s || !s->contains("upload")) return Backend::err(404, "not_found");
        const json &up = (*s)["upload"];
        if (up.value("held", 0LL) != up.value("size", 0LL)) return Backend::err(409, "upload_incomplete");
        (*s)["status"] = "QUEUED";
        (*s)["progress"] = 0;
        // The stand-in guesses a length from the size (64 kbit/s audio).
        (*s)["durationSec"] = up.value("size", 0LL) / 8000;
        return Backend::ok({{"ok", true}, {"session", *s}});
    });

    // Live chunks: each 30 s file is kept and turned into a transcript line.
    b.route("POST", "/sessions/([^/]+)/chunks", [](Backend &be, Call &c) {
        json *s = sessionOf(be, c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        std::string idx, start;
        const Part *audio = nullptr;
        const auto parts = c.req.parts();
        for (const auto &p : parts) {
            if (p.name == "idx") idx = p.data;
            if (p.name == "start") start = p.data;
            if (p.name == "chunk" && p.filename) audio = &p;
        }
        if (!audio || idx.empty() || idx.find_first_not_of("0123456789") != std::string::npos ||
            start.find_first_not_of("0123456789") != std::string::npos)
            return Backend::err(400, "bad_request");
        std::ofstream(storeDir() / ("chunk-" + safeName((*s)["id"]) + "-" + idx + ".m4a"), std::ios::binary)
            .write(audio->data.data(), static_cast<std::streamsize>(audio->data.size()));
        const int from = start.empty() ? 0 : std::stoi(start);
        if (!s->contains("segments")) (*s)["segments"] = json::array();
        (*s)["segments"].push_back({{"idx", std::stoi(idx)}, {"startSec", from}, {"endSec", from + 30},
                                    {"text", "(stand-in transcript of chunk " + idx + ", " +
                                                 std::to_string(audio->data.size()) + " bytes)"}});
        (*s)["durationSec"] = std::max(s->value("durationSec", 0), from + 30);
        return Backend::ok({{"ok", true}});
    });
}

}  // namespace devserver
