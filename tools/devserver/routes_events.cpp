// Events and sessions: create, change and delete them, the session page, live start and
// finish, action items, re-summarising, questions, read-aloud, PDF export, the event summary
// and spoken or typed event commands.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "backend.h"
#include "routes_store.h"
#include "samples.h"

namespace devserver {

// A mono 16-bit 8 kHz WAV: a soft tone that fades in and out every second, so a player has
// something real to play and seek in.
std::string toneWav(int seconds) {
    // The sample count is the sample rate times the length clamped to 1..600 seconds; for example,
    // toneWav(3) gives 24000 samples and 48000 data bytes.
    const uint32_t rate = 8000, n = rate * uint32_t(std::clamp(seconds, 1, 600));
    std::string w;
    // Both helpers append integers in little-endian byte order, which is the order the RIFF format
    // requires.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xff); };
    auto u16 = [&](uint16_t v) { w += char(v & 0xff); w += char(v >> 8); };
    // This writes a 44-byte header: the RIFF size (36 plus the data bytes) and a 16-byte fmt
    // chunk. The chunk holds PCM format 1, one channel, the rate, a byte rate of rate*2 (16000), a
    // block align of 2 and 16 bits per sample.
    w += "RIFF"; u32(36 + n * 2); w += "WAVEfmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    w += "data"; u32(n * 2);
    for (uint32_t i = 0; i < n; ++i) {
        // env is a raised cosine with a one-second period, so it is 0 at each whole second and 1
        // at each half second. This gives the fade in and out around the 440 Hz sine.
        const double t = double(i) / rate, env = 0.5 - 0.5 * std::cos(2 * M_PI * t);
        // Peaks stay at ±3000 of the 16-bit range. Going through int16_t first keeps the
        // two's-complement bits of negative samples when they are stored as uint16_t.
        u16(uint16_t(int16_t(3000 * env * std::sin(2 * M_PI * 440 * t))));
    }
    return w;
}

namespace {
// A linear search that matches only a string id and the caller as owner. It returns a pointer into
// the stored list, so any insert into or erase from that list afterwards can leave the pointer
// dangling.
json *find(Backend &b, const char *list, const std::string &id, const std::string &user) {
    for (auto &x : listOf(b, list))
        if (x.contains("id") && x["id"].is_string() && x["id"] == id && x.value("owner", "") == user) return &x;
    return nullptr;
}

// Removes only the first entry that matches both id and owner. It reports whether one was found,
// which callers turn into a 404.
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
    // A body that is not an object changes nothing. Each other top-level key replaces the stored
    // value whole, with no deep merge of nested objects.
    if (!body.is_object()) return;
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool locked = false;
        // Each key is checked against every name in keep; a match means the stored value is left
        // as it is.
        for (const char *k : keep) locked = locked || it.key() == k;
        if (!locked) into[it.key()] = it.value();
    }
}

json summaryFor(const json &s) {
    const std::string title = s.value("title", "the session");
    return {{"tldr", "A short stand-in summary of " + title + "."},
            {"points", {"The team went through the open items.", "Next steps were agreed."}},
            {"sections",
             {{{"t", "00:00"}, {"title", "Opening"}, {"bullets", {"Welcome and agenda", "Open items from last time"}}},
              {{"t", "01:30"}, {"title", "Discussion"}, {"bullets", {"What was said about " + title + "."}}}}},
            {"todos",
             {{{"text", "Share the notes"}, {"note", "With everyone who attended"}, {"done", false}},
              {{"text", "Book a follow-up"}, {"done", false}}}},
            {"quotes", {{{"text", "Let's keep it simple."}, {"t", "01:45"}}}},
            {"keywords", {"plan", "follow-up", "agenda"}},
            {"article", ""}};
}

// A transcript for a finished session that has none: one segment every 15 seconds.
json segmentsFor(const json &s) {
    // The first segment names the title, and later segments take lines[i % 6]. For example,
    // segment 6 reuses lines[0].
    static const char *lines[] = {"Good morning, everyone, and welcome.", "Let's start with the open items from last time.",
                                  "The first item is the release plan.", "We agreed to keep the scope small.",
                                  "Next, the follow-up meeting.", "Any questions before we close?"};
    // The length is clamped to 15..3600 seconds, so a session whose durationSec is still 0 gets
    // one segment. A default of 90 gives six segments.
    const int total = std::clamp(s.value("durationSec", 90), 15, 3600);
    json out = json::array();
    // Segments start every 15 s and the last one ends at the total. For example, 40 s gives 0-15,
    // 15-30 and 30-40.
    for (int i = 0, at = 0; at < total; ++i, at += 15)
        out.push_back({{"idx", i}, {"startSec", at}, {"endSec", std::min(total, at + 15)},
                       {"text", i == 0 ? "(stand-in transcript of " + s.value("title", std::string("the session")) + ")"
                                       : std::string(lines[i % 6])}});
    return out;
}

// A finished session that has no transcript or summary yet gets the stand-in's.
void fillDone(json &s) {
    // Only DONE sessions are filled in. The stored session is changed, so later reads and the
    // event summary see the same text.
    if (s.value("status", "") != "DONE") return;
    // Missing, non-array and empty transcripts are all replaced here. The ticker in eventRoutes
    // replaces only a missing one.
    if (!s.contains("segments") || !s["segments"].is_array() || s["segments"].empty()) s["segments"] = segmentsFor(s);
    if (!s.contains("summary") || !s["summary"].is_object()) s["summary"] = summaryFor(s);
}

// The spoken summary: espeak-ng where it is installed, else a three-second tone.
std::string speech(const std::string &text) {
    // findExecutable searches PATH. An empty result means the tone is used.
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (!espeak.isEmpty()) {
        QProcess p;
        // The text goes as a single argument with no shell in between, and --stdout sends the WAV
        // to the pipe.
        p.start(espeak, {QStringLiteral("--stdout"), QString::fromStdString(text)});
        // It waits up to 15 s. A timeout or a non-zero exit falls through to the tone.
        if (p.waitForFinished(15000) && p.exitCode() == 0) {
            const QByteArray wav = p.readAllStandardOutput();
            // Output of 44 bytes or fewer (no more than a bare WAV header) is treated as no audio.
            if (wav.size() > 44) return wav.toStdString();
        }
    }
    return toneWav(3);
}

// Answers a download with the whole body, or with the byte range it asks for, so players can seek.
Response ranged(const Request &req, std::string body, const std::string &type) {
    Response r;
    r.headers.emplace_back("Content-Type", type);
    r.headers.emplace_back("Accept-Ranges", "bytes");
    // Only a single range of the form bytes=A-B, bytes=A- or bytes=-N is honoured. A list such as
    // bytes=0-1,5-6 or a bare bytes=- fails this test, and the whole body is sent.
    const auto range = req.header("Range");
    static const std::regex rangeForm(R"(bytes=(\d*)-(\d*))");
    std::smatch m;
    if (range && std::regex_match(*range, m, rangeForm) && (m[1].length() > 0 || m[2].length() > 0)) {
        const size_t size = body.size();
        size_t from, to;
        // A suffix range asks for the last N bytes, with N capped at the size. For a 1000-byte
        // body, bytes=-300 gives 700..999, and bytes=-5000 gives 0..999.
        if (m[1].length() == 0) {  // the last N bytes
            const size_t last = std::min<size_t>(std::stoull(m[2].str()), size);
            from = size - last;
            to = size ? size - 1 : 0;
        } else {
            from = std::stoull(m[1].str());
            // An open or too-large end is cut to the last byte: bytes=100- and bytes=100-5000 on
            // 1000 bytes both give 100..999. With size 0, size - 1 wraps around, but the check
            // below rejects size 0 before the value is used.
            to = m[2].length() ? std::min<size_t>(std::stoull(m[2].str()), size - 1) : size - 1;
        }
        if (size == 0 || from >= size || from > to) {
            r.status = 416;
            r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            r.body.clear();
            return r;
        }
        r.status = 206;
        r.headers.emplace_back("Content-Range",
                               "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(size));
        // to is inclusive, hence the +1 in the length.
        r.body = body.substr(from, to - from + 1);
        return r;
    }
    r.body = std::move(body);
    return r;
}

// An event summary out of the finished sessions: their transcripts make the overview, each
// session's first key point a highlight, their action items the todos (each once).
json eventSummaryOf(Backend &b, const json &event) {
    std::string overview;
    json highlights = json::array(), todos = json::array(), themes = json::array();
    for (const auto &s : listOf(b, "sessions")) {
        // Only the event's sessions with status DONE count, taken in the order of the stored list.
        if (s.value("eventId", "") != event.value("id", "") || s.value("status", "") != "DONE") continue;
        const std::string title = s.value("title", "Session");
        // Every segment text of every counted session is joined with single spaces into one
        // overview.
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
    // This sentence is used only when no counted session had any segment text.
    if (overview.empty()) overview = "Nothing was said in the finished sessions of " + event.value("name", "the event") + ".";
    return {{"overview", overview}, {"themes", themes}, {"highlights", highlights}, {"todos", todos}};
}

std::string today() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    // %Y-%m-%d needs 11 bytes with the terminator, which fits in buf. The date comes from the
    // local time zone.
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// A plausible event out of a sentence: the first words as its name, a kind from key words.
json parseCommand(const std::string &text) {
    // This is a case-sensitive substring test, so "Interview" with a capital letter does not
    // match, while "talked" does match "talk".
    auto has = [&](const char *w) { return text.find(w) != std::string::npos; };
    std::string kind = "MEETING";
    // The order of the checks sets the priority. Text that mentions both an interview and a study
    // becomes INTERVIEW, and text with none of the words stays MEETING.
    if (has("interview") || has("สัมภาษณ์")) kind = "INTERVIEW";
    else if (has("study") || has("research") || has("วิจัย")) kind = "STUDY";
    else if (has("chat") || has("talk") || has("คุย")) kind = "CONVERSATION";
    // The name is the first 60 bytes of the text. It is empty only for empty text, which the parse
    // route rejects beforehand.
    std::string name = text.substr(0, std::min<size_t>(text.size(), 60));
    if (name.empty()) name = "New meeting";
    return {{"name", name}, {"venue", ""}, {"tag", ""}, {"date", today()}, {"kind", kind}};
}
}  // namespace

DEVSERVER_ROUTES(eventRoutes) {
    // Finished processing leaves a summary and a transcript behind.
    b.tickers.push_back([](Backend &be) {
        // This fills DONE sessions that have no summary member, including those whose summary
        // /resummarize erased after the home ticker moved them from SUMMARIZING to DONE. It also
        // adds segments only where there is none.
        for (auto &s : listOf(be, "sessions")) {
            if (s.value("status", "") != "DONE" || s.contains("summary")) continue;
            s["summary"] = summaryFor(s);
            if (!s.contains("segments")) s["segments"] = segmentsFor(s);
        }
    });

    b.route("POST", "/events", [](Backend &be, Call &c) {
        const json body = c.body();
        // The name must be a non-empty string, or the request gets 400.
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string() ||
            body["name"].get<std::string>().empty())
            return Backend::err(400, "name_required");
        // These server-set members go in first, and merge skips their keys, so a body cannot
        // override them. Every other key in the body is copied.
        json e = {{"id", be.newId("e")}, {"sessionCount", 0}, {"access", "owner"}, {"createdAt", Backend::nowIso()},
                  {"owner", c.userId}};
        merge(e, body, {"id", "owner", "access", "sessionCount", "createdAt"});
        // A client that sends only eventKind also gets kind. When both are sent, the client's kind
        // is kept.
        if (e.contains("eventKind") && !e.contains("kind")) e["kind"] = e["eventKind"];
        listOf(be, "events").push_back(e);
        return Backend::ok({{"event", e}});
    });

    b.route("PUT", "/events/([^/]+)", [](Backend &be, Call &c) {
        json *e = find(be, "events", c.arg(1), c.userId);
        if (!e) return Backend::err(404, "not_found");
        // Unlike creation, the name is not checked here, and any key outside the locked list may
        // be changed.
        merge(*e, c.body(), {"id", "owner", "access", "sessionCount", "createdAt"});
        return Backend::ok({{"event", *e}});
    });

    b.route("DELETE", "/events/([^/]+)", [](Backend &be, Call &c) {
        // The event must belong to the caller. Its sessions are then removed by eventId alone, and
        // their upload files are left as they are.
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
                // advanceProcessing works on the stored session, and the copy below is what the
                // client gets.
                advanceProcessing(s);
                json item = s;
                // finishedAtMs stays in the store but is removed from the copy that is sent.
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
        // A body with draft true gives an UPLOAD session in status NEW. Anything else gives a LIVE
        // session in status RECORDING.
        const bool draft = body.is_object() && body.value("draft", false);
        json s = {{"id", be.newId("s")}, {"title", "Session"}, {"eventId", (*e)["id"]}, {"event", e->value("name", "")},
                  {"source", draft ? "UPLOAD" : "LIVE"}, {"durationSec", 0},
                  {"status", draft ? "NEW" : "RECORDING"}, {"progress", 0}, {"owner", c.userId}};
        // The client may set title, source, durationSec and other keys. It cannot set status,
        // progress or identity, and draft itself is never stored.
        merge(s, body, {"id", "eventId", "owner", "status", "progress", "draft"});
        // A session started without a title (a meeting's or an interview's one recording) is
        // named after its event, not with an English word the user never chose.
        if (!s["title"].is_string() || s["title"].get<std::string>().empty()) {
            const std::string name = e->value("name", "");
            // For example, an empty title under the event "Weekly product sync" becomes "Weekly
            // product sync". "Session" is used only when the event has no name either.
            s["title"] = name.empty() ? "Session" : name;
        }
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
        // Asking before any session of the event is DONE gets 409, and nothing is scheduled.
        if (done == 0) return Backend::err(409, "no_sessions_done");
        (*e)["summaryDue"] = 3;
        return Backend::ok({{"ok", true}});
    });

    b.tickers.push_back([](Backend &be) {
        // The time is read once per run, so every event finished in the same run gets the same
        // summaryAt.
        const std::string now = Backend::nowIso();
        for (auto &e : listOf(be, "events")) {
            // A summaryDue that is missing or not an integer is left untouched and never counts
            // down.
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
        // Any session of the event still in RECORDING blocks the end with 409. Sessions in later
        // states do not block it.
        for (const auto &s : listOf(be, "sessions"))
            if (s.value("eventId", "") == c.arg(1) && s.value("status", "") == "RECORDING")
                return Backend::err(409, "event_recording");
        (*e)["endedAt"] = Backend::nowIso();
        return Backend::ok({{"event", *e}});
    });

    b.route("POST", "/events/([^/]+)/reopen", [](Backend &be, Call &c) {
        json *e = find(be, "events", c.arg(1), c.userId);
        if (!e) return Backend::err(404, "not_found");
        // Reopening an event that was never ended changes nothing.
        e->erase("endedAt");
        return Backend::ok({{"event", *e}});
    });

    // Typed (JSON) or spoken (multipart with "audio") commands.
    b.route("POST", "/events/parse", [](Backend &, Call &c) {
        std::string text;
        const auto type = c.req.header("Content-Type").value_or("");
        // rfind at position 0 tests whether the type starts with "multipart/form-data", so a
        // boundary parameter after it still matches.
        if (type.rfind("multipart/form-data", 0) == 0) {
            for (const auto &p : c.req.parts())
                if (p.name == "audio" && p.filename && !p.data.empty()) text = "Meeting about the project";
        } else {
            const json body = c.body();
            if (body.is_object() && body.contains("text") && body["text"].is_string()) text = body["text"];
        }
        // Gets 422 when there was no audio part or the JSON had no non-empty text string.
        if (text.empty()) return Backend::err(422, "voice_not_heard");
        // The event is only proposed and returned. Nothing is stored, which is why this route does
        // not use the Backend.
        return Backend::ok({{"event", parseCommand(text)}, {"text", text}});
    });

    b.route("GET", "/sessions/([^/]+)", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        advanceProcessing(*s);
        // fillDone reads the status as advanceProcessing left it. A session that is DONE by then
        // gets its transcript and summary before the reply.
        fillDone(*s);
        json session = *s;
        session.erase("finishedAtMs");
        // The bulky and internal members are removed from the session object and sent as their own
        // top-level members: null or an empty array when absent.
        session.erase("summary");
        session.erase("segments");
        session.erase("upload");
        // The audio URL is offered only for DONE sessions, the same test the /files/session-audio
        // route uses.
        const bool hasAudio = s->value("status", "") == "DONE";
        return Backend::ok({{"session", session},
                            {"summary", s->contains("summary") ? (*s)["summary"] : json(nullptr)},
                            {"segments", s->contains("segments") ? (*s)["segments"] : json::array()},
                            {"audioUrl", hasAudio ? json("/files/session-audio/" + c.arg(1)) : json(nullptr)},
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
        // durationSec must be an integer. A float such as 12.5 gets 400.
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
        // Compared with events, summary, segments and upload are also locked, so they change only
        // through their own routes.
        merge(*s, c.body(), {"id", "eventId", "owner", "status", "progress", "summary", "segments", "upload"});
        return Backend::ok({{"session", *s}});
    });

    b.route("DELETE", "/sessions/([^/]+)", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        // The event id is read before erase, because erase removes the entry s points into.
        const std::string eventId = s->value("eventId", "");
        erase(be, "sessions", c.arg(1), c.userId);
        std::error_code ec;
        // The error_code overload means a missing upload file is ignored instead of throwing.
        std::filesystem::remove(uploadPath(c.arg(1)), ec);
        // The count of the caller's event is lowered but never below 0. When the event is already
        // gone, nothing changes.
        if (json *e = find(be, "events", eventId, c.userId)) (*e)["sessionCount"] = std::max(0, e->value("sessionCount", 1) - 1);
        return Backend::ok({{"ok", true}});
    });

    b.route("PATCH", "/sessions/([^/]+)/todos/([0-9]+)", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s || !s->contains("summary")) return Backend::err(404, "not_found");
        auto &todos = (*s)["summary"]["todos"];
        // The route pattern allows only digits here.
        const size_t i = std::stoul(c.arg(2));
        const json body = c.body();
        if (!todos.is_array() || i >= todos.size()) return Backend::err(404, "not_found");
        if (!body.is_object() || !body.contains("done") || !body["done"].is_boolean())
            return Backend::err(400, "bad_request");
        // Only done changes. The whole list is returned so the client can redraw it.
        todos[i]["done"] = body["done"];
        return Backend::ok({{"ok", true}, {"todos", todos}});
    });

    b.route("POST", "/sessions/([^/]+)/resummarize", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        // Only DONE sessions may be re-summarised. Any other state gets 409.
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
        // The question and each segment go through lower before matching. Words are split on
        // whitespace only, so "plan?" keeps its question mark.
        const std::string q = lower(body["q"].get<std::string>());
        std::string at, said;
        if (s->contains("segments") && (*s)["segments"].is_array())
            for (const auto &seg : (*s)["segments"]) {
                const std::string text = seg.value("text", "");
                std::istringstream words(q);
                for (std::string w; words >> w;)
                    if (w.size() > 3 && lower(text).find(w) != std::string::npos && at.empty()) {
                        const int sec = seg.value("startSec", 0);
                        char buf[16];
                        // Minutes are not wrapped into hours: 3700 s prints as 61:40.
                        std::snprintf(buf, sizeof buf, "%02d:%02d", sec / 60, sec % 60);
                        at = buf;
                        said = text;
                    }
            }
        const std::string answer = at.empty() ? "The recording does not say anything about that."
                                              : "At " + at + " someone said: \"" + said + "\"";
        return Backend::ok({{"answer", answer}, {"t", at}});
    });

    // Read-aloud: the first request starts it, the next one finds it ready.
    b.route("GET", "/sessions/([^/]+)/tts", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        // A session that never asked for read-aloud reports "none", and GET alone never starts it.
        const std::string st = s->value("tts", "none");
        // The reply carries the state before this call. After POST, the first GET reports "making"
        // and stores "ready", and the next GET reports "ready".
        if (st == "making") (*s)["tts"] = "ready";
        return Backend::ok({{"status", st}, {"url", "/files/session-tts/" + c.arg(1)}});
    });
    b.route("POST", "/sessions/([^/]+)/tts", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        // Read-aloud needs a summary, so it gets 409 otherwise.
        if (!s->contains("summary")) return Backend::err(409, "not_ready");
        // A second POST while "making" changes nothing, and one after "ready" does not restart it.
        if (s->value("tts", "none") != "ready") (*s)["tts"] = "making";
        return Backend::ok({{"status", (*s)["tts"]}, {"url", "/files/session-tts/" + c.arg(1)}});
    });

    b.route("GET", "/sessions/([^/]+)/pdf", [](Backend &be, Call &c) {
        json *s = find(be, "sessions", c.arg(1), c.userId);
        if (!s) return Backend::err(404, "not_found");
        // Drawn with Qt's PDF writer from what the session page shows: summary and transcript.
        fillDone(*s);
        const std::string pdf = sessionPdf(*s, s->contains("summary") ? (*s)["summary"] : json(nullptr),
                                           s->contains("segments") ? (*s)["segments"] : json::array(),
                                           c.req.param("lang").value_or("en"));
        Response r;
        r.headers.emplace_back("Content-Type", "application/pdf");
        r.body = pdf;
        return r;
    });

    // The recording and the spoken summary, fetched by the players without the client's headers.
    b.route(
        "GET", "/files/session-audio/([^/]+)",
        [](Backend &be, Call &c) {
            // The session is found by id only, with no owner check. The reply is a generated tone,
            // not the recording.
            for (const auto &s : listOf(be, "sessions"))
                if (s.value("id", "") == c.arg(1) && s.value("status", "") == "DONE")
                    return ranged(c.req, toneWav(std::min(s.value("durationSec", 60), 120)), "audio/wav");
            return Backend::err(404, "not_found");
        },
        true);
    b.route(
        "GET", "/files/session-tts/([^/]+)",
        [](Backend &be, Call &c) {
            for (auto &s : listOf(be, "sessions")) {
                // Audio is served only once read-aloud has reached "ready" through the GET /tts
                // poll.
                if (s.value("id", "") != c.arg(1) || s.value("tts", "") != "ready") continue;
                // Made once per session and kept (requests run one at a time under the backend's lock).
                static std::map<std::string, std::string> made;
                auto it = made.find(c.arg(1));
                if (it == made.end()) {
                    // The spoken text is the summary's tldr, or "Summary" when there is none.
                    const std::string tldr = s.contains("summary") && s["summary"].is_object()
                                                 ? s["summary"].value("tldr", std::string("Summary"))
                                                 : std::string("Summary");
                    it = made.emplace(c.arg(1), speech(tldr)).first;
                }
                return ranged(c.req, it->second, "audio/wav");
            }
            return Backend::err(404, "not_found");
        },
        true);
}

}  // namespace devserver
