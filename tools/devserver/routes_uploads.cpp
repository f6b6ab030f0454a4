// Resumable uploads into sessions (parts appended to a file, offsets answered) and the live
// recorder's chunks.
#include <chrono>
#include <fstream>
#include <unistd.h>

#include "backend.h"
#include "routes_store.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace devserver {

// A function-local static is built once, on the first call. The folder is named after the process
// id, so two runs never share files.
std::filesystem::path storeDir() {
    // Removed with everything in it when the program ends: uploads can be gigabytes.
    struct Dir {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("devserver-" + std::to_string(::getpid()));
        Dir() { std::filesystem::create_directories(path); }
        ~Dir() {
            std::error_code ec;
            // The error_code overload makes a failed removal at exit silent instead of throwing.
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Dir dir;
    return dir.path;
}

std::string safeName(const std::string &id) {
    std::string out;
    // Each byte outside letters, digits, '-' and '_' becomes '_', so "../a b" becomes "___a_b".
    // The unsigned char cast keeps std::isalnum defined for negative chars.
    for (const char c : id) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return out.empty() ? "_" : out;
}

json &listOf(Backend &b, const char *name) {
    // Only a missing key is created. An existing non-array value is returned unchanged.
    if (!b.db.contains(name)) b.db[name] = json::array();
    return b.db[name];
}

std::string lower(std::string s) {
    // Converts byte by byte with std::tolower, so multibyte text such as UTF-8 letters is not
    // case-folded.
    for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decodes the best audio stream to the end and divides the summed sample count by the decoder's
// sample rate. For example 240000 samples at 8000 Hz give 30.0 s. Any failed step, a rejected
// packet or zero samples gives nullopt.
std::optional<double> audioSeconds(const std::filesystem::path &file) {
    // Silences FFmpeg logging for the whole process, not just this call.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
    std::optional<double> out;
    AVCodecContext *dec = nullptr;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const AVCodec *codec = nullptr;
    // Stream info is probed first so that codec parameters are filled before the best stream is
    // chosen.
    const int stream = avformat_find_stream_info(fmt, nullptr) >= 0
                           ? av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0)
                           : -1;
    // The chain short-circuits. dec may be allocated even when a later step fails, which is why it
    // is freed after this block.
    if (stream >= 0 && codec && (dec = avcodec_alloc_context3(codec)) &&
        avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) >= 0 && avcodec_open2(dec, codec, nullptr) >= 0) {
        long long samples = 0;
        bool bad = false;
        auto take = [&] {
            while (avcodec_receive_frame(dec, frame) >= 0) samples += frame->nb_samples;
        };
        while (!bad && av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == stream) {
                // Any negative return from sending a packet stops reading and makes the result
                // nullopt.
                bad = avcodec_send_packet(dec, pkt) < 0;
                take();
            }
            av_packet_unref(pkt);
        }
        // A null packet puts the decoder into draining mode, so the frames it still buffers are
        // collected by the take that follows.
        avcodec_send_packet(dec, nullptr);
        take();
        if (!bad && samples > 0 && dec->sample_rate > 0) out = double(samples) / dec->sample_rate;
    }
    // The context, frame, packet and input are released on every path past a successful open.
    avcodec_free_context(&dec);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return out;
}

namespace {
// Monotonic milliseconds, not wall-clock time. finishedAtMs is compared against this clock, so it
// must have been taken from steadyMs in the same run.
long long steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void advanceProcessing(json &s) {
    // A session without an integer finishedAtMs is left as it is. That covers sessions that never
    // finished and those already DONE.
    if (!s.contains("finishedAtMs") || !s["finishedAtMs"].is_number_integer()) return;
    const long long since = steadyMs() - s["finishedAtMs"].get<long long>();
    const char *status = since < 1000 ? "QUEUED" : since < 2500 ? "TRANSCRIBING" : since < 4000 ? "SUMMARIZING" : "DONE";
    s["status"] = status;
    // Progress is 0 before 1 s, then rises linearly from 10 toward 90 until 2.5 s. At 1750 ms it
    // is 10 + 750*80/1500 = 50. From 2.5 s on, SUMMARIZING included, it is 100.
    s["progress"] = since < 1000 ? 0 : since < 2500 ? int(10 + (since - 1000) * 80 / 1500) : 100;
    if (std::string(status) == "DONE") {
        // Erasing finishedAtMs freezes the session at DONE, so later calls return early.
        s.erase("finishedAtMs");
        // A summary is added only when none exists or it is null, so an existing summary is kept.
        if (!s.contains("summary") || s["summary"].is_null()) {
            const std::string title = s.value("title", "the session");
            s["summary"] = {{"tldr", "A short stand-in summary of " + title + "."},
                            {"points", {"The recording was transcribed chunk by chunk."}},
                            {"sections", json::array()},
                            {"todos", json::array()},
                            {"quotes", json::array()},
                            {"keywords", {"recording"}},
                            {"article", ""}};
        }
    }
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
    // A missing size reads as -1 and is refused, like any negative size.
    const long long size = body.value("size", -1LL);
    if (size < 0 || !body.contains("filename") || !body["filename"].is_string())
        return Backend::err(400, "bad_request");
    // The temporary stream creates or truncates the file and closes at the end of the statement.
    // With held reset to 0, a repeated init restarts the upload from nothing.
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
        // The title falls back to the filename, then to "Recording".
        json s = {{"id", be.newId("s")}, {"title", body.value("title", body.value("filename", "Recording"))},
                  {"eventId", (*e)["id"]}, {"event", e->value("name", "")}, {"source", "UPLOAD"},
                  {"speaker", body.value("speaker", "")}, {"durationSec", 0}, {"status", "NEW"}, {"progress", 0},
                  {"language", body.value("language", "th")}, {"style", body.value("style", "")},
                  {"owner", c.userId}, {"createdAt", Backend::nowIso()}};
        listOf(be, "sessions").push_back(s);
        (*e)["sessionCount"] = e->value("sessionCount", 0) + 1;
        // setUp receives the stored element, not the local copy s, so the upload fields land in
        // the db.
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
        // -2 never equals held, which is never negative, so a missing or unparsable offset ends in
        // the 409 below.
        long long at = -2;
        try {
            at = std::stoll(c.req.param("offset").value_or("-2"));
        } catch (const std::exception &) {
        }
        if (at == -1) return Backend::ok({{"offset", held}});
        // The 409 carries the held offset so the client can resume. held=1048576 with offset=0
        // answers {"offset":1048576}.
        if (at != held) return Response::json(409, json{{"error", "offset_mismatch"}, {"offset", held}}.dump());
        const long long room = up.value("size", 0LL) - held;
        // A part larger than the remaining room is refused. Once the file is complete, room is 0
        // and any part is refused, even an empty one.
        if (room <= 0 || static_cast<long long>(c.req.body.size()) > room) return Backend::err(413, "too_large");
        std::ofstream out(uploadPath((*s)["id"]), std::ios::binary | std::ios::app);
        out.write(c.req.body.data(), static_cast<std::streamsize>(c.req.body.size()));
        if (!out.flush()) return Backend::err(500, "storage_failed");
        // held advances only after the flush succeeded, so after a 500 the client retries from the
        // same offset.
        up["held"] = held + static_cast<long long>(c.req.body.size());
        return Backend::ok({{"offset", up["held"]}});
    });

    b.route("POST", "/sessions/([^/]+)/upload/complete", [](Backend &be, Call &c) {
        json *s = sessionOf(be, c.arg(1), c.userId);
        if (!s || !s->contains("upload")) return Backend::err(404, "not_found");
        const json &up = (*s)["upload"];
        // Only an upload whose held bytes reach the announced size completes. The guessed length
        // for 4,800,000 bytes is 4,800,000 / 8000 = 600 s.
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
            // audio points into parts, which lives until the handler returns. If several parts
            // match, the last one wins.
            if (p.name == "chunk" && p.filename) audio = &p;
        }
        if (!audio || idx.empty() || idx.find_first_not_of("0123456789") != std::string::npos ||
            start.find_first_not_of("0123456789") != std::string::npos)
            return Backend::err(400, "bad_request");
        // Malformed requests get 400 before this check, even when the session is not recording.
        if (s->value("status", "") != "RECORDING") return Backend::err(409, "not_recording");
        // idx is digits only, so it is safe in a file name. Re-sending the same idx overwrites the
        // earlier chunk file.
        const auto file = storeDir() / ("chunk-" + safeName((*s)["id"]) + "-" + idx + ".m4a");
        // The temporary stream is closed at the end of this statement, before audioSeconds reads
        // the file.
        std::ofstream(file, std::ios::binary).write(audio->data.data(), static_cast<std::streamsize>(audio->data.size()));
        // A chunk that does not decode is refused for good, as the real service does.
        const auto seconds = audioSeconds(file);
        if (!seconds) {
            std::error_code ec;
            std::filesystem::remove(file, ec);
            return Backend::err(415, "bad_audio");
        }
        const int from = start.empty() ? 0 : std::stoi(start);
        // An empty start counts from 0. start=60 with 29.97 s of audio gives an end of 89.97, and
        // the duration becomes max(old, 90) after rounding.
        const double to = from + *seconds;
        // Segments are appended in arrival order, not sorted by idx. A repeated idx adds another
        // segment.
        if (!s->contains("segments")) (*s)["segments"] = json::array();
        char span[64];
        std::snprintf(span, sizeof span, "%.1f", *seconds);
        (*s)["segments"].push_back({{"idx", std::stoi(idx)}, {"startSec", from}, {"endSec", to},
                                    {"text", "Stand-in transcript of part " + idx + " (" + span + " s of audio)."}});
        (*s)["durationSec"] = std::max(s->value("durationSec", 0), int(to + 0.5));
        return Backend::ok({{"ok", true}});
    });
}

}  // namespace devserver
