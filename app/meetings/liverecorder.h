#pragma once
// Records the microphone for one live session: 30-second chunk files written back to back,
// a queue that uploads them one at a time in order, pauses kept out of the elapsed time, and
// recovery when the audio input goes away.
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>

#include "app/meetings/chunkmanifest.h"
#include "app/meetings/recclock.h"
#include "platform/audiocapture.h"

namespace plat {
class KeepAwake;
}

// The hook awaited before a recording starts, and the stored "rec_announce" setting.
namespace Announce {
bool enabled();
QCoro::Task<> recordingStarted();
}  // namespace Announce

class LiveRecorder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recording screen")
    Q_PROPERTY(double elapsed READ elapsed NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(bool interrupted READ interrupted NOTIFY changed)
    Q_PROPERTY(bool stopped READ stopped NOTIFY changed)
    Q_PROPERTY(int uploaded READ uploaded NOTIFY changed)
    Q_PROPERTY(int pending READ pending NOTIFY changed)
    Q_PROPERTY(int refused READ refused NOTIFY changed)
    Q_PROPERTY(bool uploadsEnded READ uploadsEnded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString captureError READ captureError NOTIFY changed)
    Q_PROPERTY(QString inputSwitched READ inputSwitched NOTIFY changed)
    Q_PROPERTY(bool diskFull READ diskFull NOTIFY changed)
    Q_PROPERTY(QString folderShown READ folderShown NOTIFY changed)
    Q_PROPERTY(double level READ level NOTIFY changed)
    Q_PROPERTY(QVariantList levels READ levels NOTIFY changed)

public:
    static constexpr qint64 kChunkMs = 30000;
    static constexpr qint64 kRetryMs = 4000;
    static constexpr qint64 kRestartMs = 3000;
    static constexpr qint64 kLevelMs = 150;
    static constexpr qint64 kTickMs = 500;
    static constexpr qint64 kStopStepMs = 500;
    static constexpr int kStopSteps = 120;
    static constexpr int kMaxLevels = 120;
    static constexpr qint64 kMinChunkBytes = 1000;  // this much or less holds no audio

    struct Chunk {
        int idx = 0;
        qint64 start = 0;
        QString file;
    };

    static plat::AudioSettings settings();

    // clock: nullptr for RecClock::i().
    LiveRecorder(QString sessionId, int startIdx, double startElapsed, QObject *parent = nullptr,
                 RecClock *clock = nullptr);
    // Release: no more files, no upload wait, no finish; a running upload may still land.
    ~LiveRecorder() override;

    QString sessionId() const { return m_sessionId; }
    // The session's title, kept beside the chunks so a later delivery can name the recording.
    void setTitle(const QString &title) { m_title = title; }
    double elapsed() const;
    bool paused() const { return m_paused; }
    bool interrupted() const { return m_interrupted; }
    bool stopped() const { return m_stopped; }
    int uploaded() const { return m_uploaded; }
    // Queued chunks and those whose files still wait for room on the disk.
    int pending() const { return int(m_queue.size() + m_waiting.size()); }
    int refused() const { return int(m_refused.size()); }
    bool uploadsEnded() const { return m_uploadsEnded; }
    QString error() const { return m_error; }
    QString captureError() const { return {}; }
    // After a restart that opened another input than before (the one recorded went away): its
    // name; empty otherwise.
    QString inputSwitched() const { return m_switchedTo; }
    // The disk holding folder() is full: the audio waits in memory, or (interrupted) memory
    // holds no more and recording goes on once the disk has room.
    bool diskFull() const { return m_diskFull; }
    double level() const { return m_level; }
    QVariantList levels() const;
    QList<Chunk> queue() const { return m_queue; }
    // Finished chunks whose files are not yet complete on the disk (it was full).
    QList<Chunk> waitingForDisk() const { return m_waiting; }
    QList<Chunk> refusedChunks() const { return m_refused; }
    QString folder() const { return m_dir; }
    QString folderShown() const;
    bool flushing() const { return m_flushing; }
    // The upload loop waits to send the first chunk again.
    bool retrying() const { return m_retrying; }

    // Fails with "mic_denied" when the microphone is refused, with ApiError "media_missing"
    // without the system's media framework; other failures as they come.
    QCoro::Task<> start();
    QCoro::Task<> pause();
    // A new file fails to start: the recording counts as interrupted and restarts by itself.
    QCoro::Task<> resume();
    // Ends the recording and waits for the queue (at most kStopSteps × kStopStepMs); true when
    // every chunk went out. The recorder stays alive, so the caller may wait again.
    QCoro::Task<bool> stop();
    QCoro::Task<bool> waitForQueue(int steps = kStopSteps);
    // After stop(): releases the microphone and yields the duration in whole seconds (the
    // elapsed time when stop began). Chunks still queued keep their files.
    QCoro::Task<int> finishUp();
    QCoro::Task<> recover();

    Q_INVOKABLE void pauseOrResume();
    Q_INVOKABLE void recoverNow();

signals:
    void changed();

private:
    QCoro::Task<> startFile();
    QCoro::Task<> closeFile();
    QCoro::Task<> rotation();
    QCoro::Task<> flush();
    QCoro::Task<> onState(plat::AudioRecorder::State state);
    void inputLost();
    void fileCompleted(const QString &path);
    void inputsChanged();
    void queueChunk(const Chunk &c);
    void scheduleRestart();
    void readLevel();
    void cleanup();
    void saveManifest();
    void forgetChunk(int idx);
    void adoptLeftovers();
    void notify() { emit changed(); }
    qint64 now() const { return m_clock->nowMs(); }

    QString m_sessionId;
    QString m_title;
    QString m_user;  // who recorded: the chunks are delivered only under this account
    ChunkManifest m_manifest;
    bool m_claimed = false;
    bool m_finishing = false;
    QPointer<RecClock> m_clock;
    std::unique_ptr<plat::AudioRecorder> m_audio;
    std::unique_ptr<plat::KeepAwake> m_awake;
    QList<Chunk> m_queue;
    QList<Chunk> m_refused;
    QList<Chunk> m_waiting;
    int m_nextIdx = 0;
    double m_acc = 0;
    std::optional<qint64> m_segStart;
    int m_curIdx = 0;
    qint64 m_curStart = 0;
    QString m_curPath;
    ClockTimer m_rotate, m_tick, m_restart, m_levelTimer;
    bool m_flushing = false;
    bool m_retrying = false;
    bool m_stopped = false;
    bool m_busy = false;
    bool m_paused = false;
    bool m_interrupted = false;
    bool m_uploadsEnded = false;
    bool m_cleaned = false;
    bool m_diskFull = false;
    int m_uploaded = 0;
    double m_duration = 0;
    QString m_error;
    QByteArray m_input;
    QByteArray m_firstInput;
    QString m_switchedTo;
    QString m_dir;
    double m_level = 0;
    QList<double> m_levels;
};
