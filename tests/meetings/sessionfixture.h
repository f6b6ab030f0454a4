#pragma once
// What the session page's state tests share: the stand-in over loopback, a fake player that
// logs what it is asked (and whose loads can be held or fail), fakes for the share sheet and
// the file dialogs, a held reply, and small readers of the stand-in's request log.
#include <QCoroSignal>
#include <QPointer>
#include <QtTest>
#include <functional>
#include <future>
#include <memory>

#include "app/core/api.h"
#include "app/core/toast.h"
#include "app/meetings/sessiondetailstate.h"
#include "support/fakes.h"
#include "support/testenv.h"

namespace sessiontest {

// Lets held loads end: release() says so through a signal every QObject has, so this header
// needs no moc of its own.
class Hold : public QObject {
public:
    void release() { setObjectName(QStringLiteral("released")); }
};

// Logs what the page asks of it; load fails when told to, and waits for a hold when given one.
class FakePlayer : public SessionPlayer {
public:
    QStringList *log;
    bool failLoad;
    QPointer<Hold> hold;
    FakePlayer(QStringList *l, bool fail, Hold *h) : log(l), failLoad(fail), hold(h) {}
    QCoro::Task<> load(QUrl url) override {
        *log << QStringLiteral("load ") + url.toString();
        if (hold) co_await qCoro(hold.data(), &QObject::objectNameChanged);
        if (failLoad) throw ApiError(0, QStringLiteral("player_failed"));
        co_return;
    }
    QCoro::Task<> seek(qint64 ms) override {
        *log << QStringLiteral("seek %1").arg(ms);
        co_return;
    }
    void play() override {
        *log << QStringLiteral("play");
        emit playingChanged(true);
    }
    void pause() override {
        *log << QStringLiteral("pause");
        emit playingChanged(false);
    }
    void stop() override { *log << QStringLiteral("stop"); }
};

inline std::string pageJson(const std::string &status, const std::string &extra = "", const std::string &session = "") {
    return R"({"session":{"id":"s1","title":"Weekly sync","eventId":"e1","source":"LIVE","status":")" + status +
           R"(","durationSec":725)" + session + "}" + extra + "}";
}

inline int countOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    return int(srv.count(method, path));
}

inline std::vector<std::string> bodiesOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    std::vector<std::string> out;
    for (const auto &r : srv.requests(method, path)) out.push_back(r.body);
    return out;
}

// Spins the event loop until the condition holds (at most 10 s).
inline void waitFor(const std::function<bool()> &cond) { QVERIFY(QTest::qWaitFor(cond, 10000)); }

inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A request held by the server until the test lets it go.
struct Gate {
    std::shared_ptr<std::promise<void>> open = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = open->get_future().share();
    void release() { open->set_value(); }
};

// Signed in against a fresh stand-in before each test, the fakes installed, the player
// factory making FakePlayers.
struct Fixture {
    testenv::Loopback lb;
    QStringList playerLog;
    bool failPlayerLoad = false;
    Hold *hold = nullptr;  // the next players' loads wait for it
    std::shared_ptr<fakes::ShareSheet> share;
    std::shared_ptr<fakes::FileDialogs> dialogs;

    void initTestCase() {
        sessionPlayerFactory() = [this] {
            return std::unique_ptr<SessionPlayer>(std::make_unique<FakePlayer>(&playerLog, failPlayerLoad, hold));
        };
    }
    void init() {
        lb.start();
        lb.signIn();
        Toast::i().hide();
        playerLog.clear();
        failPlayerLoad = false;
        hold = nullptr;
        share = std::make_shared<fakes::ShareSheet>();
        dialogs = std::make_shared<fakes::FileDialogs>();
        plat::Platform::i().install<plat::ShareSheet>(share);
        plat::Platform::i().install<plat::FileDialogs>(dialogs);
    }
    void cleanup() {
        flushDeletes();
        lb.stop();
    }
    std::unique_ptr<SessionDetailState> state(int startSec = -1) {
        auto st = std::make_unique<SessionDetailState>();
        st->setSessionId("s1");
        st->header()->setOpenTitle("Opened as");
        st->setStartSec(startSec);
        st->readAloud()->sleeper = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; };
        return st;
    }
    void serve(const std::string &body, int times = -1) {
        lb.srv->on("GET", "/api/sessions/s1", devserver::Response::json(200, body), times);
    }
};

}  // namespace sessiontest
