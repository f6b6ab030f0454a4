#pragma once
// An audio player that plays from an address: the recording and the read-aloud of the
// session page. The players fetch the address themselves, without the backend client's
// headers (the backend's file addresses need none).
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
    // Loads the address; fails when it cannot be played or does not load in time.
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
};

// How long a load may take before it fails.
inline constexpr std::chrono::milliseconds kPlayerLoadTimeout{60000};

// The real player: Qt Multimedia's, from the module beside the platform library (Qt Multimedia
// and the sound libraries behind it are left out of the start). The module is loaded with the
// first player made; when it cannot be, each player's load fails, and the reason is said once.
// Without the system's media framework nothing is loaded and each load fails with
// "media_missing" (mediasupport.h).
std::unique_ptr<SessionPlayer> makeMediaPlayer(std::chrono::milliseconds loadTimeout = kPlayerLoadTimeout,
                                               const QString &module = QStringLiteral("tovimbra_player"));

// Makes the page's players; tests put a fake in its place.
using PlayerFactory = std::function<std::unique_ptr<SessionPlayer>()>;
PlayerFactory &sessionPlayerFactory();

// What the player module exports (a plain C name, resolved by plat::moduleSymbol).
extern "C" {
using TovimbraSessionPlayerFactory = SessionPlayer *(*)(qint64 loadTimeoutMs);
}
