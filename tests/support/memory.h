#pragma once
// This process's resident memory from /proc/self/status, and restarting its peak.
#include <QFile>

namespace testenv {

// A "VmRSS:"/"VmHWM:" style field in KiB; -1 when it cannot be read.
inline long statusKb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Sets the peak (VmHWM) back to the current size; false where the system does not allow it.
inline bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

}  // namespace testenv
