#pragma once
// Sample files the stand-in serves: a real PDF document and PNG page images of it, drawn with
// Qt's own PDF writer and painter (a QGuiApplication must exist for the text).
#include <nlohmann/json.hpp>
#include <string>

namespace devserver {

// A PDF of `pages` pages titled `title`.
std::string samplePdf(const std::string &title, int pages);
// A session's export: title, speaker and length, the summary and the transcript, on as many
// A4 pages as it takes; headings in `lang` (English for a language it does not know).
std::string sessionPdf(const nlohmann::json &session, const nlohmann::json &summary, const nlohmann::json &segments,
                       const std::string &lang);
// Page n (1-based) of such a document as a PNG image.
std::string samplePagePng(const std::string &title, int n);

}  // namespace devserver
