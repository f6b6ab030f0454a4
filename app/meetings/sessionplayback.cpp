/*
 * Drives one recording player for the session page. setUp() creates the player and starts an
 * asynchronous load, which moves the status from loading to ready or failed. Presses of play or of
 * a time mark during the load are stored as a pending play and seek, and they are applied once the
 * load succeeds. Player signals update the position, which in turn recomputes the transcript row
 * being played.
 */
#include "app/meetings/sessionplayback.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/meetings/transcriptmodel.h"

// A null from the factory is passed on unchanged; initAudio then keeps no player and shows no bar.
SessionPlayer *makeSessionPlayer(QObject *owner) {
    SessionPlayer *p = sessionPlayerFactory()().release();
    if (p) p->setParent(owner);
    return p;
}

void releaseSessionPlayer(QPointer<SessionPlayer> &p, QObject *owner) {
    if (!p) return;
    // The pointer is cleared first, so the owner sees no player from here on. Disconnecting keeps
    // the owner's handlers quiet during stop(). deleteLater waits until any of the player's own
    // signals on the stack have returned.
    SessionPlayer *gone = p;
    p = nullptr;
    gone->disconnect(owner);
    gone->stop();
    gone->deleteLater();
}

SessionPlayback::SessionPlayback(const TranscriptModel *transcript, QObject *parent)
    : QObject(parent), m_transcript(transcript) {}

SessionPlayback::~SessionPlayback() {
    *m_alive = false;
    releaseSessionPlayer(m_player, this);
}

QString SessionPlayback::status() const {
    if (!m_player) return {};
    switch (m_status) {
    case Status::Loading: return QStringLiteral("loading");
    case Status::Ready: return QStringLiteral("ready");
    case Status::Failed: return QStringLiteral("failed");
    }
    return {};
}

void SessionPlayback::setDuration(double d) {
    if (d == m_duration) return;
    m_duration = d;
    emit changed();
}

void SessionPlayback::rowsChanged() {
    // Once per position change, not once per row drawn: each visible row compares its idx
    // with this.
    const qint64 cur = m_transcript->rowAt(qint64(m_pos));
    if (cur == m_currentIdx) return;
    m_currentIdx = cur;
    emit currentChanged();
}

void SessionPlayback::setPos(double pos) {
    m_pos = pos;
    emit posChanged();
    rowsChanged();
}

void SessionPlayback::release() {
    if (!m_player) return;
    releaseSessionPlayer(m_player, this);
    m_playing = false;
    m_playPending = false;
    // Resetting the position also recomputes the row. currentIdx already reads -1 once the player
    // is gone.
    setPos(0);
    emit changed();
    emit currentChanged();
}

void SessionPlayback::setUp(const QString &address) {
    if (!m_player) detached(initAudio(address));
}

QCoro::Task<> SessionPlayback::initAudio(QString address) {
    auto alive = m_alive;
    QPointer<SessionPlayer> p = makeSessionPlayer(this);
    if (!p) co_return;  // no audio output on this machine: no player bar
    m_player = p;
    m_status = Status::Loading;
    m_loadFrac = -1;
    m_error.clear();
    m_playPending = false;
    m_pendingSeekMs = -1;
    connect(p, &SessionPlayer::loadProgress, this, [this](qint64 got, qint64 total) {
        // Example: 512 of 2048 bytes gives 0.25; an unknown or zero total gives -1.
        const double f = total > 0 ? std::clamp(double(got) / double(total), 0.0, 1.0) : -1.0;
        // Whole percents only: a long recording arrives in thousands of pieces.
        if (f >= 0 && m_loadFrac >= 0 && std::floor(f * 100) == std::floor(m_loadFrac * 100)) return;
        // This also drops a repeated -1 while the size stays unknown.
        if (f == m_loadFrac) return;
        m_loadFrac = f;
        emit changed();
    });
    connect(p, &SessionPlayer::positionChanged, this, [this](qint64 ms) { setPos(double(ms) / 1000.0); });
    connect(p, &SessionPlayer::playingChanged, this, [this](bool on) {
        m_playing = on;
        emit changed();
    });
    emit changed();
    emit currentChanged();
    // False once this object was destroyed, or once release() or a later load dropped or replaced
    // this player. It is checked after every await.
    const auto current = [&] { return *alive && p && p.data() == m_player.data(); };
    std::optional<QString> failure;
    try {
        co_await p->load(QUrl(address));
    } catch (...) {
        failure = errText(std::current_exception());
    }
    if (!current()) co_return;
    if (failure) {
        // The bar stays and says so; the player simply does not play.
        m_status = Status::Failed;
        m_error = *failure;
        m_playPending = false;
        emit changed();
        co_return;
    }
    m_status = Status::Ready;
    // A time mark pressed meanwhile wins over the second the page was opened at.
    const qint64 at = m_pendingSeekMs >= 0 ? m_pendingSeekMs : m_startSec >= 0 ? qint64(m_startSec) * 1000 : -1;
    // The pending wishes are read and cleared before changed is emitted, so the view stops showing
    // a pending play while the seek is still awaited.
    const bool play = m_playPending;
    m_playPending = false;
    m_pendingSeekMs = -1;
    emit changed();
    if (at >= 0) {
        // The seek is awaited before play, so playback starts at the mark rather than at zero. A
        // release during the seek ends the coroutine here.
        co_await p->seek(at);
        if (!current()) co_return;
    }
    if (play) p->play();
}

void SessionPlayback::playPause() {
    if (!m_player) return;
    if (m_status == Status::Loading) {
        // While loading, play toggles a wish instead: a second press cancels it.
        m_playPending = !m_playPending;
        emit changed();
        return;
    }
    // After a failed load the button does nothing.
    if (m_status != Status::Ready) return;
    if (m_playing) m_player->pause();
    else m_player->play();
}

void SessionPlayback::pause() {
    if (m_player) m_player->pause();
    if (!m_playPending) return;
    m_playPending = false;
    emit changed();
}

void SessionPlayback::seekTo(double sec) {
    // This is ignored while loading or failed, and for NaN or infinite seconds; unlike jumpTo, no
    // seek is remembered. Example: 3.0004 s rounds to 3000 ms.
    if (!m_player || m_status != Status::Ready || !std::isfinite(sec)) return;
    detached(m_player->seek(qint64(std::round(sec * 1000.0))));
}

QCoro::Task<> SessionPlayback::jumpTo(double sec) {
    auto alive = m_alive;
    QPointer<SessionPlayer> p = m_player;
    if (!p || !std::isfinite(sec)) co_return;
    const qint64 ms = qint64(std::round(sec * 1000.0));
    if (m_status == Status::Loading) {
        // A later mark replaces an earlier one, and the recording plays once it is ready.
        m_pendingSeekMs = ms;
        m_playPending = true;
        emit changed();
        co_return;
    }
    if (m_status != Status::Ready) co_return;
    co_await p->seek(ms);
    // p is checked again because release() may have let the player go during the seek.
    if (!*alive || !p) co_return;
    p->play();
}
