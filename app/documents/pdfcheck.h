#pragma once
// Opens a PDF once away from the interface thread before a view gets it: a broken or hostile
// file (a page tree that refers to itself, a page count of a million) costs the worker
// thread, never the window, and is refused within a time limit.
#include <QCoroTask>
#include <QString>
#include <chrono>

namespace docs {

struct PdfLimits {
    int maxPages = 2000;
    std::chrono::milliseconds timeLimit{8000};
};

struct PdfCheck {
    bool ok = false;
    int pages = 0;
};

// ok with the page count when the file opens, has 1 to maxPages pages and every page has a
// size; not ok otherwise, or when the check has not finished within timeLimit (the worker
// then finishes on its own and its answer is dropped).
QCoro::Task<PdfCheck> checkPdf(QString path, PdfLimits limits = {});

}  // namespace docs
