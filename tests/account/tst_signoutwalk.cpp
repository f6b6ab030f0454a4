// The real client on the test display, signed in to the demo stand-in, signed out while a share
// sheet with other people's names and addresses is open: by a 401 to the sheet's own request,
// and by giving up on the PIN while the lock hides the sheet. Afterwards the sign-in screen is
// alone: nothing of the sheet is left in the screen reader's tree, shown or hidden, nor in the
// window's pixels, and nothing more goes out with the old token. Also the client's start with a
// damaged settings file: a user record of 50 MB, and a settings folder that cannot be written.
// test-lock: display keyring
// test-serial
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "app/account/applock.h"
#include "app/core/i18n.h"
#include "platform/credentialstore.h"
#include "support/freezeprobe.h"
#include "support/pixels.h"
#include "support/realclient.h"

using devserver::Response;
using testenv::run;

namespace {
const QString kFile = QStringLiteral("Welcome.pdf");
// The people the sheet lists: what must not outlive the sign-out.
const QStringList kSecrets{QStringLiteral("Mira Kovac"), QStringLiteral("mira.kovac@example.test"),
                           QStringLiteral("tomas.reyes@example.test")};
const char *kShares = R"({"items":[{"id":"m1","email":"mira.kovac@example.test","name":"Mira Kovac","joined":true},)"
                      R"({"id":"m2","email":"tomas.reyes@example.test","joined":false}]})";
const char *kPin = "135790";
}  // namespace

class TstSignOutWalk : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::RealClient> client;
    plat::KeychainStore keychain;

    QString tree() { return client->tree(); }

    // Every object of the tree, showing or not, whose name or description holds the text.
    QList<atspi::Node> holding(const QString &text) {
        QList<atspi::Node> out;
        for (const auto &n : client->a11y->walk(client->app, false))
            if (n.name.contains(text) || n.description.contains(text)) out << n;
        return out;
    }
    // The first showing object of that name (any role) that takes a press.
    bool pressNamed(const QString &name, int ms = 15000) {
        return QTest::qWaitFor([&] {
            for (const auto &n : client->a11y->walk(client->app))
                if (n.name == name && client->a11y->doAction(n.ref, "Press")) return true;
            return false;
        }, ms);
    }
    QImage screenshot() {
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", qEnvironmentVariable("TOVIMBRA_TEST_DISPLAY"));
        import.setProcessEnvironment(env);
        import.start("import", {"-window", client->window(), "png:-"});
        if (!import.waitForFinished(20000)) return {};
        return QImage::fromData(import.readAllStandardOutput(), "PNG");
    }

    // The Files tab's share sheet of the demo's own document, its people listed. Returns the
    // boxes (window coordinates) their names and addresses were drawn in, with a picture.
    void openShareSheet(QList<QRect> *boxes, QImage *picture) {
        QVERIFY2(client->pressTab(tx("nav_files")), qPrintable(tree()));
        QVERIFY2(client->waitForPrefix("list item", kFile + ","), qPrintable(tree()));
        QVERIFY2(pressNamed(tx("share_file")), qPrintable(tree()));
        // The menu's entry of the same name.
        QVERIFY2(QTest::qWaitFor([&] {
            for (const auto &n : client->a11y->walk(client->app))
                if (n.role == "menu item" && n.name == tx("share_file") && client->a11y->doAction(n.ref, "Press")) return true;
            return false;
        }, 15000), qPrintable(tree()));
        for (const QString &text : kSecrets) QVERIFY2(client->waitForPrefix("", text), qPrintable(text + "\n" + tree()));
        QTest::qWait(600);  // the sheet's opening animation ends
        boxes->clear();
        for (const QString &text : kSecrets)
            for (const auto &n : client->a11y->walk(client->app))
                if (n.name.contains(text) && n.role != "list item")
                    if (const auto r = client->a11y->extents(n.ref, atspi::Window); r && !r->isEmpty()) boxes->append(*r);
        QVERIFY2(!boxes->isEmpty(), qPrintable(tree()));
        *picture = screenshot();
        QVERIFY(!picture->isNull());
    }

    // Nothing of the sheet is left: not in the tree, hidden or not, and not in the pixels where
    // its people were drawn (the text's pixels there are not the same any more).
    void sheetIsGone(const QList<QRect> &boxes, const QImage &before) {
        QVERIFY2(client->waitFor("text", tx("email"), 20000), qPrintable(tree()));
        QTest::qWait(800);  // whatever would fade out has done so
        for (const QString &text : kSecrets)
            QVERIFY2(holding(text).isEmpty(), qPrintable(text + "\n" + atspi::Client::dump(holding(text))));
        QVERIFY2(holding(tx("file_share_title", {{"f", kFile}})).isEmpty(), qPrintable(tree()));
        const QImage after = screenshot();
        QVERIFY(!after.isNull());
        QCOMPARE(after.size(), before.size());
        for (const QRect &box : boxes) {
            const pixels::Ink ink = pixels::ink(before, box);
            int text = 0, same = 0;
            const QRect r = box & before.rect();
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QRgb px = before.pixel(x, y) | 0xff000000u;
                    if (std::abs(pixels::luminance(px) - pixels::luminance(ink.background)) < 0.15) continue;
                    ++text;
                    same += (after.pixel(x, y) | 0xff000000u) == px;
                }
            QVERIFY2(text > 20, qPrintable(QString("only %1 text pixels in the box").arg(text)));
            QVERIFY2(same * 2 < text, qPrintable(QString("%1 of %2 text pixels still drawn").arg(same).arg(text)));
        }
    }

    // Every request from index `from` on, as "METHOD path", with whether it carried a token.
    QStringList sentWithToken(const devserver::TestServer &srv, size_t from) {
        QStringList out;
        const auto all = srv.requests();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].header("Authorization")) out << QString::fromStdString(all[i].method + " " + all[i].path);
        return out;
    }

    void frontShares(testenv::FrontedDemo &demo) {
        demo.srv->on("GET", "/api/docs/*", [&demo](const devserver::Request &r) {
            if (r.path.size() > 7 && r.path.compare(r.path.size() - 7, 7, "/shares") == 0) return Response::json(200, kShares);
            return demo.backend->handle(r);
        });
    }

private slots:
    void initTestCase() {
        if (const QString why = testenv::RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
    }
    void init() {
        client = std::make_unique<testenv::RealClient>();
        QVERIFY2(client->a11y->isConnected(), qPrintable(client->a11y->error()));
    }
    void cleanup() {
        client.reset();
        try {
            run(keychain.remove("lock_pin"));
        } catch (...) {
        }
    }

    // The sheet's own request is answered 401: signed out, and the sheet goes with the pages.
    void unauthorizedClosesTheShareSheet() {
        testenv::FrontedDemo demo;
        // The client goes before the stand-in it talks to.
        const auto stop = qScopeGuard([&] { client->stop(); });
        QVERIFY(demo.start());
        frontShares(demo);
        QVERIFY2(client->start(demo.config.path(), QString::fromStdString(demo.srv->origin())),
                 "the client never appeared on the accessibility bus");
        QList<QRect> boxes;
        QImage before;
        openShareSheet(&boxes, &before);
        if (QTest::currentTestFailed()) return;

        // From now on the backend takes the token for expired.
        for (const char *verb : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            demo.srv->on(verb, "/api/*", Response::json(401, R"({"error":"unauthorized"})"));
        const size_t from = demo.srv->count();
        QVERIFY(client->activate());
        QVERIFY(testenv::RealClient::type("new.person@example.test"));
        QVERIFY(testenv::RealClient::key("Return"));
        const auto added = [&] {
            for (const QString &r : sentWithToken(*demo.srv, from))
                if (r.startsWith("POST /api/docs/") && r.endsWith("/shares")) return true;
            return false;
        };
        QVERIFY2(QTest::qWaitFor(added, 15000), qPrintable(sentWithToken(*demo.srv, from).join('\n')));
        sheetIsGone(boxes, before);
        if (QTest::currentTestFailed()) return;
        // The one request with the token was the one refused; the sign-in screen asks nothing with it.
        QTest::qWait(1500);
        const QStringList withToken = sentWithToken(*demo.srv, from);
        QVERIFY2(withToken.size() == 1 && withToken.first().startsWith("POST /api/docs/") &&
                     withToken.first().endsWith("/shares"),
                 qPrintable(withToken.join('\n')));
    }

    // Locked over an open sheet: the PIN brings it back; giving up on the PIN signs out, and it
    // never shows again.
    void givingUpOnThePinClosesWhatTheLockHid() {
        testenv::FrontedDemo demo;
        // The client goes before the stand-in it talks to.
        const auto stop = qScopeGuard([&] { client->stop(); });
        QVERIFY(demo.start());
        frontShares(demo);
        run(keychain.write("lock_pin", AppLock::makeRecord(kPin)));
        {
            QSettings conf(demo.config.path() + "/Tovimbra/Tovimbra.conf", QSettings::IniFormat);
            conf.setValue("lock_auto", 0);  // locks on every return to the window
            conf.sync();
            QCOMPARE(conf.status(), QSettings::NoError);
        }
        QVERIFY2(client->start(demo.config.path(), QString::fromStdString(demo.srv->origin())),
                 "the client never appeared on the accessibility bus");
        const auto unlock = [&] {
            QVERIFY2(client->waitFor("indicator", tx("pin_entered", {{"n", 0}})), qPrintable(tree()));
            QVERIFY(client->activate());
            QVERIFY(testenv::RealClient::type(kPin));
            QVERIFY2(QTest::qWaitFor([&] { return !client->a11y->find(client->app, "push button", tx("pin_forgot")); }, 10000),
                     qPrintable(tree()));
        };
        const auto lock = [&] {
            QVERIFY2(client->minimiseAndRestore([&] { return client->waitFor("push button", tx("pin_forgot"), 500).has_value(); }),
                     qPrintable(tree()));
        };
        unlock();
        if (QTest::currentTestFailed()) return;
        QList<QRect> boxes;
        QImage before;
        openShareSheet(&boxes, &before);
        if (QTest::currentTestFailed()) return;

        // Opened with the PIN, the lock gives the sheet back.
        lock();
        if (QTest::currentTestFailed()) return;
        for (const QString &text : kSecrets) QVERIFY2(!client->waitForPrefix("", text, 300), qPrintable(text + "\n" + tree()));
        unlock();
        if (QTest::currentTestFailed()) return;
        QVERIFY2(client->waitForPrefix("", kSecrets.first(), 10000), qPrintable(tree()));

        // Given up on, it takes the sheet with the session.
        lock();
        if (QTest::currentTestFailed()) return;
        // By the keyboard: Space on "forgot"; the question starts on Keep, so Tab to Sign out
        // and Enter there. Counted from the confirmation: bringing the window back to press
        // "forgot" may itself reload the tab below the lock, before anything was given up.
        QVERIFY2(client->pressByKeyboard("push button", tx("pin_forgot")), qPrintable(tree()));
        QTest::qWait(800);  // the question's opening animation ends
        const size_t from = demo.srv->count();
        QVERIFY(testenv::RealClient::key("Tab Return"));
        sheetIsGone(boxes, before);
        if (QTest::currentTestFailed()) return;
        QTest::qWait(1500);
        QVERIFY2(sentWithToken(*demo.srv, from).isEmpty(), qPrintable(sentWithToken(*demo.srv, from).join('\n')));
    }

    // A settings file whose user record is 50 MB (damaged, or planted): the client starts as
    // usual, greets the user the backend names, and keeps a record of ordinary size again.
    void hugeStoredUserIsFetchedAgain() {
        testenv::FrontedDemo demo;
        const auto stop = qScopeGuard([&] { client->stop(); });
        QVERIFY(demo.start());
        const QString path = demo.config.path() + "/Tovimbra/Tovimbra.conf";
        {
            QSettings conf(path, QSettings::IniFormat);
            conf.setValue("user", "{\"id\":\"u1\",\"name\":\"Planted " + QString(50000000, QLatin1Char('x')) + "\"}");
            conf.sync();
            QCOMPARE(conf.status(), QSettings::NoError);
        }
        QVERIFY(QFileInfo(path).size() > 50000000);
        QElapsedTimer started;
        started.start();
        QVERIFY2(client->start(demo.config.path(), QString::fromStdString(demo.srv->origin())),
                 "the client never appeared on the accessibility bus");
        const QString hello = tx("hello", {{"n", "Dara Demo"}});
        QVERIFY2(client->waitFor("label", hello, 30000), qPrintable(tree().left(4000)));
        const qint64 shownMs = started.elapsed();
        const long peak = testenv::peakResidentKb(client->process.processId());
        qInfo("greeted after %lld ms, peak %ld MiB", shownMs, peak / 1024);
        QVERIFY(demo.srv->count("GET", "/api/auth/me") >= 1);
        QVERIFY2(holding("Planted").isEmpty(), qPrintable(tree().left(4000)));
        QVERIFY2(peak > 0 && peak < 1024 * 1024, qPrintable(QString("peak %1 MiB").arg(peak / 1024)));
        // The fetched record replaced the planted one on disk.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() < 64 * 1024, 15000);
        QSettings conf(path, QSettings::IniFormat);
        QVERIFY(conf.value("user").toString().contains("Dara Demo"));
    }

    // A file where the settings folder should be: nothing can be saved, and the window says so.
    void unwritableSettingsAreSaid() {
        testenv::FrontedDemo demo;
        const auto stop = qScopeGuard([&] { client->stop(); });
        QVERIFY(demo.start());
        QTemporaryDir blocked;
        QFile stand(blocked.path() + "/Tovimbra");
        QVERIFY(stand.open(QIODevice::WriteOnly));
        stand.close();
        QVERIFY2(client->start(blocked.path(), QString::fromStdString(demo.srv->origin()),
                               {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "en_US.UTF-8"}}),
                 "the client never appeared on the accessibility bus");
        QVERIFY2(client->waitForPrefix("", tx("settings_unsaved"), 20000), qPrintable(tree().left(4000)));
        QVERIFY(QFileInfo(blocked.path() + "/Tovimbra").isFile());
    }
};

QTEST_MAIN(TstSignOutWalk)
#include "tst_signoutwalk.moc"
