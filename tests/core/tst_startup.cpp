// The start-up sequence against the stand-in backend.
#include <QtTest>

#include "app/core/api.h"
#include "app/core/globals.h"
#include "app/core/startup.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "host/common/startup.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

class TstStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::shared_ptr<fakes::Credentials> creds;
    std::shared_ptr<fakes::TimeZone> tz;

    void storeSession(const QString &token) {
        creds->entries["token"] = token;
        plat::Platform::i().kv().setString("user", R"({"id":"u1","name":"Stored"})");
    }

private slots:
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        creds = std::make_shared<fakes::Credentials>();
        tz = std::make_shared<fakes::TimeZone>();
        plat::Platform::i().setCredentials(creds);
        plat::Platform::i().install<plat::TimeZoneQuery>(tz);
        testenv::resetApp(srv->origin());
    }
    void cleanup() {
        plat::Platform::i().uninstall<plat::TimeZoneQuery>();
        srv.reset();
    }

    // The host reads these ahead, before it makes the window: they must be what the sequence
    // reads, in its order, or the sequence waits for the Secret Service again.
    void hostReadsAheadWhatTheSequenceReads() {
        storeSession("tok");
        run(Startup::prepare());
        QStringList ahead;
        for (std::string_view name : host::kStartupSecrets) ahead << QString::fromUtf8(name.data(), qsizetype(name.size()));
        QStringList reads;
        for (const QString &line : creds->log)
            if (line.startsWith("read ")) reads << line.mid(5);
        QCOMPARE(reads, ahead);
    }

    void timeZoneFromThePlatform() {
        tz->answer = "Europe/Berlin";
        run(Startup::prepare());
        QCOMPARE(timeZoneId(), "Europe/Berlin");
    }

    void timeZoneFailureKeepsBangkok_data() {
        QTest::addColumn<int>("mode");  // 0 throws, 1 unusable answer, 2 nothing installed
        QTest::newRow("facility fails") << 0;
        QTest::newRow("unusable answer") << 1;
        QTest::newRow("no extension") << 2;
    }
    void timeZoneFailureKeepsBangkok() {
        QFETCH(int, mode);
        if (mode == 1) tz->answer = "Not/AZone";
        if (mode == 2) plat::Platform::i().uninstall<plat::TimeZoneQuery>();
        run(Startup::prepare());
        srv->on("GET", "/api/ping", Response::json(200, "{}"));
        run(Api::i().get("/ping"));
        QCOMPARE(srv->last().header("X-Timezone").value(), "Asia/Bangkok");
    }

    void revalidation401EndsSignedOut() {
        storeSession("stale");
        srv->on("GET", "/api/auth/me", Response::json(401, R"({"error":"unauthorized"})"));
        run(Startup::prepare());
        QTRY_VERIFY(!Api::i().token());
        QCOMPARE(srv->last().header("Authorization").value(), "Bearer stale");
        QVERIFY(!creds->entries.count("token"));
        QVERIFY(!plat::Platform::i().kv().contains("user"));
        Startup::onboarded() = true;
        QCOMPARE(Startup::firstScreen(), "LoginScreen");
    }

    void unreachableBackendKeepsTheStoredUser() {
        storeSession("tok");
        Api::i().setBase("http://127.0.0.1:9");  // discard port: refused at once
        run(Startup::prepare());
        QCOMPARE(Api::i().token().value(), "tok");
        testenv::spin(200);  // let the re-validation fail
        QCOMPARE(Api::i().token().value(), "tok");
        QCOMPARE(Api::i().user()->value("name").toString(), "Stored");
        QCOMPARE(creds->entries["token"], "tok");
    }

    void revalidationStoresTheFreshRecord() {
        storeSession("tok");
        srv->on("GET", "/api/auth/me", Response::json(200, R"({"user":{"id":"u1","name":"Fresh"}})"));
        run(Startup::prepare());
        QTRY_COMPARE(Api::i().user()->value("name").toString(), "Fresh");
        QTRY_VERIFY(plat::Platform::i().kv().string("user").value_or("").contains("Fresh"));
    }

    void lateRevalidationAfterANewSignInStoresNothing() {
        storeSession("old");
        Response late = Response::json(200, R"({"user":{"id":"u-old","name":"Old account"}})");
        late.delayMs = 300;
        srv->on("GET", "/api/auth/me", late);
        run(Startup::prepare());
        run(Api::i().logout());
        run(Api::i()._session(QVariantMap{{"token", "new"}, {"user", QVariantMap{{"id", "u-new"}, {"name", "New"}}}}));
        QTRY_COMPARE_WITH_TIMEOUT(srv->count(), size_t(1), 2000);
        testenv::spin(400);
        QCOMPARE(Api::i().token().value(), "new");
        QCOMPARE(Api::i().user()->value("name").toString(), "New");
        QVERIFY(plat::Platform::i().kv().string("user").value().contains("New"));
    }

    void unreachableCredentialStoreStartsSignedOut() {
        plat::Platform::i().kv().setString("token", "plain-legacy");
        creds->unreachable = true;
        run(Startup::prepare());
        QVERIFY(!Api::i().token());
        QCOMPARE(srv->count(), size_t(0));
        // Never moved to, or used from, the plain store.
        QCOMPARE(plat::Platform::i().kv().string("token").value(), "plain-legacy");
    }

    // The stored user record as start-up reads it: a real one is shown at once; one far
    // larger than any real one is no record, and the token's check brings the user back.
    void storedUserRecordIsBounded_data() {
        QTest::addColumn<qsizetype>("nameLength");
        QTest::addColumn<bool>("kept");
        QTest::newRow("an ordinary record") << qsizetype(12) << true;
        QTest::newRow("a long name, still a record") << qsizetype(100 * 1024) << true;
        QTest::newRow("just past the bound") << Api::kMaxStoredUser << false;
        QTest::newRow("50 MB") << qsizetype(50000000) << false;
    }
    void storedUserRecordIsBounded() {
        QFETCH(qsizetype, nameLength);
        QFETCH(bool, kept);
        creds->entries["token"] = "tok";
        const QString stored = "{\"id\":\"u1\",\"name\":\"" + QString(nameLength, QLatin1Char('n')) + "\"}";
        QVERIFY(plat::Platform::i().kv().setString("user", stored));
        Response me = Response::json(200, R"({"user":{"id":"u1","name":"Fetched"}})");
        me.delayMs = 200;  // start-up is over before the answer
        srv->on("GET", "/api/auth/me", me);
        run(Startup::prepare());
        QCOMPARE(Api::i().token().value(), "tok");
        QCOMPARE(Api::i().user().has_value(), kept);
        if (kept) QCOMPARE(Api::i().user()->value("name").toString().size(), nameLength);
        QCOMPARE(Startup::firstScreen(), "OnboardingScreen");  // the introduction was never finished
        QTRY_COMPARE(srv->count("GET", "/api/auth/me"), size_t(1));
        QTRY_COMPARE(Api::i().user().value_or(QVariantMap()).value("name").toString(), "Fetched");
        QTRY_VERIFY(plat::Platform::i().kv().string("user").value_or("").contains("Fetched"));
    }

    // A store that cannot be written (here a file stands where its folder should be; tests
    // run as root, which no folder mode stops) is said once, when the interface shows; a store
    // that can be written says nothing.
    void unsavedSettingsAreSaidOnce_data() {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("folder cannot be made") << true;
        QTest::newRow("writable") << false;
    }
    void unsavedSettingsAreSaidOnce() {
        QFETCH(bool, blocked);
        const QString home = testenv::freshConfig();
        if (blocked) {
            QFile file(home + "/Tovimbra");
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        plat::Platform::i().kv().reload();
        const QString said = tx("settings_unsaved");
        QVERIFY(said != "settings_unsaved");
        Toast::i().hide();
        const int serial = Toast::i().serial();
        run(Startup::prepare());
        // Not before the window shows: a notice then would be gone before anyone saw it.
        QCOMPARE(Toast::i().serial(), serial);
        Startup::installHooks();
        QCOMPARE(Toast::i().serial(), serial + (blocked ? 1 : 0));
        if (blocked) {
            QCOMPARE(Toast::i().text(), said);
            QVERIFY(Toast::i().showing());
        }
        // Every later write fails as well (or not): nothing more is said.
        QCOMPARE(plat::Platform::i().kv().setBool("onboarded_v1", true), !blocked);
        QCOMPARE(plat::Platform::i().kv().setString("lang", "de"), !blocked);
        QCOMPARE(Toast::i().serial(), serial + (blocked ? 1 : 0));
        // What could not be saved still holds for this run.
        QCOMPARE(plat::Platform::i().kv().boolean("onboarded_v1"), std::optional<bool>(true));
        Toast::i().hide();
    }

    void firstScreen_data() {
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("token");
        QTest::addColumn<QString>("screen");
        QTest::newRow("new user") << false << false << "OnboardingScreen";
        QTest::newRow("introduction first even when signed in") << false << true << "OnboardingScreen";
        QTest::newRow("signed out") << true << false << "LoginScreen";
        QTest::newRow("signed in") << true << true << "MainShell";
    }
    void firstScreen() {
        QFETCH(bool, onboarded);
        QFETCH(bool, token);
        QFETCH(QString, screen);
        if (onboarded) plat::Platform::i().kv().setBool("onboarded_v1", true);
        if (token) storeSession("tok");
        srv->on("GET", "/api/auth/me", Response::json(200, R"({"user":{"id":"u1"}})"));
        run(Startup::prepare());
        QCOMPARE(Startup::onboarded(), onboarded);
        QCOMPARE(Startup::firstScreen(), screen);
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
