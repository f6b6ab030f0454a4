// The recording's player of the session page (with a fake player): made for the reply's audio
// address, kept by a reload with the same one and released by one without; while it loads,
// how far it has come, and play and time marks pressed meanwhile taking effect once it is there.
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

class TstSessionPlayback : public QObject, public Fixture {
    Q_OBJECT

private slots:
    void initTestCase() { Fixture::initTestCase(); }
    void init() { Fixture::init(); }
    void cleanup() { Fixture::cleanup(); }

    void recordingPlayerFollowsTheAudioAddress() {
        serve(pageJson("DONE", R"(,"audioUrl":"/files/session-audio/s1")"), 1);
        auto st = state(95);
        QCOMPARE(st->tab(), 1);  // opened at a moment: the transcript tab
        run(st->reload());
        waitFor([&] { return playerLog.size() >= 2; });
        const QString abs = Api::i().absUrl("/files/session-audio/s1");
        QCOMPARE(playerLog, (QStringList{"load " + abs, "seek 95000"}));  // no play by itself
        QPointer<SessionPlayer> first = st->playback()->player();
        // A reload with the same address keeps the player; one without releases it.
        serve(pageJson("DONE", R"(,"audioUrl":"/files/session-audio/s1")"), 1);
        run(st->reload());
        QCOMPARE(st->playback()->player(), first.data());
        serve(pageJson("DONE"));
        run(st->reload());
        QVERIFY(!st->playback()->hasPlayer());
        flushDeletes();
        QVERIFY(first.isNull());
    }

    // While the recording loads the page says how far it has come; play and time marks pressed
    // meanwhile take effect once it is there, the opening second only when nothing was pressed;
    // a failed load says why and plays nothing.
    void playerWhileLoading_data() {
        QTest::addColumn<int>("startSec");
        QTest::addColumn<QStringList>("pressed");  // "play", or "jump <s>"
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("after");  // what the player was asked once loaded
        QTest::newRow("opened at a second, nothing pressed") << 95 << QStringList{} << false << QStringList{"seek 95000"};
        QTest::newRow("play pressed") << -1 << QStringList{"play"} << false << QStringList{"play"};
        QTest::newRow("play pressed twice: no longer wanted") << -1 << QStringList{"play", "play"} << false << QStringList{};
        QTest::newRow("opened at a second, play pressed") << 95 << QStringList{"play"} << false
                                                         << QStringList{"seek 95000", "play"};
        QTest::newRow("a time mark wins over the opening second") << 95 << QStringList{"jump 10"} << false
                                                                  << QStringList{"seek 10000", "play"};
        QTest::newRow("the load fails") << 95 << QStringList{"play"} << true << QStringList{};
    }
    void playerWhileLoading() {
        QFETCH(int, startSec);
        QFETCH(QStringList, pressed);
        QFETCH(bool, fails);
        QFETCH(QStringList, after);
        Hold gate;
        hold = &gate;
        failPlayerLoad = fails;
        serve(pageJson("DONE", R"(,"audioUrl":"/files/session-audio/s1")"));
        auto st = state(startSec);
        run(st->reload());
        QVERIFY(st->playback()->hasPlayer());
        QCOMPARE(st->playback()->status(), "loading");
        QCOMPARE(st->playback()->loadFrac(), -1.0);
        emit st->playback()->player()->loadProgress(0, 400);
        QCOMPARE(st->playback()->loadFrac(), 0.0);
        emit st->playback()->player()->loadProgress(100, 400);
        QCOMPARE(st->playback()->loadFrac(), 0.25);
        for (const QString &p : pressed) {
            if (p == "play") st->playback()->playPause();
            else run(st->playback()->jumpTo(p.section(' ', 1).toDouble()));
        }
        QCOMPARE(st->playback()->playPending(), pressed.size() % 2 == 1);
        QVERIFY(!st->playback()->playing());
        // Nothing reaches the player before it holds the recording.
        const QStringList loading{"load " + Api::i().absUrl("/files/session-audio/s1")};
        QCOMPARE(playerLog, loading);
        gate.release();
        QTRY_COMPARE(st->playback()->status(), fails ? "failed" : "ready");
        QCOMPARE(playerLog, loading + after);
        QVERIFY(!st->playback()->playPending());
        QCOMPARE(st->playback()->playing(), after.contains("play"));
        QCOMPARE(st->playback()->error(), fails ? I18n::instance().t("err_player_failed") : QString());
        if (fails) {
            st->playback()->playPause();
            run(st->playback()->jumpTo(20));
            QCOMPARE(playerLog, loading);
        }
    }

};

QTEST_MAIN(TstSessionPlayback)
#include "tst_sessionplayback.moc"
