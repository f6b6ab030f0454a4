#pragma once
// What the upload of each chunk file still needs, kept beside the files in the chunk folder
// ("chunks.json"), so audio that a crash, a sign-out or a refused token left behind can be
// delivered later under the account that recorded it. It never holds a token.
#include <QFuture>
#include <QList>
#include <QString>
#include <limits>
#include <optional>

struct ApiError;

struct ChunkManifest {
    static constexpr const char *kFileName = "chunks.json";
    // A manifest larger than this is not ours: it is left alone, unread.
    static constexpr qint64 kMaxBytes = 1 << 20;
    static constexpr int kMaxEntries = 10000;
    // Folders looked at per scan: a planted tree of thousands costs no more than this many.
    static constexpr int kMaxFolders = 2000;

    struct Entry {
        int idx = 0;
        qint64 start = 0;
        QString file;  // name inside the folder, "c<idx>.m4a"
        QString user;  // id of the signed-in user who recorded it
    };

    QString session;
    QString title;
    // One more than the highest index ever written in this folder: a new recorder starts here
    // even after every file went out and was deleted.
    int next = 0;
    // The user was told that this folder's audio is kept here (the session takes no more).
    bool told = false;
    QList<Entry> chunks;

    // Reads <folder>/chunks.json; nothing when absent, too large or unreadable. Blocking.
    static std::optional<ChunkManifest> read(const QString &folder);
    // Writes it atomically, readable by the owner only. Small and blocking.
    bool write(const QString &folder) const;
    // One more than the highest "c<N>.m4a" index in the folder (0 for none), looking at no
    // more than `limit` entries. Blocking.
    static int nextFreeIndex(const QString &folder, int limit = std::numeric_limits<int>::max());
    static QString chunkName(int idx);

    void add(const Entry &e);
    void remove(int idx);
    const Entry *find(int idx) const;
};

// One chunk folder found by a scan, with its manifest.
struct FoundChunks {
    QString folder;
    ChunkManifest manifest;
};

// The chunk folders under `root` ("live_<session id>") that hold a manifest; at most
// ChunkManifest::kMaxFolders of them are looked at. Blocking: call it off the interface thread.
QList<FoundChunks> scanChunkFolders(const QString &root);

// What a recorder needs of its folder before it writes there: the manifest and the first
// index no file has. Read off the interface thread.
struct ChunkFolderState {
    std::optional<ChunkManifest> manifest;
    int nextFree = 0;
};
// Plain futures (awaited where they are used): each runs on the shared pool.
QFuture<ChunkFolderState> readChunkFolder(const QString &folder);
QFuture<QList<FoundChunks>> scanChunkFoldersOffThread(const QString &root);
// A chunk left by a crash keeps its whole fragments (plat::keepWholeFragments), off the
// interface thread: the file may be anything that was planted there.
QFuture<qint64> keepWholeFragmentsOffThread(const QString &path);

// How a failed chunk upload is taken, the same for the live queue and for delivering later.
namespace ChunkUpload {
// The connection, a time-out, "too many", the server's own trouble: worth another try.
bool retryable(const ApiError &e);
// The session takes no more chunks ("not_recording", or it is gone).
bool sessionGone(const ApiError &e);
// Signed out or not allowed: trying again cannot help.
bool denied(const ApiError &e);
}  // namespace ChunkUpload
