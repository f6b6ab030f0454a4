// The real client starting against a backend whose dashboard reply is hostile but under the
// byte cap: a session title of 50 MB, or millions of tiny arrays in a field the dashboard
// never reads. The window keeps answering the screen reader the whole time (a call that
// gives up after 0.8 s counts as silence, and no silence may last 2 s), stays under 1.5 GB,
// and shows the row with its title cut, or says what went wrong.
// test-lock: display keyring
// test-serial
#include <QtTest>

#include "app/core/i18n.h"
#include "app/core/textcap.h"
#include "support/freezeprobe.h"
#include "support/realclient.h"
#include "support/testenv.h"

using devserver::Response;

namespace {
const std::string kStats = "{\"events\":1,\"done\":0,\"sessions\":1,\"audioSec\":60,\"openTodos\":0}";
}  // namespace

class TstHostileDashboard : public QObject {
    Q_OBJECT
    testenv::FrontedDemo demo;

    // Starts the client signed in, with the dashboard answering `home`.
    bool startWith(testenv::RealClient &client, const std::string &home) {
        demo.srv->on("GET", "/api/m/home", Response::json(200, home));
        return client.start(demo.config.path(), QString::fromStdString(demo.srv->origin()));
    }

    // Walks the client until a showing object satisfies `found` (name and description),
    // watching its answers meanwhile.
    std::optional<atspi::Node> watch(testenv::RealClient &client, const std::function<bool(const atspi::Node &)> &found,
                                     qint64 *silence) {
        testenv::FreezeProbe probe(client.app);
        std::optional<atspi::Node> hit;
        QTest::qWaitFor([&] {
            for (const atspi::Node &n : client.a11y->walk(client.app))
                if (found(n)) {
                    hit = n;
                    return true;
                }
            return false;
        }, 90000);
        // A few seconds more: the dashboard polls while sessions are in progress.
        if (hit) QTest::qWait(3000);
        probe.stop();
        *silence = probe.longestSilenceMs();
        qInfo("longest silence %lld ms over %d answers, peak %ld MiB", *silence, probe.answers(),
              testenv::peakResidentKb(client.process.processId()) / 1024);
        return hit;
    }

private slots:
    void initTestCase() {
        if (const QString why = testenv::RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        QVERIFY(demo.start());
    }

    // A 50 MB title: the row shows its start, cut, and its accessible name is bounded too.
    void hugeTitleIsShownCut() {
        std::string home = "{\"stats\":" + kStats + ",\"active\":[{\"id\":\"s1\",\"title\":\"Hostile title ";
        home.append(size_t(50000000), 'x');
        home += "\",\"event\":\"Weekly sync\",\"status\":\"TRANSCRIBING\",\"progress\":40}]}";
        testenv::RealClient client;
        QVERIFY(startWith(client, home));
        home = std::string();
        qint64 silence = 0;
        const auto row = watch(client, [](const atspi::Node &n) {
            return n.role == "list item" && n.name.startsWith("Hostile title xxxx");
        }, &silence);
        QVERIFY2(row, qPrintable(client.tree().left(4000)));
        QVERIFY2(silence < 2000, qPrintable(QString("the window was silent for %1 ms").arg(silence)));
        QVERIFY2(row->name.size() < 2 * TextCap::kLine, qPrintable(QString::number(row->name.size())));
        QVERIFY(row->name.contains(QStringLiteral("\u2026")));
        QVERIFY(row->name.contains("Weekly sync"));
        const long peak = testenv::peakResidentKb(client.process.processId());
        QVERIFY2(peak > 0 && peak < 1536 * 1024, qPrintable(QString("peak %1 MiB").arg(peak / 1024)));
    }

    // Four million tiny arrays in a field the dashboard ignores: refused as too much, said so,
    // without the window going silent on the way.
    void millionsOfValuesAreRefused() {
        std::string home = "{\"stats\":" + kStats +
                           ",\"active\":[{\"id\":\"s1\",\"title\":\"Ordinary\",\"event\":\"Weekly sync\","
                           "\"status\":\"TRANSCRIBING\",\"progress\":40}],\"junk\":[";
        home.reserve(home.size() + 4 * 4000000 + 8);
        for (int i = 0; i < 4000000; ++i) home += i ? ",[0]" : "[0]";
        home += "]}";
        testenv::RealClient client;
        QVERIFY(startWith(client, home));
        home = std::string();
        const QString said = I18n::instance().t("err_reply_too_large");
        qint64 silence = 0;
        const auto panel = watch(client, [&](const atspi::Node &n) {
            return n.name.contains(said) || n.description.contains(said);
        }, &silence);
        QVERIFY2(panel, qPrintable(client.tree().left(4000)));
        QVERIFY2(silence < 2000, qPrintable(QString("the window was silent for %1 ms").arg(silence)));
        const long peak = testenv::peakResidentKb(client.process.processId());
        QVERIFY2(peak > 0 && peak < 1536 * 1024, qPrintable(QString("peak %1 MiB").arg(peak / 1024)));
    }
};

QTEST_MAIN(TstHostileDashboard)
#include "tst_hostiledashboard.moc"
