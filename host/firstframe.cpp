#include "host/firstframe.h"

#include <QByteArray>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace firstframe {

bool requested() { return qEnvironmentVariableIntValue("TOVIMBRA_REPORT_FIRST_FRAME") == 1; }

double sinceProcessStart() {
    // Field 22 of /proc/self/stat is the start in clock ticks since boot; the command name
    // (field 2) may hold spaces, so count from its closing parenthesis.
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (rest.size() < 20) return -1;
    const double startTicks = rest.at(19).toDouble();  // field 22, the 20th after the name
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

void watch(QQuickWindow *window) {
    // frameSwapped comes from the render thread: count there, print once from the GUI thread.
    auto frames = std::make_shared<std::atomic<int>>(0);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, frames] {
            if (frames->fetch_add(1) != 0) return;
            std::printf("first-frame %.1f\n", sinceProcessStart());
            std::fflush(stdout);
            QMetaObject::invokeMethod(window, [window, frames] {
                QTimer::singleShot(2000, window, [frames] {
                    std::printf("settled frames=%d\n", frames->load() - 1);
                    std::fflush(stdout);
                });
            });
        },
        Qt::DirectConnection);
}

}  // namespace firstframe
