#include "app/meetings/sessionplayer.h"

#include <QHash>

#include "app/core/api.h"
#include "platform/errors.h"
#include "platform/modules.h"

namespace {
// In the real player's place when its module cannot be loaded: every load fails, as an
// address that cannot be played does, and the page says so.
class UnavailablePlayer : public SessionPlayer {
public:
    QCoro::Task<> load(QUrl) override {
        throw ApiError(0, QStringLiteral("player_failed"));
        co_return;
    }
    QCoro::Task<> seek(qint64) override { co_return; }
    void play() override {}
    void pause() override {}
    void stop() override {}
};
}  // namespace

std::unique_ptr<SessionPlayer> makeMediaPlayer(PlayerLimits limits, const QString &module) {
    // Each module's outcome is kept: loaded, its entry; not loaded, nothing, tried once.
    static QHash<QString, TovimbraSessionPlayerFactory> entries;
    auto it = entries.find(module);
    if (it == entries.end()) {
        TovimbraSessionPlayerFactory make = nullptr;
        try {
            make = reinterpret_cast<TovimbraSessionPlayerFactory>(plat::moduleSymbol(module, "tovimbra_session_player"));
        } catch (const plat::PlatformError &e) {
            qWarning("ostrelin: no audio player: %s", e.what());
        }
        it = entries.insert(module, make);
    }
    if (!*it) return std::make_unique<UnavailablePlayer>();
    return std::unique_ptr<SessionPlayer>((*it)(&limits));
}

PlayerFactory &sessionPlayerFactory() {
    static PlayerFactory f = [] { return makeMediaPlayer(); };
    return f;
}
