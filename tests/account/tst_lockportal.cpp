// test-lock: portal
// The desktop's file chooser is another program (through the desktop portal) and stays usable
// beside the app lock: when the lock engages, the client closes the open request and drops its
// answer, so a file picked there behind the lock is never uploaded. Against a stand-in portal
// on the private session bus and the stand-in backend.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/account/applock.h"
#include "app/core/i18n.h"
#include "app/meetings/sessiondetailstate.h"
#include "platform/filedialogs.h"
#include "platform/platform.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
const QString kPortal = "org.freedesktop.portal.Desktop";
const QString kRequest = "org.freedesktop.portal.Request";

// The stand-in portal has a bus connection of its own, as the real one is another process.
QDBusConnection portalBus() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-portal-lock"));
}

// One request object of the portal: records Request.Close.
class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    QStringList *closed;
    QString path;
    FakeRequest(QStringList *c, QString p) : closed(c), path(std::move(p)) {}
public slots:
    void Close() { closed->append(path); }
};

// The portal's file chooser: records each OpenFile and its request's path; can hold its
// answer to the call until told.
class FakeChooser : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    QStringList opened, closed;
    bool holdReply = false;
    QList<QDBusMessage> held;
    std::vector<std::unique_ptr<FakeRequest>> requests;

    void releaseReplies() {
        for (const QDBusMessage &m : held) portalBus().send(m);
        held.clear();
    }
    void respond(const QString &handle, const QStringList &uris) {
        QDBusMessage sig = QDBusMessage::createSignal(handle, kRequest, "Response");
        sig << uint(0) << QVariantMap{{"uris", uris}};
        portalBus().send(sig);
    }

public slots:
    QDBusObjectPath OpenFile(const QString &, const QString &, const QVariantMap &options) {
        QString sender = message().service().mid(1);
        sender.replace('.', '_');
        const QString handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + options.value("handle_token").toString();
        requests.push_back(std::make_unique<FakeRequest>(&closed, handle));
        portalBus().registerObject(handle, requests.back().get(), QDBusConnection::ExportAllSlots);
        opened << handle;
        if (holdReply) {
            setDelayedReply(true);
            held << message().createReply(QVariant::fromValue(QDBusObjectPath(handle)));
        }
        return QDBusObjectPath(handle);
    }
};

// Answers a call made from the portal's connection: once it has, everything the portal sent
// before it has reached the client.
class Ping : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "test.Ping")
public slots:
    void ping() {}
};

std::string page() {
    return R"({"session":{"id":"s1","title":"Weekly sync","eventId":"e1","source":"LIVE","status":"NEW","durationSec":0}})";
}

int countOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    int n = 0;
    for (const auto &r : srv.requests()) n += r.method == method && r.path == path;
    return n;
}
}  // namespace

class TstLockPortal : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    AppLock &lock = AppLock::i();
    FakeChooser chooser;
    Ping pinger;
    QTemporaryDir dir;
    QString audio;

    // Waits until all the portal sent so far has been handled by the client.
    bool settled() {
        QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), "/test/ping",
                                                           "test.Ping", "ping");
        QDBusPendingCallWatcher watcher(portalBus().asyncCall(call, 10000));
        return QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000) && !watcher.isError();
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the test environment (scripts/with-test-env.sh)");
        QDBusConnection bus = portalBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", &chooser, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(kPortal));
        QVERIFY(QDBusConnection::sessionBus().registerObject("/test/ping", &pinger, QDBusConnection::ExportAllSlots));
        QFile file(dir.filePath("talk.m4a"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("fake audio");
        file.close();
        audio = QUrl::fromLocalFile(file.fileName()).toString();
    }
    void cleanupTestCase() {
        portalBus().unregisterService(kPortal);
        QDBusConnection::disconnectFromBus("stand-in-portal-lock");
    }

    void init() {
        lb.start();
        lb.signIn();
        run(I18n::instance().setLang("en"));
        plat::Platform::i().install<plat::FileDialogs>(std::make_shared<plat::DesktopFileDialogs>());
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, page()));
        lb.srv->on("POST", "/api/sessions/s1/upload/init", Response::json(500, R"({"error":"boom"})"));
        // A PIN set, the lock off, and it engages on every return to the window.
        QVERIFY(run(lock.setPin("135790")));
        run(lock.init());
        QVERIFY(run(lock.unlockWithPin("135790")));
        run(lock.setAutolock(0));
        QVERIFY(!lock.locked());
    }
    void cleanup() {
        run(lock.clear());
        plat::Platform::i().uninstall<plat::FileDialogs>();
        lb.stop();
    }

    void aFileChosenBehindTheLockIsNotUploaded_data() {
        QTest::addColumn<bool>("locks");
        QTest::addColumn<bool>("beforeTheReply");  // the lock engages before the portal answered the call
        QTest::newRow("never locked: uploaded") << false << false;
        QTest::newRow("locked while the chooser is open") << true << false;
        QTest::newRow("locked before the portal answered") << true << true;
    }
    void aFileChosenBehindTheLockIsNotUploaded() {
        QFETCH(bool, locks);
        QFETCH(bool, beforeTheReply);
        chooser.opened.clear();
        chooser.closed.clear();
        chooser.holdReply = beforeTheReply;

        SessionDetailState st;
        st.setSessionId("s1");
        run(st.reload());
        auto upload = st.uploadHere();
        QTRY_COMPARE_WITH_TIMEOUT(chooser.opened.size(), 1, 10000);
        const QString handle = chooser.opened.first();
        if (locks) {
            lock.paused();
            lock.resumed();
            QVERIFY(lock.locked());
        }
        chooser.releaseReplies();
        if (locks) QTRY_COMPARE_WITH_TIMEOUT(chooser.closed, QStringList{handle}, 10000);

        chooser.respond(handle, {audio});
        QVERIFY(settled());
        QTRY_VERIFY_WITH_TIMEOUT(upload.isReady(), 10000);
        QCOMPARE(countOf(*lb.srv, "POST", "/api/sessions/s1/upload/init"), locks ? 0 : 1);
        if (!locks) QVERIFY(chooser.closed.isEmpty());
    }
};

QTEST_MAIN(TstLockPortal)
#include "tst_lockportal.moc"
