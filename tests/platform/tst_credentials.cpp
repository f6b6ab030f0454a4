// test-lock: keyring
// The session's storage against the real Secret Service (scripts/with-test-env.sh starts a
// private D-Bus session with gnome-keyring) and the real key-value store.
#include <QProcess>
#include <QtTest>

#include "app/core/api.h"
#include "platform/platform.h"
#include "support/testenv.h"

using testenv::run;

namespace {
QString secretToolLookup(const QString &name) {
    QProcess p;
    p.start("secret-tool", {"lookup", "server", "Tovimbra", "user", name});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

class TstCredentials : public QObject {
    Q_OBJECT
    plat::CredentialStore &store() { return plat::Platform::i().credentials(); }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the test environment (scripts/with-test-env.sh)");
        plat::Platform::i().setCredentials(std::make_shared<plat::KeychainStore>());
    }
    void init() {
        testenv::resetApp();
        run(store().remove("token"));
    }

    void writeReadRemove() {
        QCOMPARE(run(store().read("token")), std::nullopt);
        run(store().write("token", "s3cret-ไทย"));
        QCOMPARE(run(store().read("token")).value(), "s3cret-ไทย");
        // Really in the Secret Service, under the service name tools outside rely on.
        QCOMPARE(secretToolLookup("token"), "s3cret-ไทย");
        run(store().remove("token"));
        QCOMPARE(run(store().read("token")), std::nullopt);
        run(store().remove("token"));  // removing what is not there is fine
    }

    // What the program asks for before its window exists: the first read takes the answer
    // read ahead, unless the entry was written or removed since.
    void readAhead_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("writtenAfter");  // "-" removes it, empty leaves it
        QTest::addColumn<QString>("expected");      // empty: absent
        QTest::newRow("stored value") << "ahead-1" << "" << "ahead-1";
        QTest::newRow("absent") << "" << "" << "";
        QTest::newRow("written since") << "old" << "new" << "new";
        QTest::newRow("removed since") << "old" << "-" << "";
    }
    void readAhead() {
        QFETCH(QString, stored);
        QFETCH(QString, writtenAfter);
        QFETCH(QString, expected);
        if (!stored.isEmpty()) run(store().write("token", stored));
        store().prefetch({"token"});
        if (writtenAfter == "-") run(store().remove("token"));
        else if (!writtenAfter.isEmpty()) run(store().write("token", writtenAfter));
        const auto got = run(store().read("token"));
        QCOMPARE(got.value_or(QString()), expected);
        QCOMPARE(got.has_value(), !expected.isEmpty());
        // Only the first read is served ahead: a later one asks again.
        run(store().write("token", "later"));
        QCOMPARE(run(store().read("token")).value(), "later");
    }

    void sessionGoesToTheTwoStores() {
        run(Api::i()._session(QVariantMap{{"token", "tok-9"}, {"user", QVariantMap{{"id", 7}, {"name", "Nok"}}}}));
        QCOMPARE(run(store().read("token")).value(), "tok-9");
        auto &kv = plat::Platform::i().kv();
        QVERIFY(!kv.contains("token"));
        QCOMPARE(kv.string("user").value(), R"({"id":7,"name":"Nok"})");
        QCOMPARE(QFileInfo(kv.fileName()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
        // A fresh start reads both back.
        run(Api::i().restore());
        QCOMPARE(Api::i().token().value(), "tok-9");
        QCOMPARE(Api::i().user()->value("name").toString(), "Nok");
        run(Api::i().logout());
        QCOMPARE(run(store().read("token")), std::nullopt);
        QVERIFY(!kv.contains("user"));
    }

    void restoreMovesAPlainToken() {
        auto &kv = plat::Platform::i().kv();
        kv.setString("token", "legacy-tok");
        kv.setString("user", R"({"id":"u1","name":"Old"})");
        run(Api::i().restore());
        QCOMPARE(Api::i().token().value(), "legacy-tok");
        QCOMPARE(run(store().read("token")).value(), "legacy-tok");
        QVERIFY(!kv.contains("token"));
        QCOMPARE(Api::i().user()->value("name").toString(), "Old");
    }

    void protectedTokenWinsOverAPlainOne() {
        run(store().write("token", "protected"));
        plat::Platform::i().kv().setString("token", "plain");
        run(Api::i().restore());
        QCOMPARE(Api::i().token().value(), "protected");
    }

    void unreadableUserCountsAsAbsent() {
        run(store().write("token", "t"));
        plat::Platform::i().kv().setString("user", "{not json");
        run(Api::i().restore());
        QCOMPARE(Api::i().token().value(), "t");
        QVERIFY(!Api::i().user());
    }
};

QTEST_GUILESS_MAIN(TstCredentials)
#include "tst_credentials.moc"
