#pragma once
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <memory>

#include "app/meetings/sessionplayer.h"

class TranscriptModel;

// The recording's player on the session page: fetching and checking the recording, play and
// pause (pressed while it loads: it plays once it is there), seeking, the time marks that
// jump, and the transcript row being played. The position has a signal of its own, so a tick
// of the player re-evaluates only what shows the position.
class SessionPlayback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session page")
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY changed)
    // "loading" while the recording is fetched and checked, "ready", "failed"; empty: no player.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    // Play was pressed (or a time mark) before the recording was there: it plays once it is.
    Q_PROPERTY(bool playPending READ playPending NOTIFY changed)
    // How much of the recording has arrived, 0 to 1; -1 while its size is not known.
    Q_PROPERTY(double loadFrac READ loadFrac NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(double pos READ pos NOTIFY posChanged)
    // The idx of the transcript row at the position; -1: none, or no player.
    Q_PROPERTY(qint64 currentIdx READ currentIdx NOTIFY currentChanged)

public:
    explicit SessionPlayback(const TranscriptModel *transcript, QObject *parent = nullptr);
    ~SessionPlayback() override;

    bool hasPlayer() const { return !m_player.isNull(); }
    QString status() const;
    bool playing() const { return m_playing; }
    bool playPending() const { return m_playPending; }
    double loadFrac() const { return m_loadFrac; }
    QString error() const { return m_error; }
    double duration() const { return m_duration; }
    double pos() const { return m_pos; }
    qint64 currentIdx() const { return m_player ? m_currentIdx : -1; }
    SessionPlayer *player() const { return m_player; }

    // The second the page was opened at: the recording starts there once loaded.
    void setStartSec(int s) { m_startSec = s; }
    void setDuration(double d);
    // Makes the player of that (absolute) address, unless there is one.
    void setUp(const QString &address);
    // No recording any more: the player goes, and with it the position.
    void release();
    // The transcript's rows changed: the row at the position may be another.
    void rowsChanged();
    // Pauses, and drops a wish to play once loaded (the read-aloud starts).
    void pause();

    QCoro::Task<> jumpTo(double sec);
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void seekTo(double sec);

signals:
    void changed();
    void posChanged();
    void currentChanged();

private:
    QCoro::Task<> initAudio(QString address);
    void setPos(double pos);

    const TranscriptModel *m_transcript;
    QPointer<SessionPlayer> m_player;
    int m_startSec = -1;
    double m_duration = 0;
    double m_pos = 0;
    qint64 m_currentIdx = -1;  // the played row's idx at m_pos
    bool m_playing = false;
    enum class Status { Loading, Ready, Failed } m_status = Status::Loading;
    double m_loadFrac = -1;
    QString m_error;
    bool m_playPending = false;
    qint64 m_pendingSeekMs = -1;  // a time mark pressed while loading
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The page's players are made and let go alike: made as the owner's children (they die with it
// at the latest), released stopped and later, since a player may be releasing itself from
// inside one of its own signals.
SessionPlayer *makeSessionPlayer(QObject *owner);
void releaseSessionPlayer(QPointer<SessionPlayer> &p, QObject *owner);
