/*
 * Finds chunk folders left on disk and uploads the signed-in user's chunks from each, one folder
 * at a time. watch hooks sessionChanged so each sign-in starts run. run scans the folders off the
 * GUI thread and hands each unclaimed folder to deliver, and a call during a pass sets m_again so
 * the pass repeats. deliver asks whether the session still records, uploads each chunk and deletes
 * its file and manifest entry on success, and queues a kept-audio notice when the session takes no
 * more. claim, m_claimed and m_current let a live recorder take a folder back: deliver checks
 * claimed between steps and emits released when it leaves.
 */
#include "app/meetings/chunkrescue.h"

#include <QCoroSignal>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "app/core/api.h"
#include "app/core/fmt.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/core/toast.h"
#include "app/meetings/liverecorder.h"
#include "app/meetings/recclock.h"
#include "platform/audiocapture.h"
#include "platform/facilities.h"
#include "platform/platform.h"

namespace {
// The signed-in user's id as text. watch and run treat an empty id as nobody signed in.
QString currentUser() { return json::idText(Api::i().userMap().value(QStringLiteral("id"))); }

// Seconds of audio in chunk files of this many bytes (they are written at 64 kbit/s).
double audioSeconds(qint64 bytes) { return double(bytes) * 8.0 / double(LiveRecorder::settings().bitRate); }
}  // namespace

ChunkRescue::ChunkRescue(QObject *parent) : QObject(parent) {}

ChunkRescue &ChunkRescue::i() {
    // Heap-allocated on first use and not freed here; create hands QML this same pointer.
    static ChunkRescue *instance = new ChunkRescue;
    return *instance;
}

ChunkRescue *ChunkRescue::create(QQmlEngine *, QJSEngine *) {
    // CppOwnership keeps the JS engine's garbage collector from deleting the shared instance.
    QJSEngine::setObjectOwnership(&i(), QJSEngine::CppOwnership);
    return &i();
}

// Tests set clock; otherwise the shared RecClock times the retry waits.
RecClock &ChunkRescue::clk() const { return clock ? *clock : RecClock::i(); }

// Checked after each await, so a sign-out or a switch to another account stops the work started
// for this user.
bool ChunkRescue::sameUser(const QString &user) const { return Api::i().signedIn() && currentUser() == user; }

void ChunkRescue::watch() {
    // Only the first call connects; each further connection would start its own pass on every
    // session change.
    if (m_watching) return;
    m_watching = true;
    auto follow = [this] {
        if (!Api::i().signedIn() || currentUser().isEmpty()) {
            // Nothing of one user's recordings stays on screen for the next one.
            if (!m_kept.isEmpty()) {
                m_kept.clear();
                emit changed();
            }
            return;
        }
        // A sign-in clears the cut-off notice before the pass starts.
        if (m_cutOff) {
            m_cutOff = false;
            emit changed();
        }
        detached(run());
    };
    connect(&Api::i(), &Api::sessionChanged, this, follow);
    // Called once at once, so a session restored before watch also gets a pass.
    follow();
}

void ChunkRescue::noteCutOff() {
    if (m_cutOff) return;
    m_cutOff = true;
    emit changed();
}

QCoro::Task<> ChunkRescue::claim(QString folder) {
    // Inserted before waiting, so a delivery that checks claimed between steps steps aside even
    // while this coroutine is suspended.
    m_claimed.insert(folder);
    // Each released signal re-checks m_current, which may already name another folder; the loop
    // ends if the object is destroyed.
    const QPointer<ChunkRescue> self(this);
    // A delivery there steps aside at its next chunk or retry; the one in flight finishes first.
    while (self && m_current == folder) co_await qCoro(this, &ChunkRescue::released);
}

// Nothing here starts a pass, so chunks left in the folder wait for the next run.
void ChunkRescue::unclaim(const QString &folder) { m_claimed.remove(folder); }

QCoro::Task<> ChunkRescue::run() {
    // One pass at a time: any number of calls during a pass add at most one more pass.
    if (m_running) {
        m_again = true;  // a sign-in during a pass: once more when it ends
        co_return;
    }
    // Each await below may outlive the object; after each one self is checked, and members are not
    // touched if it is gone.
    const QPointer<ChunkRescue> self(this);
    m_running = true;
    emit changed();
    do {
        m_again = false;
        // The user is fixed for the iteration; deliver sends only chunks recorded by this user.
        const QString user = currentUser();
        if (!Api::i().signedIn() || user.isEmpty()) break;
        // root, set by tests, replaces the platform's private audio folder.
        QString dir = root;
        if (dir.isEmpty()) {
            try {
                dir = plat::privateAudioDir();
            } catch (...) {
                break;  // no private folder: nothing can have been kept there
            }
        }
        const QList<FoundChunks> found = co_await scanChunkFoldersOffThread(dir);
        if (!self) co_return;
        for (const FoundChunks &f : found) {
            if (!sameUser(user)) break;
            if (claimed(f.folder)) continue;
            const Outcome o = co_await deliver(f, user);
            if (!self) co_return;
            // SignedOut means access was denied or the user left, so later folders are skipped
            // too; Later and Kept skip only this folder.
            if (o == Outcome::SignedOut) break;
        }
    } while (m_again && self);
    if (!self) co_return;
    m_running = false;
    emit changed();
    // ran comes after the final changed, so a listener already sees running false.
    emit ran();
}

QCoro::Task<ChunkRescue::Outcome> ChunkRescue::deliver(FoundChunks found, QString user) {
    // Other users' chunks in the same folder stay for their own sign-in.
    QList<ChunkManifest::Entry> own;
    for (const auto &e : found.manifest.chunks)
        if (e.user == user) own.append(e);
    // Returns before taking m_current, so claim never waits on a folder with nothing to send.
    if (own.isEmpty()) co_return Outcome::Done;
    const QPointer<ChunkRescue> self(this);
    // m refers into this coroutine's copy of the manifest; m.write saves its changes to the
    // folder.
    ChunkManifest &m = found.manifest;
    const QString &folder = found.folder;
    // Release clears m_current and emits released on every exit from here on, each co_return
    // included.
    m_current = folder;
    struct Release {
        QPointer<ChunkRescue> r;
        ~Release() {
            if (!r) return;
            r->m_current.clear();
            emit r->released();
        }
    } release{self};

    // Whether the session still takes chunks, asked until the backend answers.
    bool takes = false;
    for (;;) {
        try {
            // Only status RECORDING counts as taking chunks; a non-empty backend title replaces
            // the manifest's title for the notices.
            const QVariantMap s = (co_await Api::i().session(m.session)).toMap().value(QStringLiteral("session")).toMap();
            takes = s.value(QStringLiteral("status")).toString() == QLatin1String("RECORDING");
            const QString title = s.value(QStringLiteral("title")).toString();
            if (!title.isEmpty()) m.title = title;
            break;
        } catch (const ApiError &e) {
            if (!self) co_return Outcome::SignedOut;
            if (ChunkUpload::denied(e)) co_return Outcome::SignedOut;
            // takes stays false, so gone is set below and the kept-audio path runs.
            if (ChunkUpload::sessionGone(e)) break;
            if (!ChunkUpload::retryable(e)) co_return Outcome::Later;
        } catch (...) {
            co_return Outcome::Later;
        }
        co_await clk().sleep(LiveRecorder::kRetryMs);
        if (!self || !sameUser(user)) co_return Outcome::SignedOut;
        if (claimed(folder)) co_return Outcome::Later;
    }
    if (!self || !sameUser(user)) co_return Outcome::SignedOut;

    int sent = 0;
    qint64 sentBytes = 0;
    // A session that no longer records gets nothing; the loop below exits at once.
    bool gone = !takes;
    Outcome outcome = Outcome::Done;
    // One toast sums what went out before the delivery ended: three chunks of 160000 bytes at
    // 64000 bit/s give n 3 and 60 seconds.
    auto sayWhatWasSent = [&] {
        if (sent == 0) return;
        const QString title = m.title.isEmpty() ? I18n::instance().t(QStringLiteral("rescue_untitled")) : m.title;
        Toast::i().show(I18n::instance().t(QStringLiteral("rescue_sent"), {{QStringLiteral("title"), title},
                                                                           {QStringLiteral("n"), sent},
                                                                           {QStringLiteral("dur"), fmtTs(audioSeconds(sentBytes))}}));
    };
    for (const auto &e : std::as_const(own)) {
        if (gone) break;
        if (claimed(folder)) {
            outcome = Outcome::Later;  // the recorder of this folder sends the rest
            break;
        }
        const QString path = folder + QLatin1Char('/') + e.file;
        // The file a crash cut goes out with its whole fragments, which decode. One this cannot
        // read as such goes as it is: the audio is the user's, not ours to throw away.
        if (QFileInfo::exists(path)) co_await keepWholeFragmentsOffThread(path);
        if (!self) co_return Outcome::SignedOut;
        const QFileInfo info(path);
        // The manifest is rewritten after each dropped or sent entry, so it matches the disk if
        // the program stops midway.
        if (!info.exists() || info.size() <= LiveRecorder::kMinChunkBytes) {
            // Gone, or the framing of a file that never held audio.
            if (info.exists()) QFile::remove(path);
            m.remove(e.idx);
            m.write(folder);
            continue;
        }
        // Retries one chunk until it is sent, the session is gone, access is denied, the user
        // changes, a recorder claims the folder, or the error is final.
        for (;;) {
            std::optional<ApiError> failure;
            bool unreadable = false;
            try {
                co_await Api::i().chunk(m.session, e.idx, e.start, path);
            } catch (const ApiError &err) {
                failure = err;
            } catch (...) {
                unreadable = true;
            }
            if (!self) co_return Outcome::SignedOut;
            if (!failure && !unreadable) {
                ++sent;
                // info was read before the upload, so its size is the bytes just sent.
                sentBytes += info.size();
                m.remove(e.idx);
                m.write(folder);
                QFile::remove(path);
                break;
            }
            if (failure && ChunkUpload::sessionGone(*failure)) {
                gone = true;
                break;
            }
            if (failure && ChunkUpload::denied(*failure)) {
                sayWhatWasSent();
                co_return Outcome::SignedOut;
            }
            if (failure && ChunkUpload::retryable(*failure)) {
                co_await clk().sleep(LiveRecorder::kRetryMs);
                if (!self) co_return Outcome::SignedOut;
                if (!sameUser(user)) {
                    sayWhatWasSent();
                    co_return Outcome::SignedOut;
                }
                // Leaves this chunk; the claimed check at the next chunk then returns Later.
                if (claimed(folder)) break;
                continue;
            }
            // Refused for good (or unreadable): the file stays; the ones after it still go.
            break;
        }
    }
    sayWhatWasSent();
    // Counts this user's entries whose files remain: three entries with one file gone give left 2.
    if (gone) {
        int left = 0;
        for (const auto &e : std::as_const(m.chunks))
            if (e.user == user && QFileInfo::exists(folder + QLatin1Char('/') + e.file)) ++left;
        // m.told is saved in the manifest, so the notice is given once per folder.
        if (left > 0 && !m.told) {
            tellKept(found, left);
            m.told = true;
            m.write(folder);
        }
        outcome = Outcome::Kept;
    }
    co_return outcome;
}

void ChunkRescue::tellKept(const FoundChunks &found, int parts) {
    const QString title =
        found.manifest.title.isEmpty() ? I18n::instance().t(QStringLiteral("rescue_untitled")) : found.manifest.title;
    const QString where = QDir::toNativeSeparators(found.folder);
    // Notices queue in m_kept; the properties show the first and dismissKept moves to the next.
    m_kept.append(Kept{I18n::instance().t(QStringLiteral("rescue_kept"), {{QStringLiteral("title"), title},
                                                                         {QStringLiteral("n"), parts},
                                                                         {QStringLiteral("folder"), where}}),
                       found.folder});
    emit changed();
}

void ChunkRescue::openKept() {
    if (m_kept.isEmpty()) return;
    const QString folder = m_kept.first().folder;
    // Without a UrlOpener facility the call does nothing.
    if (auto *opener = plat::Platform::i().get<plat::UrlOpener>()) {
        // opener and url are parameters, not captures, so they live in the coroutine frame after
        // the temporary lambda is gone.
        detached([](plat::UrlOpener *o, QUrl url) -> QCoro::Task<> { co_await o->open(url); }(opener, QUrl::fromLocalFile(folder)));
    }
}

void ChunkRescue::dismissKept() {
    if (m_kept.isEmpty()) return;
    m_kept.removeFirst();
    emit changed();
}
