// The real audio player, Qt Multimedia's, built as a module of its own (tovimbra_player) that
// the application library loads with the first player it makes: linked into the application
// library, Qt Multimedia brought PulseAudio and the sound file codecs into every start.
#include <QAudioOutput>
#include <QCoroSignal>
#include <QCoroNetworkReply>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include "app/core/api.h"
#include "app/meetings/sessionplayer.h"

namespace {
class MediaSessionPlayer : public SessionPlayer {
    Q_OBJECT
public:
    explicit MediaSessionPlayer(std::chrono::milliseconds loadTimeout, QObject *parent = nullptr);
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

// Wakes the load's wait once its outcome is known.
class Waker : public QObject {
    Q_OBJECT
signals:
    void fired();
};

MediaSessionPlayer::MediaSessionPlayer(std::chrono::milliseconds loadTimeout, QObject *parent)
    : SessionPlayer(parent),
      m_player(new QMediaPlayer(this)),
      m_out(new QAudioOutput(this)),
      m_nam(new QNetworkAccessManager(this)),
      m_loadTimeout(loadTimeout) {
    m_player->setAudioOutput(m_out);
    connect(m_player, &QMediaPlayer::positionChanged, this, &SessionPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        const bool playing = s == QMediaPlayer::PlayingState;
        if (playing == m_playing) return;  // repeats dropped
        m_playing = playing;
        emit playingChanged(playing);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia) emit completed();
    });
}

MediaSessionPlayer::~MediaSessionPlayer() { m_player->stop(); }

QCoro::Task<> MediaSessionPlayer::load(QUrl url) {
    QPointer<MediaSessionPlayer> self(this);
    // Qt's FFmpeg backend opens an http address inside setSource, on this thread: a server
    // that never answers would freeze the window. So the address must first answer a probe
    // of two bytes, within the load limit, before the player is given it. Only its status is
    // wanted: a server that ignores Range sends the whole recording, so the body is not read
    // and the exchange ends as soon as the head is in.
    if (!url.isLocalFile()) {
        QNetworkRequest probe(url);
        probe.setRawHeader("Range", "bytes=0-1");
        std::unique_ptr<QNetworkReply> reply(m_nam->get(probe));
        QTimer limit;
        limit.setSingleShot(true);
        QNetworkReply *raw = reply.get();
        raw->setReadBufferSize(4096);
        Waker head;
        connect(raw, &QNetworkReply::metaDataChanged, &head, &Waker::fired);
        connect(raw, &QNetworkReply::finished, &head, &Waker::fired);
        connect(&limit, &QTimer::timeout, raw, &QNetworkReply::abort);
        limit.start(m_loadTimeout);
        const auto statusOf = [raw] { return raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
        // A redirect's head is not the answer: wait for the one after it.
        while (!raw->isFinished() && (statusOf() == 0 || (statusOf() >= 300 && statusOf() < 400)))
            co_await qCoro(&head, &Waker::fired);
        if (!self) throw ApiError(0, QStringLiteral("player_failed"));
        const int status = statusOf();
        if (!raw->isFinished()) {
            raw->disconnect();
            raw->abort();
        }
        if (status != 200 && status != 206) throw ApiError(0, QStringLiteral("player_failed"));
    }
    // Settles on the first of: loaded, failed, or the time limit; a load that stalls fails.
    enum class Outcome { Pending, Loaded, Failed, TimedOut } outcome = Outcome::Pending;
    QTimer limit;
    limit.setSingleShot(true);
    Waker guard;
    auto settle = [&](Outcome o) {
        if (outcome != Outcome::Pending) return;
        outcome = o;
        emit guard.fired();
    };
    connect(m_player, &QMediaPlayer::mediaStatusChanged, &guard, [&](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::BufferingMedia)
            settle(Outcome::Loaded);
        else if (s == QMediaPlayer::InvalidMedia)
            settle(Outcome::Failed);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, &guard, [&](QMediaPlayer::Error e, const QString &) {
        if (e != QMediaPlayer::NoError) settle(Outcome::Failed);
    });
    connect(&limit, &QTimer::timeout, &guard, [&] { settle(Outcome::TimedOut); });
    limit.start(m_loadTimeout);
    m_player->setSource(url);
    const auto s = m_player->mediaStatus();
    if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) settle(Outcome::Loaded);
    if (outcome == Outcome::Pending) co_await qCoro(&guard, &Waker::fired);
    if (!self) throw ApiError(0, QStringLiteral("player_failed"));
    if (outcome == Outcome::TimedOut) {
        m_player->stop();
        throw ApiError(0, QStringLiteral("player_failed"));
    }
    if (outcome == Outcome::Failed) throw ApiError(0, QStringLiteral("player_failed"));
}

QCoro::Task<> MediaSessionPlayer::seek(qint64 ms) {
    m_player->setPosition(ms);
    co_return;
}

void MediaSessionPlayer::play() { m_player->play(); }
void MediaSessionPlayer::pause() { m_player->pause(); }
void MediaSessionPlayer::stop() { m_player->stop(); }
}  // namespace

// The module's entry (makeMediaPlayer loads it).
extern "C" Q_DECL_EXPORT SessionPlayer *tovimbra_session_player(qint64 loadTimeoutMs) {
    return new MediaSessionPlayer(std::chrono::milliseconds(loadTimeoutMs));
}

#include "mediasessionplayer.moc"

