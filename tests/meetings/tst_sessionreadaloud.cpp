// The session page's read-aloud (with a fake player) against the stand-in over loopback: the
// backend asked once, its state checked until ready, failures said; its own player pausing the
// recording's, reused when pressed again.
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/sessiondetailstate.h"
#include "meetings/sessionfixture.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;
using namespace sessiontest;

class TstSessionReadAloud : public QObject, public Fixture {
    Q_OBJECT

private slots:
    void initTestCase() { Fixture::initTestCase(); }
    void init() { Fixture::init(); }
    void cleanup() { Fixture::cleanup(); }

    void readAloud_data() {
        QTest::addColumn<QStringList>("replies");  // start reply, then the state replies
        QTest::addColumn<int>("stateRequests");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<QString>("toastKey");
        const QString ready = R"({"status":"ready","url":"/files/session-tts/s1"})";
        const QString none = R"({"status":"none"})";
        QTest::newRow("none tolerated 3 times") << QStringList{none, none, none, none, ready} << 4 << true << "";
        QTest::newRow("late none fails") << QStringList{none, none, none, none, none} << 4 << false << "tts_failed";
        QTest::newRow("failed") << QStringList{R"({"status":"making"})", R"({"status":"failed"})"} << 1 << false
                                << "tts_failed";
        QTest::newRow("ready without url") << QStringList{R"({"status":"ready"})"} << 0 << false << "tts_failed";
        QTest::newRow("never ready") << QStringList{R"({"status":"making"})"} << 90 << false << "tts_failed";
        QTest::newRow("request fails") << QStringList{R"({"status":"making"})", "500"} << 1 << false << "err_generic";
    }
    void readAloud() {
        QFETCH(QStringList, replies);
        QFETCH(int, stateRequests);
        QFETCH(bool, plays);
        QFETCH(QString, toastKey);
        serve(pageJson("DONE", R"(,"summary":{"tldr":"x"})"));
        lb.srv->on("POST", "/api/sessions/s1/tts", Response::json(200, replies.first().toStdString()));
        // State replies in order; the last one repeats.
        auto list = std::make_shared<QStringList>(replies.mid(1));
        auto served = std::make_shared<std::atomic<int>>(0);
        lb.srv->on("GET", "/api/sessions/s1/tts", [list, served](const devserver::Request &) {
            const int i = (*served)++;
            const QString r = list->isEmpty() ? QString() : list->at(std::min<qsizetype>(i, list->size() - 1));
            if (r == "500") return Response::json(500, R"({"error":"boom"})");
            return Response::json(200, r.toStdString());
        });
        auto st = state();
        int sleeps = 0;
        st->readAloud()->sleeper = [&sleeps](std::chrono::milliseconds d) -> QCoro::Task<> {
            if (d == std::chrono::milliseconds(2000)) ++sleeps;
            co_return;
        };
        run(st->reload());
        run(st->readAloud()->listen());
        QCOMPARE(countOf(*lb.srv, "POST", "/api/sessions/s1/tts"), 1);
        QCOMPARE(countOf(*lb.srv, "GET", "/api/sessions/s1/tts"), stateRequests);
        QCOMPARE(sleeps, stateRequests);
        if (plays) {
            QCOMPARE(playerLog, (QStringList{"load " + Api::i().absUrl("/files/session-tts/s1"), "play"}));
            QCOMPARE(st->readAloud()->state(), "ready");
            QVERIFY(st->readAloud()->playing());
        } else {
            QCOMPARE(st->readAloud()->state(), "");
            QCOMPARE(Toast::i().text(), I18n::instance().t(toastKey));
        }
    }

    void readAloudPausesRecordingAndReusesItsPlayer() {
        serve(pageJson("DONE", R"(,"summary":{"tldr":"x"},"audioUrl":"/files/session-audio/s1")"));
        lb.srv->on("POST", "/api/sessions/s1/tts", Response::json(200, R"({"status":"ready","url":"/t.wav"})"));
        auto st = state();
        run(st->reload());
        waitFor([&] { return playerLog.size() == 1; });
        // A read-aloud player that cannot load: the failure's text, and the next try makes a new one.
        failPlayerLoad = true;
        run(st->readAloud()->listen());
        QCOMPARE(Toast::i().text(), I18n::instance().t("err_player_failed"));
        QPointer<SessionPlayer> broken = st->readAloud()->player();
        failPlayerLoad = false;
        st->playback()->playPause();  // the recording plays
        playerLog.clear();
        run(st->readAloud()->listen());
        flushDeletes();
        QVERIFY(broken.isNull());
        // The broken player is stopped and released before the new one loads.
        QCOMPARE(playerLog, (QStringList{"stop", "load " + Api::i().absUrl("/t.wav"), "pause", "play"}));
        QVERIFY(!st->playback()->playing());
        QVERIFY(st->readAloud()->playing());
        // Pressing again pauses and resumes without asking the backend.
        lb.srv->clear();
        playerLog.clear();
        run(st->readAloud()->listen());
        run(st->readAloud()->listen());
        QCOMPARE(lb.srv->count(), size_t(0));
        QCOMPARE(playerLog, (QStringList{"pause", "pause", "play"}));
        // At the end it rewinds and the button offers listening again.
        emit st->readAloud()->player()->completed();
        QVERIFY(!st->readAloud()->playing());
        QCOMPARE(playerLog.mid(3), (QStringList{"pause", "seek 0"}));
    }

};

QTEST_MAIN(TstSessionReadAloud)
#include "tst_sessionreadaloud.moc"
