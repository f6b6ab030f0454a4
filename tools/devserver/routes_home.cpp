// Dashboard figures, events, tasks and the unread count, with demo data for the demo account.
#include <chrono>

#include "backend.h"
#include "routes_store.h"

namespace devserver {

namespace {
using namespace std::chrono;

std::string dayIso(int daysFromNow, int hour, int minute) {
    // The offset is whole 24-hour steps from now. The local date of that moment is combined with
    // the given hour and minute.
    auto t = system_clock::now() + hours(24 * daysFromNow);
    const std::time_t tt = system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[40];
    // The result has no time zone suffix. For example, dayIso(-1, 17, 0) is yesterday's local date
    // followed by T17:00:00.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:00", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, hour,
                  minute);
    return buf;
}

// The events, tasks and sessions lists are replaced whole with fixed data owned by u1. Every date
// is relative to now, so the data always looks current.
void seed(Backend &b) {
    json events = json::array();
    events.push_back({{"id", "e1"}, {"name", "Weekly product sync"}, {"kind", "MEETING"}, {"date", dayIso(0, 15, 0)},
                      {"venue", "Room 4B"}, {"tag", "product"}, {"sessionCount", 1}, {"access", "owner"},
                      {"createdAt", dayIso(-7, 9, 0)}, {"owner", "u1"}});
    events.push_back({{"id", "e2"}, {"name", "Customer interview: Siam Foods"}, {"kind", "INTERVIEW"},
                      {"date", dayIso(2, 10, 30)}, {"venue", "Video call"}, {"sessionCount", 0}, {"access", "owner"},
                      {"createdAt", dayIso(-2, 11, 0)}, {"owner", "u1"}});
    events.push_back({{"id", "e3"}, {"name", "Research study, round 2"}, {"kind", "STUDY"}, {"date", dayIso(6, 13, 0)},
                      {"venue", "Lab"}, {"sessionCount", 0}, {"access", "owner"}, {"createdAt", dayIso(-1, 8, 0)},
                      {"owner", "u1"}});
    events.push_back({{"id", "e4"}, {"name", "Quarterly review"}, {"kind", "MEETING"}, {"date", dayIso(-3, 9, 0)},
                      {"venue", "Board room"}, {"sessionCount", 1}, {"access", "owner"}, {"endedAt", dayIso(-3, 11, 0)},
                      {"createdAt", dayIso(-10, 9, 0)}, {"owner", "u1"}});
    b.db["events"] = events;

    json tasks = json::array();
    tasks.push_back({{"id", "t1"}, {"text", "Send the sync notes to the team"}, {"status", "TODO"}, {"done", false},
                     {"dueAt", dayIso(-1, 17, 0)}, {"event", "Quarterly review"}, {"eventId", "e4"},
                     {"createdAt", dayIso(-3, 12, 0)}, {"owner", "u1"}});
    tasks.push_back({{"id", "t2"}, {"text", "Prepare interview questions"}, {"status", "IN_PROGRESS"}, {"done", false},
                     {"dueAt", dayIso(1, 12, 0)}, {"event", "Customer interview: Siam Foods"}, {"eventId", "e2"},
                     {"createdAt", dayIso(-2, 12, 0)}, {"owner", "u1"}});
    tasks.push_back({{"id", "t3"}, {"text", "Book the lab for round 2"}, {"status", "TODO"}, {"done", false},
                     {"dueAt", dayIso(4, 9, 0)}, {"event", "Research study, round 2"}, {"eventId", "e3"},
                     {"createdAt", dayIso(-1, 9, 0)}, {"owner", "u1"}});
    tasks.push_back({{"id", "t5"}, {"text", "Share the sync summary with design"}, {"status", "TODO"}, {"done", false},
                     {"dueAt", dayIso(0, 16, 0)}, {"event", "Weekly product sync"}, {"eventId", "e1"},
                     {"createdAt", dayIso(-1, 10, 0)}, {"owner", "u1"}});
    // t6 (CANCELLED) and t4 (DONE) are the two tasks /m/home leaves out of openTodos.
    tasks.push_back({{"id", "t6"}, {"text", "Renew the transcription glossary"}, {"status", "CANCELLED"},
                     {"done", false}, {"dueAt", dayIso(-4, 9, 0)}, {"createdAt", dayIso(-9, 9, 0)}, {"owner", "u1"}});
    tasks.push_back({{"id", "t4"}, {"text", "Archive last quarter's slides"}, {"status", "DONE"}, {"done", true},
                     {"dueAt", dayIso(-2, 9, 0)}, {"createdAt", dayIso(-5, 9, 0)}, {"owner", "u1"}});
    b.db["tasks"] = tasks;

    json sessions = json::array();
    // s1 starts at 35%. The ticker below needs 17 runs to pass 100 (35 + 68 = 103), then 25 more
    // to finish summarising.
    sessions.push_back({{"id", "s1"}, {"title", "Sync, part 1"}, {"eventId", "e1"}, {"event", "Weekly product sync"},
                        {"source", "LIVE"}, {"status", "TRANSCRIBING"}, {"progress", 35}, {"durationSec", 1260},
                        {"owner", "u1"}});
    // s2 is DONE with no summary, so the events ticker or the first page load fills it in.
    sessions.push_back({{"id", "s2"}, {"title", "Quarterly review"}, {"eventId", "e4"}, {"event", "Quarterly review"},
                        {"source", "UPLOAD"}, {"status", "DONE"}, {"progress", 100}, {"durationSec", 5400},
                        {"owner", "u1"}});
    b.db["sessions"] = sessions;
    listOf(b, "notifications");  // other route files may have added to it already
}

// Returns copies of the entries owned by user, in stored order.
json visible(const json &list, const std::string &user) {
    json out = json::array();
    for (const auto &e : list)
        if (e.value("owner", "") == user) out.push_back(e);
    return out;
}
}  // namespace

DEVSERVER_ROUTES(homeRoutes) {
    seed(b);
    // In-progress sessions move on a little with every request, as the real service would.
    b.tickers.push_back([](Backend &be) {
        // last is static, so it is shared by every backend and set on the first call. That first
        // call therefore returns early, and later calls act at most once every 3 seconds however
        // often they run.
        static auto last = steady_clock::now();
        const auto now = steady_clock::now();
        if (now - last < seconds(3)) return;
        last = now;
        for (auto &s : be.db["sessions"]) {
            const std::string st = s.value("status", "");
            // RECORDING, NEW and DONE sessions are left alone. Only the processing states move.
            if (st != "TRANSCRIBING" && st != "SUMMARIZING" && st != "QUEUED") continue;
            int p = s.value("progress", 0) + 4;
            // QUEUED moves to TRANSCRIBING at 0 in one step, whatever progress it had.
            if (st == "QUEUED") {
                s["status"] = "TRANSCRIBING";
                p = 0;
            } else if (p >= 100 && st == "TRANSCRIBING") {
                s["status"] = "SUMMARIZING";
                p = 0;
            } else if (p >= 100) {
                s["status"] = "DONE";
                p = 100;
            }
            s["progress"] = p;
        }
    });

    b.route("GET", "/m/home", [](Backend &be, Call &c) {
        json stats = {{"events", 0}, {"done", 0}, {"sessions", 0}, {"audioSec", 0}, {"openTodos", 0}};
        json active = json::array();
        for (const auto &e : be.db["events"])
            if (e.value("owner", "") == c.userId) stats["events"] = stats["events"].get<int>() + 1;
        for (const auto &s : be.db["sessions"]) {
            if (s.value("owner", "") != c.userId) continue;
            stats["sessions"] = stats["sessions"].get<int>() + 1;
            // Every owned session adds its durationSec, whatever its status.
            stats["audioSec"] = stats["audioSec"].get<int>() + s.value("durationSec", 0);
            const std::string st = s.value("status", "");
            if (st == "DONE") stats["done"] = stats["done"].get<int>() + 1;
            // Every state between recording and DONE counts as active, including RECORDING, which
            // the ticker never advances.
            if (st == "RECORDING" || st == "QUEUED" || st == "TRANSCRIBING" || st == "SUMMARIZING")
                active.push_back({{"id", s["id"]}, {"title", s["title"]}, {"event", s.value("event", "")},
                                  {"status", s["status"]}, {"progress", s.value("progress", 0)}});
        }
        for (const auto &t : be.db["tasks"])
            if (t.value("owner", "") == c.userId && !t.value("done", false) && t.value("status", "") != "CANCELLED")
                stats["openTodos"] = stats["openTodos"].get<int>() + 1;
        return Backend::ok({{"stats", stats}, {"active", active}});
    });

    b.route("GET", "/events", [](Backend &be, Call &c) {
        return Backend::ok({{"items", visible(be.db["events"], c.userId)}});
    });

    b.route("GET", "/notifications/unread-count", [](Backend &be, Call &c) {
        int unread = 0;
        for (const auto &n : be.db["notifications"])
            if (n.value("owner", "") == c.userId && !n.value("read", false)) ++unread;
        return Backend::ok({{"unread", unread}});
    });
}

}  // namespace devserver
