/*
 * Keeps the per-folder upload note on disk, finds chunk files and chunk folders, and runs the
 * blocking scans on the global thread pool as futures. read keeps only entries whose file name
 * follows from their own index. add keeps entries sorted, one per index, and raises next. write
 * replaces the note atomically after flushing. The ChunkUpload tests sort a failure by status and
 * code.
 */
#include "app/meetings/chunkmanifest.h"

#include "platform/chunkrepair.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <algorithm>

#include "app/core/api.h"

namespace {
// "c<digits>.m4a": the index, or -1.
int indexOf(const QString &name) {
    if (!name.startsWith(QLatin1Char('c')) || !name.endsWith(QLatin1String(".m4a"))) return -1;
    // Drops the leading 'c' and the four characters of ".m4a": "c12.m4a" leaves "12".
    const QStringView digits = QStringView(name).mid(1, name.size() - 5);
    // Nine digits at most, so toInt cannot overflow an int.
    if (digits.isEmpty() || digits.size() > 9) return -1;
    for (QChar ch : digits)
        if (!ch.isDigit() || ch.unicode() > '9') return -1;
    return digits.toInt();
}

// Runs fn on the shared pool; the future holds its result.
template <typename T, typename Fn>
QFuture<T> offThread(Fn fn) {
    // Shared by the returned future and the pool task, so the promise lives until the task
    // finishes.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> done = promise->future();
    QThreadPool::globalInstance()->start([promise, fn = std::move(fn)]() mutable {
        promise->start();
        promise->addResult(fn());
        promise->finish();
    });
    return done;
}
}  // namespace

QString ChunkManifest::chunkName(int idx) { return QStringLiteral("c") + QString::number(idx) + QStringLiteral(".m4a"); }

std::optional<ChunkManifest> ChunkManifest::read(const QString &folder) {
    QFile f(folder + QLatin1Char('/') + QLatin1String(kFileName));
    // Checked by size first and again after reading one byte past the limit, so a file that grew
    // in between is still refused.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxBytes) return std::nullopt;
    const QByteArray bytes = f.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    ChunkManifest m;
    m.session = o.value(QLatin1String("session")).toString();
    m.title = o.value(QLatin1String("title")).toString();
    // A negative or missing next becomes 0.
    m.next = std::max(0, o.value(QLatin1String("next")).toInt());
    m.told = o.value(QLatin1String("told")).toBool();
    if (m.session.isEmpty()) return std::nullopt;
    for (const QJsonValue &v : o.value(QLatin1String("chunks")).toArray()) {
        // Entries past kMaxEntries are ignored, not treated as an error.
        if (m.chunks.size() >= kMaxEntries) break;
        const QJsonObject c = v.toObject();
        Entry e;
        // A missing idx or start reads as -1 and is dropped below.
        e.idx = c.value(QLatin1String("idx")).toInt(-1);
        e.start = qint64(c.value(QLatin1String("start")).toDouble(-1));
        e.user = c.value(QLatin1String("user")).toString();
        e.file = chunkName(e.idx);
        // Only the recorder's own names: a manifest never points outside its folder.
        if (e.idx < 0 || e.start < 0 || c.value(QLatin1String("file")).toString() != e.file) continue;
        // add drops an earlier entry with the same idx, so the last duplicate in the file wins.
        m.add(e);
    }
    return m;
}

bool ChunkManifest::write(const QString &folder) const {
    QJsonArray list;
    for (const Entry &e : chunks)
        list.append(QJsonObject{{QStringLiteral("idx"), e.idx},
                                {QStringLiteral("start"), double(e.start)},
                                {QStringLiteral("file"), e.file},
                                {QStringLiteral("user"), e.user}});
    const QJsonObject o{{QStringLiteral("session"), session}, {QStringLiteral("title"), title},
                        {QStringLiteral("next"), next},       {QStringLiteral("told"), told},
                        {QStringLiteral("chunks"), list}};
    const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Owner-only before any byte goes into the temporary file.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Every byte on the disk before it takes the old note's place: on a full disk a write
    // that only reached the buffer would otherwise put an empty note there.
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) return false;
    // Also applied to the committed path; its result is not checked, so success rests on commit
    // alone.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

int ChunkManifest::nextFreeIndex(const QString &folder, int limit) {
    int next = 0;
    QDirIterator it(folder, {QStringLiteral("c*.m4a")}, QDir::Files | QDir::NoDotAndDotDot);
    // seen counts every matching entry, named by the recorder or not, so a folder of odd names
    // still stops after limit entries.
    for (int seen = 0; it.hasNext() && seen < limit; ++seen) {
        it.next();
        const int idx = indexOf(it.fileName());
        // For c0.m4a and c7.m4a the result is 8; gaps are never reused.
        if (idx >= 0) next = std::max(next, idx + 1);
    }
    return next;
}

void ChunkManifest::add(const Entry &e) {
    // Removing first keeps one entry per idx; lower_bound then finds the first larger idx, so
    // chunks stays sorted.
    remove(e.idx);
    const auto at = std::lower_bound(chunks.begin(), chunks.end(), e.idx,
                                     [](const Entry &a, int idx) { return a.idx < idx; });
    chunks.insert(at, e);
    // next only grows: remove leaves it as it was.
    next = std::max(next, e.idx + 1);
}

void ChunkManifest::remove(int idx) {
    chunks.removeIf([idx](const Entry &e) { return e.idx == idx; });
}

const ChunkManifest::Entry *ChunkManifest::find(int idx) const {
    for (const Entry &e : chunks)
        if (e.idx == idx) return &e;
    return nullptr;
}

QList<FoundChunks> scanChunkFolders(const QString &root) {
    QList<FoundChunks> out;
    // Symbolic links are not taken as folders.
    QDirIterator it(root, {QStringLiteral("live_*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // Folders without a matching manifest count towards the limit too.
    for (int seen = 0; it.hasNext() && seen < ChunkManifest::kMaxFolders; ++seen) {
        const QString folder = it.next();
        auto m = ChunkManifest::read(folder);
        // A manifest speaks only for the folder of its own session.
        if (m && it.fileName() == QStringLiteral("live_") + m->session) out.append(FoundChunks{folder, std::move(*m)});
    }
    // Sorted by path, so the order does not depend on the directory's listing order.
    std::sort(out.begin(), out.end(), [](const FoundChunks &a, const FoundChunks &b) { return a.folder < b.folder; });
    return out;
}

QFuture<ChunkFolderState> readChunkFolder(const QString &folder) {
    return offThread<ChunkFolderState>([folder] {
        ChunkFolderState st;
        st.manifest = ChunkManifest::read(folder);
        // With the default limit, every file in the folder is looked at.
        st.nextFree = ChunkManifest::nextFreeIndex(folder);
        return st;
    });
}

QFuture<qint64> keepWholeFragmentsOffThread(const QString &path) {
    return offThread<qint64>([path] { return plat::keepWholeFragments(path); });
}

QFuture<QList<FoundChunks>> scanChunkFoldersOffThread(const QString &root) {
    return offThread<QList<FoundChunks>>([root] { return scanChunkFolders(root); });
}

namespace ChunkUpload {
// Status 0, 408, 429 and anything from 500 up count as retryable; 401, 403 and 404 do not.
bool retryable(const ApiError &e) { return e.status == 0 || e.status == 408 || e.status == 429 || e.status >= 500; }
bool sessionGone(const ApiError &e) { return e.code == QLatin1String("not_recording") || e.status == 404; }
bool denied(const ApiError &e) { return e.status == 401 || e.status == 403; }
}  // namespace ChunkUpload
