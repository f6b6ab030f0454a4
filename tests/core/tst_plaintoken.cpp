// test-lock: keyring
// The session token an older build left in the clear in Tovimbra.conf, and the token the
// store hands back at start-up, against the real Secret Service and the real settings file.
#include <QtTest>

#include <unistd.h>

#include "app/core/api.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/testenv.h"

using testenv::run;

namespace {
plat::KeyValueStore &kv() { return plat::Platform::i().kv(); }

// What the settings file holds on disk, not what the process has cached.
QByteArray onDisk() {
    QFile f(kv().fileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool plainTokenOnDisk() {
    for (const QByteArray &line : onDisk().split('\n'))
        if (line.trimmed().startsWith("token=")) return true;
    return false;
}

// Makes the settings file and its folder unwritable (as root, permissions alone do not stop a
// write: the immutable attribute does). Returns false where neither works.
bool makeReadOnly(const QString &file, bool on) {
    const QString dir = QFileInfo(file).absolutePath();
    if (geteuid() != 0) {
        const auto ro = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        QFile::setPermissions(dir, on ? ro : ro | QFileDevice::WriteOwner);
        QFile::setPermissions(file, on ? QFileDevice::ReadOwner : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return true;
    }
    const QString flag = on ? QStringLiteral("+i") : QStringLiteral("-i");
    return QProcess::execute(QStringLiteral("chattr"), {flag, file, dir}) == 0;
}
}  // namespace

class TstPlainToken : public QObject {
    Q_OBJECT
    std::shared_ptr<plat::KeychainStore> keychain;
    plat::CredentialStore &store() { return *keychain; }
    QString lockedFile;

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the test environment (scripts/with-test-env.sh)");
        keychain = std::make_shared<plat::KeychainStore>();
    }
    void init() {
        plat::Platform::i().setCredentials(keychain);
        testenv::resetApp();
        run(store().remove("token"));
        // Nothing else may warn: the one line of a failed removal is expected where it is due.
        QTest::failOnWarning(QRegularExpression(".*"));
    }
    void cleanup() {
        if (!lockedFile.isEmpty()) makeReadOnly(lockedFile, false);
        lockedFile.clear();
        plat::Platform::i().setCredentials(keychain);
    }

    void plainCopyBesideTheKeychainIsRemoved() {
        run(store().write("token", "protected"));
        kv().setString("token", "plain-copy");
        QVERIFY(plainTokenOnDisk());
        run(Api::i().restore());
        QCOMPARE(Api::i().token().value(), "protected");
        QVERIFY(!plainTokenOnDisk());
        QCOMPARE(run(store().read("token")).value(), "protected");
    }

    void plainTokenIsMovedAndRemovedFromDisk() {
        kv().setString("token", "legacy-tok");
        run(Api::i().restore());
        QCOMPARE(Api::i().token().value(), "legacy-tok");
        QCOMPARE(run(store().read("token")).value(), "legacy-tok");
        QVERIFY(!plainTokenOnDisk());
    }

    void plainTokenLeftBySignInElsewhereIsRemovedOnSave() {
        kv().setString("token", "plain-copy");
        run(Api::i()._session(QVariantMap{{"token", "fresh"}, {"user", QVariantMap{{"id", "u1"}}}}));
        QCOMPARE(run(store().read("token")).value(), "fresh");
        QVERIFY(!plainTokenOnDisk());
    }

    void refusedPlainTokenIsLeftAndNotReadAgain() {
        auto unreachable = std::make_shared<fakes::Credentials>();
        unreachable->unreachable = true;
        plat::Platform::i().setCredentials(unreachable);
        kv().setString("token", "legacy-tok");
        run(Api::i().restore());
        QVERIFY(!Api::i().signedIn());
        QVERIFY(plainTokenOnDisk());  // untouched: it is the only copy
        // The store answers again later in the same run: the plain token is not picked up.
        unreachable->unreachable = false;
        run(Api::i().restore());
        QVERIFY(!Api::i().signedIn());
        QVERIFY(unreachable->entries.empty());
        QVERIFY(plainTokenOnDisk());
    }

    void failedRemovalIsReportedOnce() {
        run(store().write("token", "protected"));
        kv().setString("token", "plain-copy");
        lockedFile = kv().fileName();
        if (!makeReadOnly(lockedFile, true)) QSKIP("cannot make the settings file read-only here");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("plain-text session entry could not be removed"));
        run(Api::i().restore());
        QCOMPARE(Api::i().token().value(), "protected");  // the session itself is fine
        QVERIFY(plainTokenOnDisk());
    }

    // The start-up restore applies the same check as every other way in.
    void unusableStoredTokenIsNotUsed_data() {
        QTest::addColumn<QString>("token");
        QTest::newRow("CR LF") << QStringLiteral("t\r\nX-Injected: 1");
        QTest::newRow("1 MB") << QString(1 << 20, QLatin1Char('a'));
        QTest::newRow("space") << QStringLiteral("a b");
    }
    void unusableStoredTokenIsNotUsed() {
        QFETCH(QString, token);
        run(store().write("token", token));
        run(Api::i().restore());
        QVERIFY(!Api::i().signedIn());
        // Nor is such a plain token moved into the keychain.
        run(store().remove("token"));
        kv().setString("token", token);
        run(Api::i().restore());
        QVERIFY(!Api::i().signedIn());
        QCOMPARE(run(store().read("token")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstPlainToken)
#include "tst_plaintoken.moc"
