#include "platform/chunkrepair.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

namespace plat {

qint64 keepWholeFragments(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return -1;
    const qint64 size = f.size();
    qint64 at = 0, keep = -1, fragmentHead = -1;
    bool header = false;
    // The top-level boxes: ftyp, moov, then a moof and its mdat for each fragment, and the
    // fragment index (mfra) at the end.
    while (at + 8 <= size) {
        if (!f.seek(at)) return -1;
        const QByteArray h = f.read(16);
        if (h.size() < 8) break;
        quint64 length = qFromBigEndian<quint32>(h.constData());
        if (length == 1) {
            if (h.size() < 16) break;
            length = qFromBigEndian<quint64>(h.constData() + 8);
        }
        if (length < 8 || length > quint64(size - at)) break;  // the cut, or nothing readable beyond
        const QByteArray type = h.mid(4, 4);
        const qint64 end = at + qint64(length);
        if (type == "moov") {
            header = true;
            keep = end;
        } else if (type == "moof") {
            fragmentHead = end;
        } else if (type == "mdat" && header && fragmentHead == at) {
            keep = end;  // a fragment is whole with the samples its head describes
        }
        at = end;
    }
    if (!header) return -1;
    if (at == size) return size;
    return f.resize(keep) ? keep : -1;
}

}  // namespace plat
