#pragma once
// Sample files the stand-in serves: a real PDF document and PNG page images of it, drawn with
// Qt's own PDF writer and painter (a QGuiApplication must exist for the text).
#include <string>

namespace devserver {

// A PDF of `pages` pages titled `title`.
std::string samplePdf(const std::string &title, int pages);
// Page n (1-based) of such a document as a PNG image.
std::string samplePagePng(const std::string &title, int n);

}  // namespace devserver
