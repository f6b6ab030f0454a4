// Events and sessions: create, change and delete them, the session page, live start and
// finish, action items, re-summarising, questions, read-aloud, PDF export, the event summary
// and spoken or typed event commands.
#include <algorithm>
#include <chrono>
#include <ctime>

#include "backend.h"
#include "routes_store.h"

namespace devserver {

namespace {
json *find(Backend &b, const char *list, const std::string &id, const std::string &user) {
    for (auto &x : listOf(b, list))
        if (x.contains("id") && x["id"].is_string() && x["id"] == id && x.value("owner", "") == user) return &x;
    return nullptr;
}

bool erase(Backend &b, const char *list, const std::string &id, const std::string &user) {
    auto &l = listOf(b, list);
    for (auto it = l.begin(); it != l.end(); ++it)
        if (it->value("id", "") == id && it->value("owner", "") == user) {
            l.erase(it);
            return true;
        }
    return false;
}

// Members a client may set; ids, owners and processing state stay the backend's.
void merge(json &into, const json &body, std::initializer_list<const char *> keep) {
    if (!body.is_object()) return;
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool locked = false;
        for (const char *k : keep) locked = locked || it.key() == k;
        if (!locked) into[it.key()] = it.value();
    }
}

json summaryFor(const json &s) {
    const std::string title = s.value("title", "the session");
    return {{"tldr", "A short stand-in summary of " + title + "."},
            {"points", {"The team went through the open items.", "Next steps were agreed."}},
            {"sections", {{{"title", "Discussion"}, {"body", "What was said about " + title + "."}}}},
            {"todos", {{{"text", "Share the notes"}, {"done", false}}, {{"text", "Book a follow-up"}, {"done", false}}}},
            {"quotes", {"Let's keep it simple."}},
            {"keywords", {"plan", "follow-up"}},
            {"article", ""}};
}

// An event summary out of the finished sessions: their transcripts make the overview, each
// session's first key point a highlight, their action items the todos (each once).
json eventSummaryOf(Backend &b, const json &event) {
    std::string overview;
    json highlights = json::array(), todos = json::array(), themes = json::array();
    for (const auto &s : listOf(b, "sessions")) {
        if (s.value("eventId", "") != event.value("id", "") || s.value("status", "") != "DONE") continue;
        const std::string title = s.value("title", "Session");
        if (s.contains("segments") && s["segments"].is_array())
            for (const auto &seg : s["segments"])
                if (seg.is_object() && seg.contains("text") && seg["text"].is_string()) {
                    if (!overview.empty()) overview += ' ';
                    overview += seg["text"].get<std::string>();
                }
        if (!s.contains("summary") || !s["summary"].is_object()) continue;
        const json &sum = s["summary"];
        if (sum.contains("points") && sum["points"].is_array() && !sum["points"].empty() && sum["points"][0].is_string())
            highlights.push_back({{"session", title}, {"point", sum["points"][0]}});
        if (sum.contains("keywords") && sum["keywords"].is_array())
            for (const auto &k : sum["keywords"])
                if (k.is_string() && std::find(themes.begin(), themes.end(), k) == themes.end()) themes.push_back(k);
        if (sum.contains("todos") && sum["todos"].is_array())
            for (const auto &t : sum["todos"]) {
                const json text = t.is_object() ? t.value("text", json("")) : t;
                if (text.is_string() && !text.get<std::string>().empty() &&
                    std::find(todos.begin(), todos.end(), text) == todos.end())
                    todos.push_back(text);
            }
    }
    if (overview.empty()) overview = "Nothing was said in the finished sessions of " + event.value("name", "the event") + ".";
    return {{"overview", overview}, {"themes", themes}, {"highlights", highlights}, {"todos", todos}};
}

std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// A plausible event out of a sentence: the first words as its name, a kind from key words.
json parseCommand(const std::string &text) {
    auto has = [&](const char *w) { return text.find(w) != std::string::npos; };
    std::string kind = "MEETING";
    if (has("interview") || has("สัมภาษณ์")) kind = "INTERVIEW";
    else if (has("study") || has("research") || has("วิจัย")) kind = "STUDY";
    else if (has("chat") || has("talk") || has("คุย")) kind = "CONVERSATION";
    std::string name = text.substr(0, std::min<size_t>(text.size(), 60));
    if (name.empty()) name = "New meeting";
    return {{"name", name}, {"venue", ""}, {"tag", ""}, {"date", today()}, {"kind", kind}};
}
}  // namespace

DEVSERVER_ROUTES(eventRoutes) {
    // Finished processing leaves a summary and a transcript behind.
    b.tickers.push_back([](Backend &be) {
        for (auto &s : listOf(be, "sessions")) {
            if (s.value("status", "") != "DONE" || s.contains("summary")) continue;
            s["summary"] = summaryFor(s);
            if (!s.contains("segments"))
                s["segments"] = {{{"idx", 0}, {"startSec", 0}, {"endSec", 30},
                                  {"text", "(stand-in transcript of " + s.value("title", "the session") + ")"}}};
        }
    });

    b.route("POST", "/events", [](Backend &be, Call &c) {
        const json body = c.body();
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string() ||
            body["name"].get<std::string>().empty())
            return Backend::err(400, "name_required");
        json e = {{"id", be.newId("e")}, {"sessionCount", 0}, {"access", "owner"}, {"createdAt", Backend::nowIso()},
                  {"owner", c.userId}};
        merge(e, body, {"id", "owner", "access", "sessionCount", "createdAt"});
        if (e.contains("eventKind") && !e.contains("kind")) e["kind"] = e["eventKind"];
        listOf(be, "events").push_back(e);
        return Backend::ok({{"event", e}});
    });

    b.route("PUT", "/events/([^/]+)", [](Backend &be, Call &c) {
        json *e = find(be, "events", c.arg(1), c.userId);
        if (!e) return Backend::err(404, "not_found");
        merge(*e, c.body(), {"id", "owner", "access", "sessionCount", "createdAt"});
        return Backend::ok({{"event", *e}});
    });

    b.route("DELETE", "/events/([^/]+)", [](Backend &be, Call &c) {
        if (!erase(be, "events", c.arg(1), c.userId)) return Backend::err(404, "not_found");
        auto &sessions = listOf(be, "sessions");
        for (auto it = sessions.begin(); it != sessions.end();)
            it = it->value("eventId", "") == c.arg(1) ? sessions.erase(it) : it + 1;
        return Backend::ok({{"ok", true}});
    });

    b.route("GET", "/events/([^/]+)/sessions", [](Backend &be, Call &c) {
        json *e = find(be, "events", c.arg(1), c.userId);
        if (!e) return Backend::err(404, "not_found");
        json items = json::array();
        for (auto &s : listOf(be, "sessions"))
            if (s.value("eventId", "") == c.arg(1)) {
                advanceProcessing(s);
                json item = s;
                item.erase("finishedAtMs");
                items.push_back(item);
            }
        return Backend::ok({{"event", *e}, {"items", items}});
    });

    // A live session starts recording at once; a draft waits for its recording.
    b.route("POST", "/events/([^/]+)/sessions", [](Backend &be, Call &c) {
        json *e = find(be, "events", c.arg(1), c.userId);
        if (!e) return Backend::err(404, "not_found");
        const json body = c.body();
        const bool draft = body.is_object() && body.value("draft", false);
        json s = {{"id", be.newId("s")}, {"title", "Session"}, {"eventId", (*e)["id"]}, {"event", e->value("name", "")},
                  {"source", draft ? "UPLOAD" : "LIVE"}, {"durationSec", 0},
                  {"status", draft ? "NEW" : "RECORDING"}, {"progress", 0}, {"owner", c.userId}};
        merge(s, body, {"id", "eventId", "owner", "status", "progress", "draft"});
        (*e)["sessionCount"] = e->value("sessionCount", 0) + 1;
        listOf(be, "sessions").push_back(s);
        return Backend::ok({{"session", s}});
    });

    // The summary is made a little later (a few requests on), as the real service would, from
    // the transcripts and summaries of the event's finished sessions.
    b.route("POST", "/events/([^/]+)/summarize", [](Backend &be, Call &c) {
        json *e = find(be, "events", c.arg(1), c.userId);
        if (!e) return Backend::err(404, "not_found");
        int done = 0;
        for (const auto &s : listOf(be, "sessions"))
            if (s.value("eventId", "") == c.arg(1) && s.value("status", "") == "DONE") ++done;
        if (done == 0) return Backend::err(409, "no_sessions_done");
        (*e)["summaryDue"] = 3;
        return Backend::ok({{"ok", true}});
    });

    b.tickers.push_back([](Backend &be) {
        const std::string now = Backend::nowIso();
        for (auto &e : listOf(be, "events")) {
            if (!e.contains("summaryDue") || !e["summaryDue"].is_number_integer()) continue;
            const int left = e["summaryDue"].get<int>() - 1;
            if (left > 0) {
                e["summaryDue"] = left;
                continue;
            }
            e.erase("summaryDue");
            e["summary"] = eventSummaryOf(be, e);
            e["summaryAt"] = now;
        }
    });

    // Ending waits until nothing of the event is being recorded.
    b.route("POST", "/events/([^/]+)/end", [](Backend &be, Call &c) {
        json *e = find(be, "events", c.arg(1), c.userId);
        if (!e) return Backend::err(404, "not_found");
        for (const auto &s : listOf(be, "sessions"))
            if (s.value("eventId", "") == c.arg(1) && s.value("status", "") == "RECORDING")
                return Backend::err(409, "event_recording");
        (*e)["endedAt"] = Backend::nowIso();
        return Backend::ok({{"event", *e}});
    });

    b.route("POST", "/events/([^/]+)/reopen", [](Backend &be, Call &c) {
        json *e = find(be, "events", c.arg(1), c.userId);
        if (!e) return Backend::err(404, "not_found");
        e->erase("endedAt");
        return Backend::ok({{"event", *e}});
    });

    // Typed (JSON) or spoken (multipart with "audio") commands.
    b.route("POST", "/events/parse", [](Backend &, Call &c) {
        std::string text;
        const auto type = c.req.header("Content-Type").value_or("");
        if (type.rfind("multipart/form-data", 0) == 0) {
            for (const auto &p : c.req.parts())
                if (p.name == "audio" && p.filename && !p.data.empty()) text = "Meeting about the project";
        } else {
            const json body = c.body();
            if (body.is_object() && body.contains("text") && body["text"].is_string()) text = body["text"];
        }
        if (text.empty()) return Backend::err(422, "voice_not_heard");
        return Backend::ok({{"event", parseCommand(text)}, {"text", text}});
    });

    b.route("GET", "/sessions/([^/]+)", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        advanceProcessing(*s);
        json session = *s;
        session.erase("finishedAtMs");
        session.erase("summary");
        session.erase("segments");
        session.erase("upload");
        const bool hasAudio = s->value("status", "") == "DONE";
        return Backend::ok({{"session", session},
                            {"summary", s->contains("summary") ? (*s)["summary"] : json(nullptr)},
                            {"segments", s->contains("segments") ? (*s)["segments"] : json::array()},
                            {"audioUrl", hasAudio ? json("/files/audio-" + c.arg(1)) : json(nullptr)},
                            {"audioExpiredAt", nullptr},
                            {"access", "owner"}});
    });

    b.route("POST", "/sessions/([^/]+)/start", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        (*s)["status"] = "RECORDING";
        (*s)["source"] = "LIVE";
        return Backend::ok({{"session", *s}});
    });

    b.route("POST", "/sessions/([^/]+)/finish", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        const json body = c.body();
        if (!body.is_object() || !body.contains("durationSec") || !body["durationSec"].is_number_integer())
            return Backend::err(400, "bad_request");
        (*s)["durationSec"] = body["durationSec"];
        (*s)["status"] = "QUEUED";
        (*s)["progress"] = 0;
        (*s)["finishedAtMs"] = (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
        return Backend::ok({{"ok", true}, {"session", *s}});
    });

    b.route("PUT", "/sessions/([^/]+)", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        merge(*s, c.body(), {"id", "eventId", "owner", "status", "progress", "summary", "segments", "upload"});
        return Backend::ok({{"session", *s}});
    });

    b.route("DELETE", "/sessions/([^/]+)", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        const std::string eventId = s->value("eventId", "");
        erase(be, "sessions", c.arg(1), c.userId);
        std::error_code ec;
        std::filesystem::remove(uploadPath(c.arg(1)), ec);
        if (json *e = find(be, "events", eventId, c.userId)) (*e)["sessionCount"] = std::max(0, e->value("sessionCount", 1) - 1);
        return Backend::ok({{"ok", true}});
    });

    b.route("PATCH", "/sessions/([^/]+)/todos/([0-9]+)", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s || !s->contains("summary")) return Backend::err(404, "not_found");
        auto &todos = (*s)["summary"]["todos"];
        const size_t i = std::stoul(c.arg(2));
        const json body = c.body();
        if (!todos.is_array() || i >= todos.size()) return Backend::err(404, "not_found");
        if (!body.is_object() || !body.contains("done") || !body["done"].is_boolean())
            return Backend::err(400, "bad_request");
        todos[i]["done"] = body["done"];
        return Backend::ok({{"ok", true}, {"todos", todos}});
    });

    b.route("POST", "/sessions/([^/]+)/resummarize", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        if (s->value("status", "") != "DONE") return Backend::err(409, "not_ready");
        const json body = c.body();
        if (body.is_object() && body.contains("style")) (*s)["style"] = body["style"];
        s->erase("summary");
        (*s)["status"] = "SUMMARIZING";
        (*s)["progress"] = 0;
        return Backend::ok({{"ok", true}});
    });

    b.route("POST", "/sessions/([^/]+)/ask", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        const json body = c.body();
        if (!body.is_object() || !body.contains("q") || !body["q"].is_string()) return Backend::err(400, "bad_request");
        return Backend::ok({{"answer", "A stand-in answer to: " + body["q"].get<std::string>()}, {"t", 0}});
    });

    // Read-aloud: the first request starts it, the next one finds it ready.
    b.route("GET", "/sessions/([^/]+)/tts", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        const std::string st = s->value("tts", "none");
        if (st == "making") (*s)["tts"] = "ready";
        return Backend::ok({{"status", st}, {"url", "/files/tts-" + c.arg(1)}});
    });
    b.route("POST", "/sessions/([^/]+)/tts", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        if (!s->contains("summary")) return Backend::err(409, "not_ready");
        if (s->value("tts", "none") != "ready") (*s)["tts"] = "making";
        return Backend::ok({{"status", (*s)["tts"]}, {"url", "/files/tts-" + c.arg(1)}});
    });

    b.route("GET", "/sessions/([^/]+)/pdf", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        // A one-page PDF with the title (ASCII only; the stand-in has no fonts).
        std::string title;
        for (const char ch : s->value("title", std::string("Session")))
            if (ch >= 32 && ch < 127 && ch != '(' && ch != ')' && ch != '\\') title += ch;
        const std::string stream = "BT /F1 18 Tf 72 720 Td (" + title + ") Tj ET";
        std::string pdf = "%PDF-1.4\n";
        std::vector<size_t> at;
        auto obj = [&](const std::string &body) {
            at.push_back(pdf.size());
            pdf += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
        };
        obj("<< /Type /Catalog /Pages 2 0 R >>");
        obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
        obj("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
        obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const size_t xref = pdf.size();
        pdf += "xref\n0 6\n0000000000 65535 f \n";
        for (size_t off : at) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            pdf += line;
        }
        pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        Response r;
        r.headers.emplace_back("Content-Type", "application/pdf");
        r.body = pdf;
        return r;
    });
}

}  // namespace devserver
