#pragma once
// An audio player that plays from an address: the recording and the read-aloud of the
// session page. The players fetch the address themselves, without the backend client's
// headers (the backend's file addresses need none).
#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class QMediaPlayer;
class QAudioOutput;
class QNetworkAccessManager;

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

class MediaSessionPlayer : public SessionPlayer {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLoadTimeout{60000};
    explicit MediaSessionPlayer(std::chrono::milliseconds loadTimeout = kLoadTimeout, QObject *parent = nullptr);
    ~MediaSessionPlayer() override;
    QCoro::Task<> load(QUrl url) override;
    QCoro::Task<> seek(qint64 ms) override;
    void play() override;
    void pause() override;
    void stop() override;

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_out;
    QNetworkAccessManager *m_nam;
    std::chrono::milliseconds m_loadTimeout;
    bool m_playing = false;
};

// Makes the page's players; tests put a fake in its place.
using PlayerFactory = std::function<std::unique_ptr<SessionPlayer>()>;
PlayerFactory &sessionPlayerFactory();
