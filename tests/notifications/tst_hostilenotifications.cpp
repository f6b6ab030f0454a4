// The real client opening a notification list of 100,000 records on the test display: the
// window keeps answering the screen reader the whole time (a call that gets no answer within
// 0.8 s counts as silence, and no silence may last 2 s), builds only the rows in view, and stays
// within its memory; reading all of them marks them at once.
// test-lock: display keyring
// test-serial
#include <QtTest>

#include "app/core/i18n.h"
#include "support/freezeprobe.h"
#include "support/realclient.h"
#include "support/testenv.h"

using devserver::Response;

class TstHostileNotifications : public QObject {
    Q_OBJECT
    testenv::FrontedDemo demo;

private slots:
    void initTestCase() {
        if (const QString why = testenv::RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        QVERIFY(demo.start());
    }

    void aHundredThousandNotifications() {
        constexpr int kCount = 100000;
        std::string list = "{\"items\":[";
        list.reserve(size_t(kCount) * 140);
        for (int i = 0; i < kCount; ++i) {
            if (i) list += ',';
            const std::string n = std::to_string(i);
            list += "{\"id\":\"n" + n + "\",\"type\":\"event_shared\",\"read\":false,\"createdAt\":\"2026-01-01T00:00:00Z\","
                    "\"data\":{\"eventName\":\"Event " + n + "\",\"byName\":\"Ann\"}}";
        }
        list += "],\"unread\":100000}";
        demo.srv->on("GET", "/api/notifications", Response::json(200, list));
        demo.srv->on("GET", "/api/notifications/unread-count", Response::json(200, "{\"unread\":100000}"));
        list = std::string();

        testenv::RealClient client;
        QVERIFY(client.start(demo.config.path(), QString::fromStdString(demo.srv->origin())));
        const QString notifications = I18n::instance().t("notifications");
        const auto bell = client.waitForPrefix("push button", notifications + " (99+)", 30000);
        QVERIFY2(bell, qPrintable(client.tree().left(4000)));
        QVERIFY(client.activate());

        testenv::FreezeProbe probe(client.app);
        // The first row: the newest notification, with the text made for it.
        const QString first = I18n::instance().t("notif_event_shared", {{"by", "Ann"}, {"event", "Event 0"}});
        std::optional<atspi::Node> row;
        QVERIFY2(client.clickUntil(*bell, [&] { return (row = client.waitForPrefix("list item", first, 200)).has_value(); }, 60000),
                 qPrintable(client.tree().left(4000)));
        // Walk down the list a little and read them all, as a user would.
        QVERIFY(client.wheel(*row, 10));
        const auto readAll = client.waitFor("push button", I18n::instance().t("notif_read_all"), 10000);
        QVERIFY(readAll);
        QVERIFY(client.click(*readAll));
        QVERIFY(QTest::qWaitFor([&] { return demo.srv->count("POST", "/api/notifications/read") == 1; }, 10000));
        QTest::qWait(2000);  // what the window does after the last press, watched too
        probe.stop();
        const long peak = testenv::peakResidentKb(client.process.processId());
        qInfo("longest silence %lld ms over %d answers, peak %ld MiB", probe.longestSilenceMs(), probe.answers(), peak / 1024);
        QVERIFY2(probe.longestSilenceMs() < 2000, qPrintable(QString("the window was silent for %1 ms").arg(probe.longestSilenceMs())));

        // The rows built are those in view, not the hundred thousand.
        int rows = 0;
        for (const atspi::Node &n : client.a11y->walk(client.app)) rows += n.role == "list item" && n.name.contains("Event ");
        QVERIFY2(rows > 0 && rows < 60, qPrintable(QString::number(rows)));
        QVERIFY2(peak > 0 && peak < 640 * 1024, qPrintable(QString("peak %1 MiB").arg(peak / 1024)));
    }
};

QTEST_MAIN(TstHostileNotifications)
#include "tst_hostilenotifications.moc"
