// The real audio player, Qt Multimedia's, built as a module of its own (tovimbra_player) that
// the application library loads with the first player it makes: linked into the application
// library, Qt Multimedia brought PulseAudio and the sound file codecs into every start.
#include <QAudioOutput>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <utility>

#include "app/core/api.h"
#include "app/core/plainget.h"
#include "app/meetings/sessionplayer.h"
#include "platform/modules.h"

namespace {
ApiError failed() { return ApiError(0, QStringLiteral("player_failed")); }

// The media library tells a local file's outcome within moments (Qt's FFmpeg backend inside
// setSource itself); one that never does fails after this.
constexpr std::chrono::milliseconds kOpenSettle{30000};

// Wakes a wait once its outcome is known.
class Waker : public QObject {
    Q_OBJECT
signals:
    void fired();
};

#ifndef Q_OS_WIN
// True when the media library opens the file within the limits, in a process of its own
// (ostrelin-audiocheck, beside the modules). The player opens the file on the interface thread,
// so what that costs is measured first where it can be stopped; Media Foundation, which plays
// on Windows, opens files on a thread of its own.
QCoro::Task<bool> opensInTime(QString path, PlayerLimits limits, const QObject *owner) {
    const QString checker = QFileInfo(plat::modulePath(QStringLiteral("tovimbra_player"))).absolutePath() +
                            QStringLiteral("/ostrelin-audiocheck");
    QProcess check;
    check.setProcessChannelMode(QProcess::SeparateChannels);
    check.setStandardErrorFile(QProcess::nullDevice());
    Waker done;
    QObject::connect(&check, &QProcess::finished, &done, &Waker::fired);
    QObject::connect(&check, &QProcess::errorOccurred, &done, [&done, &check](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        // Without it no recording plays (none is opened unchecked); said once.
        static bool said = false;
        if (!std::exchange(said, true)) qWarning("ostrelin: no audio check: %s", qPrintable(check.errorString()));
        emit done.fired();
    });
    // The program ends itself once the open has taken longer than allowed; this clock is for one
    // that never gets that far. Starting it and loading its libraries are not the file's cost.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &done, &Waker::fired);
    if (owner) QObject::connect(owner, &QObject::destroyed, &done, &Waker::fired, Qt::QueuedConnection);
    check.start(checker, {path, QString::number(limits.maxOpen.count()), QString::number(limits.maxOpenBytes)});
    limit.start(std::max(limits.maxOpen + std::chrono::seconds(2), kMaxOpenWait));
    co_await qCoro(&done, &Waker::fired);
    if (check.state() != QProcess::NotRunning) {
        check.kill();
        // A killed program ends at once; this only collects it.
        if (check.state() != QProcess::NotRunning) co_await qCoro(&check, &QProcess::finished, std::chrono::seconds(5));
        co_return false;
    }
    co_return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
}
#endif

class MediaSessionPlayer : public SessionPlayer {
    Q_OBJECT
public:
    explicit MediaSessionPlayer(PlayerLimits limits, QObject *parent = nullptr);
    ~MediaSessionPlayer() override;
    QCoro::Task<> load(QUrl url) override;
    QCoro::Task<> seek(qint64 ms) override;
    void play() override;
    void pause() override;
    void stop() override;

private:
    QCoro::Task<> open(QUrl file);

    QMediaPlayer *m_player;
    QAudioOutput *m_out;
    PlayerLimits m_limits;
    bool m_playing = false;
    // The fetched recording: a folder of our own (0700), gone with the player.
    std::unique_ptr<QTemporaryDir> m_dir;
};

MediaSessionPlayer::MediaSessionPlayer(PlayerLimits limits, QObject *parent)
    : SessionPlayer(parent),
      m_player(new QMediaPlayer(this)),
      m_out(new QAudioOutput(this)),
      m_limits(limits) {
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

MediaSessionPlayer::~MediaSessionPlayer() {
    // The player lets go of the file before its folder goes (Windows cannot delete an open file).
    m_player->stop();
    delete m_player;
    m_dir.reset();
}

QCoro::Task<> MediaSessionPlayer::load(QUrl url) {
    QPointer<MediaSessionPlayer> self(this);
    const PlayerLimits limits = m_limits;
    const QString scheme = url.scheme();
    if (url.isLocalFile()) {
        co_await open(url);
        co_return;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) throw failed();
    // The body goes into a file of our own name in a folder of our own, as it arrives; both go
    // when the load fails or the player does.
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ostrelin-player-XXXXXX"));
    if (!dir->isValid()) throw failed();
    const QString path = dir->filePath(QStringLiteral("recording"));
    bool ok = false;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw failed();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        PlainGetOptions more;
        more.silence = limits.silence;
        more.stirBytes = limits.stirBytes;
        more.abortWith = this;
        more.progress = [self](qint64 got, qint64 total) {
            if (self) emit self->loadProgress(got, total);
        };
        try {
            const PlainReply r = co_await plainGet(url, limits.timeout, limits.maxBytes, &file, std::move(more));
            ok = r.status == 200 && file.flush();
        } catch (const std::exception &) {
            ok = false;
        }
    }
    if (!ok || !self) throw failed();
    if (m_dir) {  // an earlier load's file: the player lets go of it first
        m_player->stop();
        m_player->setSource(QUrl());
    }
    m_dir = std::move(dir);
    bool opened = false;
    try {
        co_await open(QUrl::fromLocalFile(path));
        opened = true;
    } catch (...) {
    }
    if (!opened) {
        // Nothing of a recording that will not play stays on disk.
        if (self) {
            m_player->setSource(QUrl());
            m_dir.reset();
        }
        throw failed();
    }
}

QCoro::Task<> MediaSessionPlayer::open(QUrl file) {
    QPointer<MediaSessionPlayer> self(this);
#ifndef Q_OS_WIN
    if (!co_await opensInTime(file.toLocalFile(), m_limits, this)) throw failed();
    if (!self) throw failed();
#endif
    // Settles on the first of: loaded, failed, or the time limit.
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
    // A player released meanwhile reports nothing more: the wait ends with it.
    connect(this, &QObject::destroyed, &guard, [&] { settle(Outcome::Failed); }, Qt::QueuedConnection);
    limit.start(kOpenSettle);
    m_player->setSource(file);
    const auto s = m_player->mediaStatus();
    if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) settle(Outcome::Loaded);
    if (outcome == Outcome::Pending) co_await qCoro(&guard, &Waker::fired);
    if (!self) throw failed();
    if (outcome == Outcome::TimedOut) {
        m_player->stop();
        throw failed();
    }
    if (outcome == Outcome::Failed) throw failed();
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
extern "C" Q_DECL_EXPORT SessionPlayer *tovimbra_session_player(const PlayerLimits *limits) {
    return new MediaSessionPlayer(limits ? *limits : PlayerLimits{});
}

#include "mediasessionplayer.moc"
