// The real client starting against a backend whose dashboard reply is hostile but under the
// byte cap: a session title of 50 MB, or millions of tiny arrays in a field the dashboard
// never reads. The window keeps answering the screen reader the whole time (a call that
// gives up after 0.8 s counts as silence, and no silence may last 2 s), stays under 1.5 GB,
// and shows the row with its title cut, or says what went wrong.
// test-lock: display keyring
// test-serial
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

#include "app/core/i18n.h"
#include "app/core/textcap.h"
#include "backend.h"
#include "platform/credentialstore.h"
#include "support/realclient.h"
#include "support/testenv.h"

using devserver::Response;

namespace {
// Asks the client's accessible root for its name over and over, from a thread of its own, and
// keeps the longest time between two answers.
class FreezeProbe {
public:
    explicit FreezeProbe(const atspi::Ref &app) : m_app(app) {
        m_thread = std::thread([this] { run(); });
    }
    ~FreezeProbe() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    qint64 longestSilenceMs() const { return m_longest; }
    int answers() const { return m_answers; }

private:
    void run() {
        QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("TOVIMBRA_TEST_A11Y_BUS"), "tst-probe");
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        while (!m_stop) {
            QDBusMessage msg = QDBusMessage::createMethodCall(m_app.service, m_app.path,
                                                              "org.freedesktop.DBus.Properties", "Get");
            msg << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
            const QDBusMessage reply = bus.call(msg, QDBus::Block, 800);
            const qint64 now = clock.elapsed();
            if (reply.type() == QDBusMessage::ReplyMessage) {
                ++m_answers;
                m_longest = std::max(m_longest.load(), now - last);
                last = now;
            } else {
                m_longest = std::max(m_longest.load(), now - last);  // silent so far
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus("tst-probe");
    }

    atspi::Ref m_app;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_longest{0};
    std::atomic<int> m_answers{0};
};

long peakKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

const std::string kStats = "{\"events\":1,\"done\":0,\"sessions\":1,\"audioSec\":60,\"openTodos\":0}";
}  // namespace

class TstHostileDashboard : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<devserver::Backend> backend;
    QTemporaryDir config;

    // Starts the client signed in, with the dashboard answering `home`.
    bool startWith(testenv::RealClient &client, const std::string &home) {
        srv->on("GET", "/api/m/home", Response::json(200, home));
        return client.start(config.path(), QString::fromStdString(srv->origin()));
    }

    // Walks the client until a showing object satisfies `found` (name and description),
    // watching its answers meanwhile.
    std::optional<atspi::Node> watch(testenv::RealClient &client, const std::function<bool(const atspi::Node &)> &found,
                                     qint64 *silence) {
        FreezeProbe probe(client.app);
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
              peakKb(client.process.processId()) / 1024);
        return hit;
    }

private slots:
    void initTestCase() {
        if (const QString why = testenv::RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        testenv::resetApp();
        testenv::run(I18n::instance().setLang("en"));
        srv = std::make_unique<devserver::TestServer>();
        backend = std::make_unique<devserver::Backend>(srv->origin());
        for (const char *verb : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            srv->on(verb, "/api/*", [this](const devserver::Request &r) { return backend->handle(r); });
        const std::string token = backend->newToken("u1");
        QVERIFY(QDir().mkpath(config.path() + "/Tovimbra"));
        QFile conf(config.path() + "/Tovimbra/Tovimbra.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nlang=en\nonboarded_v1=true\n");
        conf.close();
        testenv::run(plat::KeychainStore().write("token", QString::fromStdString(token)));
    }
    void cleanupTestCase() {
        if (srv) testenv::run(plat::KeychainStore().remove("token"));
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
        const long peak = peakKb(client.process.processId());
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
        const long peak = peakKb(client.process.processId());
        QVERIFY2(peak > 0 && peak < 1536 * 1024, qPrintable(QString("peak %1 MiB").arg(peak / 1024)));
    }
};

QTEST_MAIN(TstHostileDashboard)
#include "tst_hostiledashboard.moc"
