// The real client signed in to a backend whose event and file names carry markup with an
// image on this stand-in: the names are shown as the text they are, and neither their labels
// nor the tooltips that show them whole (hovered with the pointer) ever fetch the image.
// The client runs as its own process on the test display; AT-SPI finds what to hover.
// test-lock: display keyring
// test-serial
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/i18n.h"
#include "backend.h"
#include "platform/credentialstore.h"
#include "support/atspi.h"
#include "support/testenv.h"

using devserver::Response;

class TstHostileNames : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<devserver::Backend> backend;
    std::unique_ptr<atspi::Client> a11y;
    QTemporaryDir config;
    QProcess client;
    atspi::Ref app;

    QString img(const QString &what) const {
        return QString(R"(<img src="%1/beacon/%2.png" width="40" height="40">)").arg(QString::fromStdString(srv->origin()), what);
    }
    QStringList beacons() const {
        QStringList out;
        for (const auto &r : srv->requests())
            if (r.path.rfind("/beacon", 0) == 0) out << QString::fromStdString(r.method + " " + r.path);
        return out;
    }
    // The first showing object whose name holds the text, waiting for the client to draw it.
    std::optional<atspi::Node> waitForName(const QString &part, const QString &role = {}, int ms = 15000) {
        std::optional<atspi::Node> found;
        QTest::qWaitFor([&] {
            for (const atspi::Node &n : a11y->walk(app))
                if (n.name.contains(part) && (role.isEmpty() || n.role == role)) {
                    found = n;
                    return true;
                }
            return false;
        }, ms);
        return found;
    }
    static bool xdo(const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", qEnvironmentVariable("TOVIMBRA_TEST_DISPLAY"));
        p.setProcessEnvironment(env);
        p.start("xdotool", args);
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }
    // Rests the pointer on the middle of the object, as a user about to read a cut name.
    bool hover(const atspi::Node &node) {
        const std::optional<QRect> r = a11y->extents(node.ref);
        if (!r || r->isEmpty()) return false;
        return xdo({"mousemove", QString::number(r->x() + 20), QString::number(r->center().y())}) &&
               xdo({"mousemove", QString::number(r->x() + 24), QString::number(r->center().y())});
    }
    QString tree() { return atspi::Client::dump(a11y->walk(app)); }

    // Hovers the object and waits for the tooltip that shows the whole name; then no image
    // has been asked for.
    void hoverShowsPlainName(const QString &marker, const QString &role) {
        auto item = waitForName(marker, role);
        QVERIFY2(item, qPrintable(tree()));
        QVERIFY(hover(*item));
        auto tip = waitForName(marker, "tool tip", 10000);
        QVERIFY2(tip, qPrintable("no tooltip for " + marker + "\n" + tree()));
        QVERIFY2(tip->name.contains("<img src="), qPrintable(tip->name));  // shown as the text it is
        // An image the tooltip would load is asked for as soon as it is laid out.
        QVERIFY2(!QTest::qWaitFor([&] { return !beacons().isEmpty(); }, 3000), qPrintable(beacons().join('\n')));
    }

private slots:
    void initTestCase() {
        const QByteArray display = qgetenv("TOVIMBRA_TEST_DISPLAY");
        if (display.isEmpty() || qEnvironmentVariableIsEmpty("TOVIMBRA_TEST_A11Y_BUS"))
            QSKIP("needs the test environment's display and accessibility bus (scripts/with-test-env.sh)");
        a11y = std::make_unique<atspi::Client>();
        QVERIFY2(a11y->isConnected(), qPrintable(a11y->error()));

        testenv::resetApp();
        testenv::run(I18n::instance().setLang("en"));
        srv = std::make_unique<devserver::TestServer>();
        backend = std::make_unique<devserver::Backend>(srv->origin());
        for (const char *verb : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            srv->on(verb, "/api/*", [this](const devserver::Request &r) { return backend->handle(r); });
        srv->on("GET", "/beacon/*", Response{200, {{"Content-Type", "image/png"}}, std::string("\x89PNG\r\n\x1a\n", 8)});

        // Long names, so their labels are cut and the tooltip is what shows them whole.
        const QString tail = " and everyone else from the regional offices who asked to join this time";
        const QDate soon = QDate::currentDate().addDays(1);
        auto &db = backend->db;
        db["events"].push_back({{"id", "ex"},
                                {"name", ("Planning day " + img("name") + tail).toStdString()},
                                {"venue", ("Room 4 " + img("venue") + tail).toStdString()},
                                {"tag", ("Tag " + img("tag")).toStdString()},
                                {"kind", "MEETING"},
                                {"date", soon.toString(Qt::ISODate).toStdString() + "T03:00:00.000Z"},
                                {"sessionCount", 0},
                                {"access", "owner"},
                                {"owner", "u1"},
                                {"createdAt", devserver::Backend::nowIso()}});
        const std::string token = backend->newToken("u1");

        QVERIFY(QDir().mkpath(config.path() + "/Tovimbra"));
        QFile conf(config.path() + "/Tovimbra/Tovimbra.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nlang=en\nonboarded_v1=true\n");
        conf.close();
        plat::KeychainStore keychain;
        testenv::run(keychain.write("token", QString::fromStdString(token)));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromLocal8Bit(display));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("TOVIMBRA_API_BASE", QString::fromStdString(srv->origin()));
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(testenv::distDir() + "/ostrelin");
        QVERIFY(client.waitForStarted());
        QTest::qWaitFor([&] {
            if (auto found = a11y->application(client.processId())) app = *found;
            return !app.isNull();
        }, 10000);
        QVERIFY2(!app.isNull(), "the client never appeared on the accessibility bus");
    }

    void cleanupTestCase() {
        if (client.state() != QProcess::NotRunning) {
            client.terminate();
            if (!client.waitForFinished(5000)) client.kill();
            client.waitForFinished();
        }
        testenv::run(plat::KeychainStore().remove("token"));
    }

    void dashboardRowShowsItsNamesAsText() { hoverShowsPlainName("Planning day <img", "list item"); }

    void eventCardShowsItsVenueAsText() {
        auto tab = waitForName(tx("nav_events"), "page tab");
        QVERIFY2(tab, qPrintable(tree()));
        QVERIFY(a11y->doAction(tab->ref, "Press"));
        hoverShowsPlainName("Room 4 <img", {});
    }
};

QTEST_MAIN(TstHostileNames)
#include "tst_hostilenames.moc"
