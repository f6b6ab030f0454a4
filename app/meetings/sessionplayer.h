#pragma once
// An audio player of a recording's address: the recording and the read-aloud of the session
// page. The real player never hands the media library a web address (Qt's FFmpeg backend opens
// one on the calling thread, and its reads stall whatever waits on them): it first fetches the
// recording into a private file, without the backend client's headers (the backend's file
// addresses need none), and gives the player that file once it has checked it.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>


class SessionPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Loads the address; fails (ApiError) when it cannot be played or does not load in time.
    virtual QCoro::Task<> load(QUrl url) = 0;
    virtual QCoro::Task<> seek(qint64 ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
signals:
    void positionChanged(qint64 ms);
    void playingChanged(bool playing);
    // Playback reached the end.
    void completed();
    // While a load fetches the recording: the bytes so far and its length (-1: not told).
    void loadProgress(qint64 got, qint64 total);
};

// A two-hour recording at 64 kbit/s is about 58 MB. 1 GiB holds any compressed recording of a
// whole working day, and uncompressed mono CD-quality audio of over three hours; the body goes
// to disk as it arrives, so the cap bounds the disk, not the memory.
inline constexpr qint64 kMaxRecordingBytes = qint64(1) << 30;
// Fewer than kRecordingStirBytes within this long: the server has stalled or only drips. A
// 64 kbit/s recording is 16 KiB per two seconds of its own length; any working connection
// sends that many times over in 15 s, and real servers pause for a second or two at most.
inline constexpr std::chrono::milliseconds kRecordingSilence{15000};
inline constexpr qint64 kRecordingStirBytes = 16 * 1024;
// The whole load: the 58 MB of two hours take about 8 minutes at 1 Mbit/s.
inline constexpr std::chrono::milliseconds kPlayerLoadTimeout{600000};
// How much processor time the media library may take to open a fetched file, measured in a
// process of its own before the player is given the file: the player opens it again on the
// interface thread at about that cost. A two-hour AAC recording took 0.5 s of the clock here on
// a loaded machine; a crafted file of 25 KB whose sample table claims ten million entries took
// 6 s and 280 MB.
inline constexpr std::chrono::milliseconds kMaxOpenTime{1000};
// The clock's limit on that check: on a busy machine it waits for the processor, and only its
// own processor time says what the file costs.
inline constexpr std::chrono::milliseconds kMaxOpenWait{20000};
// What that process may allocate while it opens the file.
inline constexpr qint64 kMaxOpenBytes = qint64(256) << 20;

struct PlayerLimits {
    std::chrono::milliseconds timeout = kPlayerLoadTimeout;
    qint64 maxBytes = kMaxRecordingBytes;
    std::chrono::milliseconds silence = kRecordingSilence;
    qint64 stirBytes = kRecordingStirBytes;
    std::chrono::milliseconds maxOpen = kMaxOpenTime;
    qint64 maxOpenBytes = kMaxOpenBytes;
};

// The real player: Qt Multimedia's, from the module beside the platform library (Qt Multimedia
// and the sound libraries behind it are left out of the start). The module is loaded with the
// first player made; when it cannot be, each player's load fails, and the reason is said once.
// Without the system's media framework nothing is loaded and each load fails with
// "media_missing" (mediasupport.h).
std::unique_ptr<SessionPlayer> makeMediaPlayer(PlayerLimits limits = {},
                                               const QString &module = QStringLiteral("tovimbra_player"));

// Makes the page's players; tests put a fake in its place.
using PlayerFactory = std::function<std::unique_ptr<SessionPlayer>()>;
PlayerFactory &sessionPlayerFactory();

// What the player module exports (a plain C name, resolved by plat::moduleSymbol).
extern "C" {
using TovimbraSessionPlayerFactory = SessionPlayer *(*)(const PlayerLimits *limits);
}
