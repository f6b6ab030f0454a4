#include "app/meetings/sessionplayer.h"

#include <QHash>

#include "app/core/api.h"
#include "app/meetings/mediasupport.h"
#include "platform/errors.h"
#include "platform/modules.h"

namespace {
// In the real player's place when it cannot play anything (its module or the system's media
// framework is missing): every load fails with that error, and the page says so.
class UnavailablePlayer : public SessionPlayer {
public:
    explicit UnavailablePlayer(ApiError error) : m_error(std::move(error)) {}
    QCoro::Task<> load(QUrl) override {
        throw m_error;
        co_return;
    }
    QCoro::Task<> seek(qint64) override { co_return; }
    void play() override {}
    void pause() override {}
    void stop() override {}

private:
    ApiError m_error;
};
}  // namespace

std::unique_ptr<SessionPlayer> makeMediaPlayer(PlayerLimits limits, const QString &module) {
    // Without the framework Qt's player would only fail without a word: the module stays unloaded.
    if (auto missing = missingMedia()) return std::make_unique<UnavailablePlayer>(std::move(*missing));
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
    if (!*it) return std::make_unique<UnavailablePlayer>(ApiError(0, QStringLiteral("player_failed")));
    return std::unique_ptr<SessionPlayer>((*it)(&limits));
}

PlayerFactory &sessionPlayerFactory() {
    static PlayerFactory f = [] { return makeMediaPlayer(); };
    return f;
}
