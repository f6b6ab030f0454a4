#pragma once
// Helpers of the route files: the files the stand-in keeps on disk (upload parts, live
// chunks, documents) below one temporary folder per run, and the shared db's lists.
#include <filesystem>
#include <optional>
#include <string>

#include "backend.h"

namespace devserver {

std::filesystem::path storeDir();
// A file name made of letters, digits, "-" and "_" only, so ids never leave the folder.
std::string safeName(const std::string &id);
// Where the parts of a session's upload are kept.
std::filesystem::path uploadPath(const std::string &sessionId);
// A list of the shared db, made empty on first use.
json &listOf(Backend &b, const char *name);
std::string lower(std::string s);
// A text member of a request body, empty when absent or not text.
inline std::string textOf(const json &body, const char *name) {
    const auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}
inline std::string trim(const std::string &s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}
// How a user sees a document: "owner", shared with them by "file" or "event", or "" (not at all).
std::string docAccess(Backend &b, const json &doc, const std::string &user);
// A mono 16-bit 8 kHz WAV file of that many seconds: a soft tone, pulsing once a second.
std::string toneWav(int seconds);

// Seconds of audio in a file, decoded to the end; nothing when it does not decode as audio.
std::optional<double> audioSeconds(const std::filesystem::path &file);
// Moves a finished live session along QUEUED, TRANSCRIBING, SUMMARIZING and DONE by the time
// since its finish.
void advanceProcessing(json &session);

}  // namespace devserver
