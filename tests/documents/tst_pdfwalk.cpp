// The real client on the test display opens PDFs that cost the reader much: a page of a
// million drawing operations, pages sharing one stream that takes far longer than a page
// may, a page a million points square. Through it all the window answers a screen reader
// within 2 s (a call that gets no answer within 0.8 s is silence), the client stays under
// 1.5 GB resident, and a page that takes too long says so in its place.
// test-lock: display keyring
// test-serial
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/i18n.h"
#include "backend.h"
#include "documents/hostilepdf.h"
#include "testserver.h"
#include "support/realclient.h"

using devserver::Response;
using testenv::RealClient;

namespace {
constexpr long kMaxResidentKb = 1536 * 1024;
constexpr qint64 kMaxSilenceMs = 2000;
}  // namespace

class TstPdfWalk : public QObject {
    Q_OBJECT
    testenv::DemoBackend demo;
    devserver::TestServer files;
    QTemporaryDir config;
    std::unique_ptr<RealClient> client;
    QDBusConnection ping{QStringLiteral("tst-pdfwalk-none")};

    QString tree() { return client->tree(); }

    // One call to the client's accessible root that gives up after 0.8 s: true when answered.
    bool answers() {
        QDBusMessage msg = QDBusMessage::createMethodCall(client->app.service, client->app.path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        msg << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("ChildCount");
        return ping.call(msg, QDBus::Block, 800).type() == QDBusMessage::ReplyMessage;
    }
    long statusKb(const char *field) const {
        QFile f(QStringLiteral("/proc/%1/status").arg(client->process.processId()));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
        return -1;
    }
    // The client's processor time so far, in clock ticks.
    qint64 cpuTicks() const {
        QFile f(QStringLiteral("/proc/%1/stat").arg(client->process.processId()));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QByteArray s = f.readAll();
        const QList<QByteArray> rest = s.mid(s.lastIndexOf(')') + 2).split(' ');
        return rest.value(11).toLongLong() + rest.value(12).toLongLong();  // utime, stime
    }

    // Waits up to ms for `done` and then for the client's work to end (its processor time
    // standing still), asking the client between looks whether it answers; fails on a silence
    // of kMaxSilenceMs or on resident memory past kMaxResidentKb.
    void watch(const QString &what, const std::function<bool(const QList<atspi::Node> &)> &done, int ms) {
        QElapsedTimer clock;
        clock.start();
        qint64 lastAnswer = 0, worst = 0, worstAt = 0;
        long resident = 0;
        bool finished = false, idle = false;
        qint64 ticks = cpuTicks(), ticksAt = 0;
        auto silence = [&] {
            if (clock.elapsed() - lastAnswer > worst) {
                worst = clock.elapsed() - lastAnswer;
                worstAt = clock.elapsed();
            }
        };
        while (clock.elapsed() < ms) {
            const bool answered = answers();
            silence();
            if (answered) lastAnswer = clock.elapsed();
            resident = std::max(resident, statusKb("VmRSS:"));
            QVERIFY2(worst < kMaxSilenceMs, qPrintable(QStringLiteral("%1: the window gave no answer for %2 ms").arg(what).arg(worst)));
            QVERIFY2(resident < kMaxResidentKb, qPrintable(QStringLiteral("%1: %2 MB resident").arg(what).arg(resident / 1024)));
            if (!finished) {
                // One walk a look: the calls of a walk the client kept waiting count as silence.
                finished = done(client->a11y->walk(client->app));
                silence();
                QVERIFY2(worst < kMaxSilenceMs, qPrintable(QStringLiteral("%1: the window gave no answer for %2 ms").arg(what).arg(worst)));
            }
            if (clock.elapsed() - ticksAt >= 500) {
                const qint64 now = cpuTicks();
                idle = finished && now - ticks <= 10;  // ticks are 10 ms: at most a fifth of a core
                ticks = now;
                ticksAt = clock.elapsed();
            }
            if (idle) break;
            QTest::qWait(100);
        }
        const long peak = statusKb("VmHWM:");
        qInfo("%s: longest silence %lld ms (ending at %lld ms), peak resident %ld MB, %lld ms in all", qPrintable(what), worst, worstAt,
              peak / 1024, clock.elapsed());
        QVERIFY2(peak < kMaxResidentKb, qPrintable(QStringLiteral("%1: peak of %2 MB resident").arg(what).arg(peak / 1024)));
        QVERIFY2(finished, qPrintable(what + ": never came to an end\n" + tree()));
        QVERIFY2(idle, qPrintable(what + ": the client's work never ended"));
    }
    // The client's work for the last document has ended: its processor time stands still.
    void waitIdle() {
        qint64 before = cpuTicks();
        (void)QTest::qWaitFor([&] {
            QTest::qWait(500);
            const qint64 now = cpuTicks();
            const bool still = now - before <= 10;
            before = now;
            return still;
        }, 180000);
    }
    std::optional<atspi::Node> named(const QString &role, const QString &prefix) {
        for (const atspi::Node &n : client->a11y->walk(client->app))
            if (n.role == role && n.name.startsWith(prefix)) return n;
        return std::nullopt;
    }
    void openTab(const QString &name) { QVERIFY2(client->pressTab(name), qPrintable(tree())); }
    void addDoc(const QString &name, const QByteArray &body) {
        const std::string path = "/hostile/" + name.toStdString();
        Response r;
        r.headers.emplace_back("Content-Type", "application/pdf");
        r.body = body.toStdString();
        files.on("GET", path, r);
        auto &docs = demo.backend->db["docs"];
        auto d = docs.at(0);
        for (const auto &doc : docs)
            if (doc.value("name", "") == "Welcome.pdf") d = doc;
        d["id"] = "hostile-" + name.toStdString();
        d["name"] = name.toStdString();
        d["url"] = files.origin() + path;
        docs.push_back(d);
    }

private slots:
    void initTestCase() {
        if (const QString why = RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        client = std::make_unique<RealClient>();
        QVERIFY2(client->a11y->isConnected(), qPrintable(client->a11y->error()));
        ping = QDBusConnection::connectToBus(qEnvironmentVariable("TOVIMBRA_TEST_A11Y_BUS"), QStringLiteral("tst-pdfwalk-ping"));
        QVERIFY(ping.isConnected());
        demo.start();
        testenv::run(I18n::instance().setLang("en"));
        addDoc("Huge.pdf", hostilepdf::hugePage());
        addDoc("Rects.pdf", hostilepdf::manyRects());
        // Short pages, so that both are in view at once.
        addDoc("Strings.pdf", hostilepdf::manyStrings(2, 300));

        QVERIFY(QDir().mkpath(config.path() + "/Tovimbra"));
        QFile conf(config.path() + "/Tovimbra/Tovimbra.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nlang=en\nonboarded_v1=true\n");
        conf.close();
        QVERIFY2(client->start(config.path(), QString::fromStdString(demo.http->origin())),
                 "the client never appeared on the accessibility bus");
        QVERIFY(client->signInByTyping(tx("email"), devserver::kDemoEmail, devserver::kDemoPassword));
        QVERIFY2(client->waitFor("page tab", tx("nav_files"), 15000) || client->waitFor("push button", tx("nav_files"), 1000),
                 qPrintable(tree()));
        openTab(tx("nav_files"));
    }

    void cleanupTestCase() {
        client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tst-pdfwalk-ping"));
        demo.stop();
    }

    void hostilePdf_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pages");
        // -1: the page may draw or fail (how long a million rectangles take depends on the
        // machine); 0: it draws; 1: it fails in its place.
        QTest::addColumn<int>("fails");
        QTest::newRow("a page a million points square") << "Huge.pdf" << 1 << 0;
        QTest::newRow("a million drawing operations") << "Rects.pdf" << 1 << -1;
        QTest::newRow("pages sharing one slow stream") << "Strings.pdf" << 2 << 1;
    }
    void hostilePdf() {
        QFETCH(QString, name);
        QFETCH(int, pages);
        QFETCH(int, fails);
        waitIdle();
        std::optional<atspi::Node> tile;
        QVERIFY2(QTest::qWaitFor([&] { return (tile = named("list item", name + ",")).has_value(); }, 15000), qPrintable(tree()));
        QVERIFY(client->a11y->doAction(tile->ref, "Press"));

        const QString loading = tx("preview_loading");
        // 1: the page says it failed; 0: it is drawn; -1: neither yet.
        auto ended = [&](const QList<atspi::Node> &nodes, int page) {
            bool busy = false, shown = false;
            for (const atspi::Node &n : nodes) {
                if (n.role == "label" && n.name == tx("view_page_failed", {{"n", page}})) return 1;
                busy = busy || n.name == loading;
                shown = shown || (n.role == "graphic" && n.name == tx("view_page", {{"n", page}}));
            }
            return shown && !busy ? 0 : -1;
        };
        auto failedWhole = [&](const QList<atspi::Node> &nodes) {
            for (const atspi::Node &n : nodes)
                if (n.role == "heading" && n.name == tx("preview_failed")) return true;
            return false;
        };
        watch(name, [&](const QList<atspi::Node> &nodes) {
            if (failedWhole(nodes)) return true;  // wrong, told below
            for (int p = 1; p <= pages; ++p)
                if (ended(nodes, p) < 0) return false;
            return true;
        }, 240000);
        const QList<atspi::Node> nodes = client->a11y->walk(client->app);
        QVERIFY2(!failedWhole(nodes), qPrintable(name + ": the document failed as a whole\n" + tree()));
        for (int p = 1; p <= pages; ++p)
            if (fails >= 0) QVERIFY2(ended(nodes, p) == fails, qPrintable(QStringLiteral("%1, page %2:\n%3").arg(name).arg(p).arg(tree())));
        // Back to the list, which still answers at once.
        QVERIFY(client->activate());
        QVERIFY(RealClient::key("Escape"));
        QVERIFY2(client->waitFor("list", tx("nav_files"), 10000), qPrintable(tree()));
    }
};

QTEST_MAIN(TstPdfWalk)
#include "tst_pdfwalk.moc"
