#pragma once
// Opt-in start-up report for benchmarks (TOVIMBRA_REPORT_FIRST_FRAME=1): on the window's first
// swapped frame one line "first-frame <ms since process start>" goes to standard output, and
// two seconds later "settled frames=<frames drawn since the first>". The bare comparison
// window in bench/ uses the same code, so both are detected the same way.
class QQuickWindow;

namespace firstframe {
bool requested();
void watch(QQuickWindow *window);
// Milliseconds since the kernel started this process (10 ms resolution).
double sinceProcessStart();
}  // namespace firstframe
