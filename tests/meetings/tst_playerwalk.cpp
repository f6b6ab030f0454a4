// The real client on the test display opens a finished session whose recording's server sends
// the first bytes and then nothing more. Through it all the window answers a screen reader
// within 2 s (a call that gets no answer within 0.8 s counts as silence) and stays under
// 1.5 GB; F5 reloads the page at once; the player bar says it is loading and then that the
// recording cannot be played, and the rest of the page stays as it was. Then read-aloud is
// pressed and the page left before the backend's slow reply: the client lives on.
// test-lock: display keyring
// test-serial
#include <QElapsedTimer>
#include <QtTest>
#include <atomic>

#include "app/core/i18n.h"
#include "routes_store.h"
#include "support/freezeprobe.h"
#include "support/realclient.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::RealClient;

class TstPlayerWalk : public QObject {
    Q_OBJECT
    testenv::FrontedDemo demo;
    std::unique_ptr<RealClient> client;

    QString tree() { return client->tree(); }
    size_t count(const std::string &path) const { return demo.srv->count("GET", path); }

private slots:
    void initTestCase() {
        if (const QString why = RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        QVERIFY(demo.start());
        // The finished session's recording: its head and 16 bytes, then nothing, the connection open.
        Response stalls;
        stalls.headers.emplace_back("Content-Type", "audio/wav");
        stalls.body = devserver::toneWav(90);
        stalls.stallAfter = 16;
        demo.srv->on("GET", "/files/session-audio/*", stalls);
        client = std::make_unique<RealClient>();
        QVERIFY2(client->a11y->isConnected(), qPrintable(client->a11y->error()));
        QVERIFY2(client->start(demo.config.path(), QString::fromStdString(demo.srv->origin())),
                 "the client never appeared on the accessibility bus");
        QVERIFY2(client->waitFor("page tab", tx("nav_events"), 20000), qPrintable(tree()));
    }
    void cleanupTestCase() { client.reset(); }

    void stalledRecordingLeavesTheWindowAnswering() {
        QVERIFY2(client->pressTab(tx("nav_events")), qPrintable(tree()));
        auto history = client->waitForPrefix("", tx("ev_history"));
        QVERIFY2(history, qPrintable(tree()));
        QVERIFY(client->click(*history));
        auto card = client->waitForPrefix("list item", "Quarterly review");
        QVERIFY2(card, qPrintable(tree()));
        QVERIFY(client->click(*card));
        auto notes = client->waitFor("push button", tx("meeting_open_full"));
        QVERIFY2(notes, qPrintable(tree()));

        testenv::FreezeProbe probe(client->app);
        QElapsedTimer since;
        since.start();
        QVERIFY(client->click(*notes));
        // The bar says the recording is on its way, with the share the server said it has.
        QVERIFY2(client->waitForPrefix("label", tx("player_loading"), 15000), qPrintable(tree()));
        qInfo("the bar said it was loading %lld ms after the click", since.elapsed());
        QVERIFY2(client->waitFor("push button", tx("play"), 5000), qPrintable(tree()));
        QVERIFY(count("/files/session-audio/s2") == 1);

        // F5 while it waits: the page asks the backend again at once.
        const size_t loads = count("/api/sessions/s2");
        QVERIFY(loads >= 1);
        QVERIFY(client->activate());
        QElapsedTimer pressed;
        pressed.start();
        QVERIFY(RealClient::key("F5"));
        QVERIFY2(QTest::qWaitFor([&] { return count("/api/sessions/s2") > loads; }, 5000), "F5 reloaded nothing");
        qInfo("F5 reached the backend after %lld ms", pressed.elapsed());
        QVERIFY2(pressed.elapsed() < 2000, qPrintable(QString::number(pressed.elapsed())));

        // Then, once the server has been silent too long, why it will not play.
        const auto failed = client->waitForPrefix("", tx("err_player_failed"), 45000);
        QVERIFY2(failed, qPrintable(tree()));
        qInfo("the bar says it as a %s", qPrintable(failed->role));
        probe.stop();
        const long peak = testenv::peakResidentKb(client->process.processId());
        qInfo("longest silence %lld ms (ending %lld ms after the click) over %d answers, peak %ld MiB", probe.longestSilenceMs(),
              probe.longestEndedAtMs(), probe.answers(), peak / 1024);
        QVERIFY2(probe.longestSilenceMs() < 2000, qPrintable(QStringLiteral("the window was silent for %1 ms").arg(probe.longestSilenceMs())));
        QVERIFY2(peak > 0 && peak < 1536 * 1024, qPrintable(QStringLiteral("peak %1 MiB").arg(peak / 1024)));
        // The rest of the page is as it was, and the recording was asked for once.
        QVERIFY2(client->waitFor("push button", tx("listen_summary"), 5000), qPrintable(tree()));
        QCOMPARE(count("/files/session-audio/s2"), size_t(1));
    }

    // On the same page: read-aloud pressed while the backend takes 4 s to say the spoken summary
    // is ready, and the page left meanwhile. The reply comes to a page that is gone: the client
    // lives on and answers, and no read-aloud audio is fetched.
    void leavingWhileReadAloudStartsKeepsTheClient() {
        Response ready = Response::json(200, R"({"status":"ready","url":"/files/session-tts/s2"})");
        ready.delayMs = 4000;
        ready.bodySent = std::make_shared<std::atomic<size_t>>(0);
        const size_t replyBytes = ready.body.size();
        auto sent = ready.bodySent;
        demo.srv->on("POST", "/api/sessions/s2/tts", ready, 1);
        auto listen = client->waitFor("push button", tx("listen_summary"), 5000);
        QVERIFY2(listen, qPrintable(tree()));
        QVERIFY(client->click(*listen));
        QVERIFY2(QTest::qWaitFor([&] { return demo.srv->count("POST", "/api/sessions/s2/tts") == 1; }, 5000),
                 "read-aloud asked nothing");
        auto back = client->waitFor("push button", tx("back"), 2000);
        QVERIFY2(back, qPrintable(tree()));
        QVERIFY(client->click(*back));
        QVERIFY2(client->waitFor("push button", tx("meeting_open_full"), 5000), qPrintable(tree()));
        QVERIFY2(QTest::qWaitFor([&] { return sent->load() == replyBytes; }, 10000), "the delayed reply never went out");
        testenv::FreezeProbe probe(client->app);
        // The client takes the reply in and goes on: it still answers and opens the page again.
        auto notes = client->waitFor("push button", tx("meeting_open_full"), 5000);
        QVERIFY2(notes, qPrintable(tree()));
        QVERIFY(client->click(*notes));
        QVERIFY2(client->waitFor("push button", tx("listen_summary"), 15000), qPrintable(tree()));
        probe.stop();
        QCOMPARE(client->process.state(), QProcess::Running);
        QVERIFY2(probe.answers() > 0, "the window never answered after the reply");
        QCOMPARE(demo.srv->count("GET", "/files/session-tts/s2"), size_t(0));
    }
};

QTEST_MAIN(TstPlayerWalk)
#include "tst_playerwalk.moc"
