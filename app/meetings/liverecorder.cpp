#include "app/meetings/liverecorder.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/json.h"
#include "app/meetings/chunkrescue.h"
#include "app/meetings/mediasupport.h"
#include "platform/chunkrepair.h"
#include "platform/keepawake.h"
#include "platform/platform.h"

namespace Announce {
bool enabled() { return plat::Platform::i().kv().boolean(QStringLiteral("rec_announce")).value_or(true); }
QCoro::Task<> recordingStarted() { co_return; }
}  // namespace Announce

namespace {
qint64 roundAway(double v) { return qint64(std::round(v)); }

// Stops the recorder and ignores how that went. The recorders finish a file within the call,
// so the handle may go right after.
QCoro::Task<> stopQuietly(plat::AudioRecorder *audio) {
    try {
        co_await audio->stop();
    } catch (...) {
    }
}
}  // namespace

plat::AudioSettings LiveRecorder::settings() {
    plat::AudioSettings s;
    s.bitRate = 64000;
    s.sampleRate = 44100;
    s.channels = 1;
    s.autoGain = true;
    s.echoCancel = false;
    s.noiseSuppress = true;
    return s;
}

LiveRecorder::LiveRecorder(QString sessionId, int startIdx, double startElapsed, QObject *parent, RecClock *clock)
    : QObject(parent),
      m_sessionId(std::move(sessionId)),
      m_clock(clock ? clock : &RecClock::i()),
      m_awake(std::make_unique<plat::KeepAwake>()),
      m_nextIdx(startIdx),
      m_acc(startElapsed) {
    for (ClockTimer *t : {&m_rotate, &m_tick, &m_restart, &m_levelTimer}) t->setClock(m_clock);
    if (auto *capture = plat::Platform::i().get<plat::AudioCapture>()) m_audio = capture->create();
}

LiveRecorder::~LiveRecorder() {
    // Released with audio not yet delivered because its user was signed out: the sign-in
    // screen says that it is kept.
    const bool undelivered = std::any_of(m_manifest.chunks.cbegin(), m_manifest.chunks.cend(),
                                         [this](const ChunkManifest::Entry &e) { return e.user == m_user; });
    if (m_claimed && undelivered && !Api::i().signedIn()) ChunkRescue::i().noteCutOff();
    cleanup();
}

double LiveRecorder::elapsed() const {
    double e = m_acc;
    if (!m_paused && !m_interrupted && m_segStart) e += double(now() - *m_segStart) / 1000.0;
    return e;
}

QString LiveRecorder::folderShown() const { return QDir::toNativeSeparators(m_dir); }

QVariantList LiveRecorder::levels() const {
    QVariantList out;
    out.reserve(m_levels.size());
    for (double l : m_levels) out.append(l);
    return out;
}

QCoro::Task<> LiveRecorder::start() {
    const QPointer<LiveRecorder> self(this);
    // Without the framework no microphone is listed, which would read as a refused permission.
    if (auto missing = missingMedia()) throw *missing;
    if (!m_audio) throw std::runtime_error("audio: no recorder");
    const bool granted = co_await m_audio->hasPermission();
    // Stopped or released while asking: the microphone stays closed and no timer starts.
    if (!self || m_stopped) co_return;
    if (!granted) throw std::runtime_error("mic_denied");
    m_dir = plat::privateSubdir(QStringLiteral("live_") + m_sessionId);
    m_user = json::idText(Api::i().userMap().value(QStringLiteral("id")));
    // One owner per folder: a delivery of chunks left there steps aside first.
    m_claimed = true;
    co_await ChunkRescue::i().claim(m_dir);
    if (!self) co_return;
    // Read off the interface thread: the folder may hold any number of files.
    const ChunkFolderState folder = co_await readChunkFolder(m_dir);
    if (!self) co_return;
    if (m_stopped) {
        cleanup();
        co_return;
    }
    m_manifest = folder.manifest.value_or(ChunkManifest{});
    m_manifest.session = m_sessionId;
    if (!m_title.isEmpty()) m_manifest.title = m_title;
    // Past every file a killed or cut-off run left here: no index is written or sent twice.
    m_nextIdx = std::max({m_nextIdx, folder.nextFree, m_manifest.next});
    adoptLeftovers();
    m_awake->on(QStringLiteral("Recording a meeting"));
    auto levelLoop = std::make_shared<std::function<void()>>();
    *levelLoop = [this, levelLoop] {
        readLevel();
        m_levelTimer.start(kLevelMs, *levelLoop);
    };
    m_levelTimer.start(kLevelMs, *levelLoop);
    auto tickLoop = std::make_shared<std::function<void()>>();
    *tickLoop = [this, tickLoop] {
        notify();
        m_tick.start(kTickMs, *tickLoop);
    };
    m_tick.start(kTickMs, *tickLoop);
    connect(m_audio.get(), &plat::AudioRecorder::stateChanged, this,
            [this](plat::AudioRecorder::State s) { detached(onState(s)); });
    connect(m_audio.get(), &plat::AudioRecorder::fileCompleted, this, &LiveRecorder::fileCompleted);
    connect(m_audio.get(), &plat::AudioRecorder::inputsChanged, this, &LiveRecorder::inputsChanged);
    co_await startFile();
    if (!self) co_return;
    // The clock runs from the microphone's first samples.
    if (!m_paused && !m_interrupted) m_segStart = now();
    if (m_stopped) {
        // Stopped while the first file was starting: nothing may keep the microphone open.
        cleanup();
    }
}

QCoro::Task<> LiveRecorder::startFile() {
    // A file that is already there is never written over; its index is skipped.
    while (QFileInfo::exists(m_dir + QLatin1Char('/') + ChunkManifest::chunkName(m_nextIdx))) ++m_nextIdx;
    m_curIdx = m_nextIdx++;
    m_curStart = roundAway(elapsed());
    const QString path = m_dir + QLatin1Char('/') + ChunkManifest::chunkName(m_curIdx);
    m_curPath = path;
    // Noted before the first byte: a crash leaves the file with what its upload needs.
    m_manifest.add(ChunkManifest::Entry{m_curIdx, m_curStart, ChunkManifest::chunkName(m_curIdx), m_user});
    m_manifest.next = std::max(m_manifest.next, m_nextIdx);
    saveManifest();
    const QPointer<LiveRecorder> self(this);
    co_await m_audio->start(path, settings());
    if (!self) co_return;
    const QByteArray input = m_audio->inputId();
    if (!m_input.isEmpty() && !input.isEmpty() && input != m_input) m_switchedTo = m_audio->inputName();
    if (!input.isEmpty()) m_input = input;
    if (m_firstInput.isEmpty()) m_firstInput = input;
    m_rotate.start(kChunkMs, [this] { detached(rotation()); });
}

QCoro::Task<> LiveRecorder::closeFile() {
    m_rotate.stop();
    const QPointer<LiveRecorder> self(this);
    std::optional<QString> yielded;
    if (m_audio) yielded = co_await m_audio->stop();
    if (!self) co_return;
    const QString path = yielded.value_or(m_curPath);
    m_curPath.clear();
    if (path.isEmpty()) co_return;
    if (!yielded && m_audio && m_audio->isHeld(path)) {
        // The disk was full: the file is complete once it has room (fileCompleted).
        m_waiting.append(Chunk{m_curIdx, m_curStart, path});
        notify();
        co_return;
    }
    for (const Chunk &c : m_queue)
        if (c.file == path) co_return;
    if (!QFileInfo::exists(path)) {
        forgetChunk(m_curIdx);
        co_return;
    }
    // Not finished by the recorder (the input went, a write failed): it goes out with its
    // whole fragments only, which decode.
    if (!yielded && plat::keepWholeFragments(path) < 0) {
        QFile::remove(path);
        forgetChunk(m_curIdx);
        co_return;
    }
    const QFileInfo info(path);
    if (info.size() <= kMinChunkBytes) {
        // Nothing but the file's framing: no audio to send or to keep.
        QFile::remove(path);
        forgetChunk(m_curIdx);
        co_return;
    }
    queueChunk(Chunk{m_curIdx, m_curStart, path});
}

void LiveRecorder::queueChunk(const Chunk &c) {
    m_queue.append(c);
    notify();
    detached(flush());
}

void LiveRecorder::fileCompleted(const QString &path) {
    // Files reach the disk oldest first, so the queue keeps its order.
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting[i].file != path) continue;
        const Chunk c = m_waiting.takeAt(i);
        if (QFileInfo(c.file).size() > kMinChunkBytes) {
            queueChunk(c);
        } else {
            QFile::remove(c.file);
            notify();
        }
        return;
    }
}

void LiveRecorder::inputsChanged() {
    if (!m_audio) return;
    // Back on the input the recording began with: nothing to point out any more.
    if (!m_switchedTo.isEmpty() && m_audio->inputId() == m_firstInput) {
        m_switchedTo.clear();
        m_input = m_firstInput;
        notify();
    }
    // An input appeared: the restart need not wait for its timer.
    if (m_interrupted) detached(recover());
}

QCoro::Task<> LiveRecorder::rotation() {
    if (m_stopped || m_paused || m_busy) co_return;
    const QPointer<LiveRecorder> self(this);
    m_busy = true;
    bool failed = false;
    try {
        co_await closeFile();
        if (!self) co_return;
        co_await startFile();
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    m_busy = false;
    if (failed) {
        // A recording that writes nothing must not look like one that records: it is an
        // input stop and restarts by itself.
        m_error = QStringLiteral("mic");
        inputLost();
    }
}

void LiveRecorder::inputLost() {
    if (!m_interrupted) m_acc = elapsed();
    m_interrupted = true;
    m_segStart.reset();
    m_rotate.stop();
    if (m_audio && m_audio->isRecording()) detached(stopQuietly(m_audio.get()));
    notify();
    scheduleRestart();
}

void LiveRecorder::scheduleRestart() {
    if (m_stopped || m_paused) return;
    m_restart.start(kRestartMs, [this] { detached(recover()); });
}

QCoro::Task<> LiveRecorder::recover() {
    if (!m_interrupted || m_stopped || m_paused || m_busy || !m_audio) co_return;
    if (m_audio->isRecording()) co_return;
    const QPointer<LiveRecorder> self(this);
    m_busy = true;
    bool ok = true;
    try {
        co_await startFile();
    } catch (...) {
        ok = false;
    }
    if (!self) co_return;
    if (ok) {
        m_segStart = now();
        m_interrupted = false;
        m_error.clear();
    } else {
        m_segStart.reset();
        m_restart.start(kRestartMs, [this] { detached(recover()); });
    }
    m_busy = false;
    notify();
}

void LiveRecorder::recoverNow() { detached(recover()); }

QCoro::Task<> LiveRecorder::onState(plat::AudioRecorder::State state) {
    if (m_stopped || m_paused || m_busy || !m_audio) co_return;
    using S = plat::AudioRecorder::State;
    try {
        if (state == S::Paused && !m_interrupted && m_audio->isPaused()) {
            m_acc = elapsed();
            m_interrupted = true;
            m_segStart.reset();
            m_rotate.stop();
            notify();
        } else if (state == S::Recording && m_interrupted && m_audio->isRecording()) {
            m_interrupted = false;
            m_segStart = now();
            const qint64 left = std::clamp<qint64>(30 - roundAway(m_acc - double(m_curStart)), 5, 30);
            m_rotate.start(left * 1000, [this] { detached(rotation()); });
            notify();
        } else if (state == S::Stopped && !m_audio->isRecording()) {
            if (!m_interrupted) m_acc = elapsed();
            m_interrupted = true;
            m_segStart.reset();
            m_rotate.stop();
            const QPointer<LiveRecorder> self(this);
            co_await closeFile();
            if (!self) co_return;
            notify();
            scheduleRestart();
        }
    } catch (...) {
        // A late or odd event must not end the recording.
    }
}

void LiveRecorder::readLevel() {
    double level = 0;
    const double db = m_audio ? m_audio->amplitudeDb() : -160.0;
    if (!m_paused) level = std::clamp((db + 50.0) / 50.0, 0.0, 1.0);
    m_level = level;
    m_diskFull = m_audio && m_audio->diskFull();
    m_levels.append(level);
    while (m_levels.size() > kMaxLevels) m_levels.removeFirst();
    notify();
}

QCoro::Task<> LiveRecorder::flush() {
    if (m_flushing) co_return;
    m_flushing = true;
    const QPointer<LiveRecorder> self(this);
    while (!m_queue.isEmpty() && !m_uploadsEnded) {
        const Chunk c = m_queue.first();
        std::optional<ApiError> failure;
        bool unreadable = false;
        try {
            co_await Api::i().chunk(m_sessionId, c.idx, c.start, c.file);
        } catch (const ApiError &e) {
            failure = e;
        } catch (...) {
            unreadable = true;  // the file itself cannot be sent
        }
        if (!self) co_return;
        if (!failure && !unreadable) {
            m_queue.removeFirst();
            QFile::remove(c.file);
            forgetChunk(c.idx);
            ++m_uploaded;
            m_error.clear();
            notify();
            continue;
        }
        if (failure && ChunkUpload::sessionGone(*failure)) {
            // The session takes no more chunks: the files stay on disk.
            m_queue.clear();
            notify();
            break;
        }
        if (failure && ChunkUpload::denied(*failure)) {
            // Signed out or not allowed: trying again cannot help. The files stay.
            m_uploadsEnded = true;
            notify();
            break;
        }
        if (failure && ChunkUpload::retryable(*failure)) {
            m_error = QStringLiteral("network");
            notify();
            m_retrying = true;
            co_await m_clock->sleep(kRetryMs);
            if (!self) co_return;
            m_retrying = false;
            continue;
        }
        // Refused for good: set aside with its file so the chunks after it still go out.
        if (!m_queue.isEmpty() && m_queue.first().file == c.file) m_queue.removeFirst();
        m_refused.append(c);
        notify();
    }
    m_flushing = false;
}

QCoro::Task<> LiveRecorder::pause() {
    if (m_paused || m_busy || m_stopped) co_return;
    m_acc = elapsed();
    m_paused = true;
    m_interrupted = false;
    m_segStart.reset();
    m_restart.stop();
    notify();
    try {
        co_await closeFile();
    } catch (...) {
        // The file stays where it is; the pause holds.
    }
}

QCoro::Task<> LiveRecorder::resume() {
    if (!m_paused || m_stopped) co_return;
    m_paused = false;
    notify();
    const QPointer<LiveRecorder> self(this);
    bool failed = false;
    try {
        co_await startFile();
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    if (!failed && !m_interrupted) m_segStart = now();
    if (failed) {
        m_error = QStringLiteral("mic");
        inputLost();
    }
}

void LiveRecorder::pauseOrResume() { detached(m_paused ? resume() : pause()); }

QCoro::Task<bool> LiveRecorder::stop() {
    const QPointer<LiveRecorder> self(this);
    if (m_stopped) co_return co_await waitForQueue();
    m_duration = elapsed();
    m_stopped = true;
    m_rotate.stop();
    m_restart.stop();
    if (!m_paused) {
        m_acc = m_duration;
        m_paused = true;
        m_segStart.reset();
        try {
            co_await closeFile();
        } catch (...) {
        }
        if (!self) co_return false;
    }
    notify();
    co_return co_await waitForQueue();
}

QCoro::Task<bool> LiveRecorder::waitForQueue(int steps) {
    const QPointer<LiveRecorder> self(this);
    for (int i = 0; i < steps && (!m_queue.isEmpty() || !m_waiting.isEmpty() || m_flushing) && !m_uploadsEnded; ++i) {
        detached(flush());
        co_await m_clock->sleep(kStopStepMs);
        if (!self) co_return false;
    }
    co_return m_queue.isEmpty() && m_waiting.isEmpty() && !m_flushing;
}

QCoro::Task<int> LiveRecorder::finishUp() {
    m_finishing = true;
    cleanup();
    co_return int(roundAway(m_duration));
}

void LiveRecorder::cleanup() {
    if (m_cleaned) return;
    m_cleaned = true;
    m_stopped = true;
    m_rotate.stop();
    m_restart.stop();
    m_tick.stop();
    m_levelTimer.stop();
    if (m_audio) {
        disconnect(m_audio.get(), nullptr, this, nullptr);
        if (m_audio->isRecording()) detached(stopQuietly(m_audio.get()));
        m_audio.reset();
    }
    m_awake->off();
    if (m_claimed) ChunkRescue::i().unclaim(m_dir);
    // A finished recording with everything delivered needs no manifest; otherwise it stays
    // with the files (and with the next free index while the session may be continued).
    if (m_finishing && m_manifest.chunks.isEmpty() && !m_dir.isEmpty())
        QFile::remove(m_dir + QLatin1Char('/') + QLatin1String(ChunkManifest::kFileName));
    // The folder goes when nothing is left in it; queued and refused chunks keep it.
    if (!m_dir.isEmpty()) QDir().rmdir(m_dir);
}

void LiveRecorder::saveManifest() {
    if (!m_dir.isEmpty()) m_manifest.write(m_dir);
}

void LiveRecorder::forgetChunk(int idx) {
    if (!m_manifest.find(idx)) return;
    m_manifest.remove(idx);
    saveManifest();
}

void LiveRecorder::adoptLeftovers() {
    // This user's chunks that an earlier run of this session left undelivered go out first,
    // in index order, ahead of the new ones. Other users' chunks stay as they are.
    const QList<ChunkManifest::Entry> entries = m_manifest.chunks;
    for (const ChunkManifest::Entry &e : entries) {
        if (e.user != m_user) continue;
        const QString path = m_dir + QLatin1Char('/') + e.file;
        const QFileInfo info(path);
        if (!info.exists() || info.size() <= kMinChunkBytes) {
            if (info.exists()) QFile::remove(path);
            m_manifest.remove(e.idx);
            continue;
        }
        m_queue.append(Chunk{e.idx, e.start, path});
    }
    saveManifest();
    if (!m_queue.isEmpty()) {
        notify();
        detached(flush());
    }
}
