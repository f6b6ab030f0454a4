/*
 * listen() either pauses or resumes a read-aloud player that is already ready, or asks the backend
 * to start speech synthesis. In that case it polls the status until the audio is ready, loads the
 * returned address into a new player, and plays it after pausing the recording. Any failure clears
 * the state back to empty and shows a toast. The alive flag is checked after each await.
 */
#include "app/meetings/sessionreadaloud.h"

#include <QCoroTimer>
#include <QUrl>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/fmt.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/mediasupport.h"
#include "app/meetings/sessionfields.h"
#include "app/meetings/sessionplayback.h"

namespace {
ApiError ttsFailure() { return ApiError(0, QStringLiteral("tts_failed")); }
}  // namespace

SessionReadAloud::SessionReadAloud(SessionPlayback *recording, QObject *parent) : QObject(parent), m_recording(recording) {
    sleeper = [](ms d) -> QCoro::Task<> { co_await QCoro::sleepFor(d); };
}

SessionReadAloud::~SessionReadAloud() {
    *m_alive = false;
    releaseSessionPlayer(m_player, this);
}

void SessionReadAloud::toggle() { detached(listen()); }

QCoro::Task<> SessionReadAloud::listen() {
    auto alive = m_alive;
    if (m_state == QLatin1String("ready") && m_player) {
        if (m_playing) {
            m_player->pause();
        } else {
            m_recording->pause();
            m_player->play();
        }
        co_return;
    }
    // A second press while preparing is ignored, so only one polling loop runs at a time.
    if (m_state == QLatin1String("preparing")) co_return;
    // The backend is not asked for audio that could not be played here.
    if (noticeMissingMedia()) co_return;
    m_state = QStringLiteral("preparing");
    emit changed();
    const QString id = m_id;
    const QString kStatus = QStringLiteral("status");
    std::exception_ptr failure;
    try {
        QVariantMap r = sessionfields::mapOf(co_await Api::i().ttsStart(id));
        // The page may have gone while the backend answered, ready or not: no message, no player.
        if (!*alive) co_return;
        // At most kChecks checks with kGap between them: 90 × 2 s is about three minutes. The last
        // state fetched is judged by the ready check after the loop.
        for (int i = 0; i < kChecks; ++i) {
            const QString st = textOf(r.value(kStatus));
            if (st == QLatin1String("ready")) break;
            if (st == QLatin1String("failed")) throw ttsFailure();
            // A status of none is tolerated on the first four checks (i from 0 to 3); a none at
            // the fifth check fails.
            if (st == QLatin1String("none") && i > 3) throw ttsFailure();
            co_await sleeper(kGap);
            if (!*alive) co_return;
            r = sessionfields::mapOf(co_await Api::i().ttsState(id));
            if (!*alive) co_return;
        }
        const QString url = textOf(r.value(QStringLiteral("url")));
        if (textOf(r.value(kStatus)) != QLatin1String("ready") || url.isEmpty()) throw ttsFailure();
        // A new read-aloud player takes the place of an earlier one, which is released.
        releaseSessionPlayer(m_player, this);
        m_playing = false;
        QPointer<SessionPlayer> p = makeSessionPlayer(this);
        if (!p) throw ApiError(0, QStringLiteral("player_failed"));
        m_player = p;
        connect(p, &SessionPlayer::playingChanged, this, [this](bool on) {
            if (on == m_playing) return;
            m_playing = on;
            emit changed();
        });
        // Only the player is captured, not this. A finished clip rewinds to the start and stays
        // paused, so the next press plays it from the beginning; a player already gone is ignored.
        connect(p, &SessionPlayer::completed, this, [p] {
            if (!p) return;
            p->pause();
            detached(p->seek(0));
        });
        co_await p->load(QUrl(Api::i().absUrl(url)));
        if (!*alive || !p) co_return;
        m_state = QStringLiteral("ready");
        emit changed();
        m_recording->pause();
        p->play();
    } catch (...) {
        failure = std::current_exception();
    }
    // Success, or a page that has gone, leaves without a message.
    if (!failure || !*alive) co_return;
    m_state.clear();
    emit changed();
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        // The backend's tts_failed code gets its own translated message; every other error uses
        // the general error text.
        text = e.code == QLatin1String("tts_failed") ? tx(QStringLiteral("tts_failed")) : errText(e);
    } catch (const std::exception &e) {
        text = errText(e);
    }
    Toast::i().show(text, true);
}
