// test-lock: keyring
// The app lock against the real Secret Service and the real key-value store, with an injected
// wall clock: the PIN record, the back-off and its persistence, idle and background locking,
// biometrics through a scripted verification facility, start-up and the sign-out hooks.
#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>
#include <csignal>

#include "app/account/applock.h"
#include "app/account/pinflow.h"
#include "app/core/activity.h"
#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/startup.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// The fixed wall-clock start in milliseconds. Each test's init resets the injected clock to it, so
// every deadline the lock stores is a known offset from it.
constexpr qint64 kStart = 1'800'000'000'000;

// Reads the Secret Service directly with the secret-tool command, under service "Tovimbra" and the
// given user attribute, and waits up to ten seconds. The output is empty when no entry exists, so
// a comparison with "" checks that a record is absent.
QString secretToolLookup(const QString &name) {
    QProcess p;
    p.start("secret-tool", {"lookup", "server", "Tovimbra", "user", name});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The record's digest computed a second way: the one-shot hash call, round by round.
QString digestElsewhere(const QString &salt, const QString &pin) {
    // Hashes the UTF-8 of "salt:pin" once, then hashes that result again for rounds 1 to 4999:
    // 5000 SHA-256 passes in all, Base64-encoded. For example, salt "s" and PIN "123456" start
    // from the bytes of "s:123456".
    QByteArray d = QCryptographicHash::hash(QStringLiteral("%1:%2").arg(salt, pin).toUtf8(), QCryptographicHash::Sha256);
    for (int round = 1; round < 5000; ++round) d = QCryptographicHash::hash(d, QCryptographicHash::Sha256);
    return QString::fromLatin1(d.toBase64());
}

// The store where the lock keeps its counters and settings: lock_fails, lock_until, lock_auto and
// lock_bio are read here in the tests.
plat::KeyValueStore &kv() { return plat::Platform::i().kv(); }
}  // namespace

// Every slot shares the singleton AppLock. Each test starts with init: signed in, no PIN, unlocked
// and the clock at kStart. Each one ends with cleanup, which clears the lock again.
class TstAppLock : public QObject {
    Q_OBJECT
    AppLock &lock = AppLock::i();
    // Wall time as the lock sees it. The lambda given to setClock returns this field, so a test
    // moves time only by adding milliseconds to it.
    qint64 clock = kStart;
    std::shared_ptr<fakes::UserVerification> verifier;
    std::unique_ptr<devserver::TestServer> srv;

    plat::CredentialStore &vault() { return plat::Platform::i().credentials(); }
    void signIn() {
        // Stores token "tok-lock" for user u1 as the session. Starting without a session clears
        // the lock's state, so this must run before any restart that is meant to find a PIN.
        run(Api::i()._session(QVariantMap{{"token", "tok-lock"}, {"user", QVariantMap{{"id", "u1"}}}}));
    }
    // What the next start of the program finds.
    void restart() {
        // reload re-reads the settings file, so only persisted values survive. init then decides
        // the locked state as a new start of the program would.
        kv().reload();
        run(lock.init());
    }
    void lockWithPin(const QString &pin) {
        // setPin alone leaves the interface open; only the restart after it locks.
        QVERIFY(run(lock.setPin(pin)));
        restart();
        QVERIFY(lock.locked());
    }
    void unlockedWithPin(const QString &pin) {
        lockWithPin(pin);
        QVERIFY(run(lock.unlockWithPin(pin)));
        QVERIFY(!lock.locked());
    }

private slots:
    void initTestCase() {
        // The Secret Service is reached over the session bus, so without that bus there is nothing
        // to test against.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the test environment (scripts/with-test-env.sh)");
        // Hands the lock a clock it controls. The lambda captures this test object, which outlives
        // every call.
        plat::Platform::i().setCredentials(std::make_shared<plat::KeychainStore>());
        lock.setClock([this] { return clock; });
    }
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        srv->on("GET", "/api/auth/me", Response::json(200, R"({"user":{"id":"u1"}})"));
        // Installed again for each test, because several tests swap in fakes::Credentials and the
        // next one must see the real keychain.
        plat::Platform::i().setCredentials(std::make_shared<plat::KeychainStore>());
        // A new fake per test, so recorded reasons, options and pass settings never carry over
        // between tests.
        verifier = std::make_shared<fakes::UserVerification>();
        plat::Platform::i().install<plat::UserVerification>(verifier);
        testenv::resetApp(srv->origin());
        run(I18n::instance().setLang("en"));
        clock = kStart;
        // Some tests assign a lambda that captures their locals by reference, so it is dropped
        // before the next test can call it.
        lock.onForgot = nullptr;
        // Clearing, signing in, then restarting, in that order, leaves no PIN record, no counters
        // and an unlocked lock.
        run(lock.clear());
        signIn();
        restart();
    }
    void cleanup() {
        // Lets any verification still on hold finish before the fake is uninstalled.
        verifier->release();
        plat::Platform::i().uninstall<plat::UserVerification>();
        run(lock.clear());
        srv.reset();
    }

    // ---- the record -----------------------------------------------------------------

    void recordIsProtectedAndVerifiesIndependently() {
        // The record is "salt:digest". The salt is 24 Base64 characters, which decode to 16 bytes;
        // the digest must match the independent computation above.
        QVERIFY(run(lock.setPin("123456")));
        const QString record = lock.pinRecord().value();
        // In the Secret Service under the fixed service name, never in the settings file.
        QCOMPARE(secretToolLookup("lock_pin"), record);
        QVERIFY(!kv().contains("lock_pin"));
        const QStringList parts = record.split(':');
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].size(), 24);
        QCOMPARE(QByteArray::fromBase64(parts[0].toLatin1()).size(), 16);
        QCOMPARE(parts[1], digestElsewhere(parts[0], "123456"));
        // Vectors computed outside this program (Python's hashlib).
        QCOMPARE(AppLock::digest("AAAAAAAAAAAAAAAAAAAAAA==", "123456"), "QqvKlN6Mrd51OLszWcGZhWvQZBWv+Vqh8Jm0mTEdNtk=");
        QCOMPARE(AppLock::digest("q83vEjRWeJCrze8SNFZ4kA==", "000000"), "lCIlnNmM6IZRBk8L6AQ9S3Z5hwr150rvNruXQA8311o=");
    }

    // Each setPin draws a new salt, so the same PIN gives two different records, yet each digest
    // still matches its own salt.
    void twoRecordsOfOnePinDifferAndBothVerify() {
        QVERIFY(run(lock.setPin("246810")));
        const QString first = lock.pinRecord().value();
        QVERIFY(run(lock.setPin("246810")));
        const QString second = lock.pinRecord().value();
        QVERIFY(first != second);
        for (const QString &rec : {first, second}) {
            const QString salt = rec.section(':', 0, 0);
            QCOMPARE(AppLock::digest(salt, "246810"), rec.section(':', 1));
        }
        // verify checks against the latest record only; a PIN one digit off fails.
        QVERIFY(run(lock.verify("246810")));
        QVERIFY(!run(lock.verify("246811")));
    }

    // Wrong lengths, a letter, and digits from outside 0–9 are all refused. Only six ASCII digits
    // pass.
    void setPinTakesOnlySixDigits_data() {
        QTest::addColumn<QString>("pin");
        QTest::newRow("five") << "12345";
        QTest::newRow("seven") << "1234567";
        QTest::newRow("letters") << "12345a";
        QTest::newRow("Thai digits") << "๑๒๓๔๕๖";
    }
    void setPinTakesOnlySixDigits() {
        QFETCH(QString, pin);
        QVERIFY(!run(lock.setPin(pin)));
        QVERIFY(!lock.hasPin());
        // A refused PIN leaves nothing in the Secret Service either.
        QCOMPARE(secretToolLookup("lock_pin"), "");
    }

    // When the store cannot be reached, setPin fails, the old record stays in memory and changed
    // is never emitted.
    void unstorablePinChangesNothing() {
        QVERIFY(run(lock.setPin("111111")));
        const QString old = lock.pinRecord().value();
        auto creds = std::make_shared<fakes::Credentials>();
        creds->unreachable = true;
        plat::Platform::i().setCredentials(creds);
        QSignalSpy spy(&lock, &AppLock::changed);
        QVERIFY(!run(lock.setPin("222222")));
        QCOMPARE(lock.pinRecord().value(), old);
        QCOMPARE(spy.count(), 0);
    }

    // Records that cannot be checked: no separator, an empty digest, a digest that is not Base64,
    // a 16-byte digest (short of SHA-256's 32), and an empty record.
    void malformedRecordFailsClosed_data() {
        QTest::addColumn<QString>("record");
        QTest::newRow("no colon") << "abcdef";
        QTest::newRow("empty digest") << "c2FsdA==:";
        QTest::newRow("digest not base64") << "c2FsdA==:@@@@";
        QTest::newRow("digest too short") << "c2FsdA==:" + QString::fromLatin1(QByteArray(16, 'x').toBase64());
        QTest::newRow("empty") << "";
    }
    void malformedRecordFailsClosed() {
        QFETCH(QString, record);
        // Written through the vault directly, past setPin's checks, so start-up meets the bad
        // record as it is.
        run(vault().write("lock_pin", record));
        restart();
        // Fails closed: the lock stays on, and broken marks that no PIN can open it.
        QVERIFY(lock.locked());
        QVERIFY(lock.broken());
        // Nothing opens it and nothing is counted; only giving up is left.
        for (const QString pin : {"000000", "123456", ""}) QVERIFY(!run(lock.unlockWithPin(pin)));
        QCOMPARE(run(lock.submit("000000")), tx("app_lock_broken"));
        QVERIFY(lock.locked());
        QCOMPARE(lock.fails(), 0);
        int gaveUp = 0;
        lock.onForgot = [&]() -> QCoro::Task<> {
            ++gaveUp;
            co_await lock.clear();
        };
        run(lock.onForgot());
        QCOMPARE(gaveUp, 1);
        QVERIFY(!lock.locked());
    }

    // The store fails only after sign-in. init cannot read whether a PIN exists, so it locks as
    // broken instead of opening.
    void unreadableStoreAtStartFailsClosed() {
        auto creds = std::make_shared<fakes::Credentials>();
        plat::Platform::i().setCredentials(creds);
        signIn();
        creds->unreachable = true;
        run(lock.init());
        QVERIFY(lock.locked());
        QVERIFY(lock.broken());
        QVERIFY(!run(lock.unlockWithPin("000000")));
    }

    // ---- failures and back-off ------------------------------------------------------

    void backoffTable_data() {
        // The wait is 0 for up to four fails, then 30 s doubling from the fifth: 30, 60, 120, 240.
        // The ninth fail would double to 480 and is held at the 300 s cap, as are 10 and 64.
        QTest::addColumn<int>("fails");
        QTest::addColumn<int>("seconds");
        for (int n = 0; n <= 4; ++n) QTest::addRow("%d", n) << n << 0;
        QTest::newRow("5") << 5 << 30;
        QTest::newRow("6") << 6 << 60;
        QTest::newRow("7") << 7 << 120;
        QTest::newRow("8") << 8 << 240;
        QTest::newRow("9") << 9 << 300;
        QTest::newRow("10") << 10 << 300;
        QTest::newRow("cap far on") << 64 << 300;
    }
    void backoffTable() {
        QFETCH(int, fails);
        QFETCH(int, seconds);
        QCOMPARE(AppLock::backoffSec(fails), seconds);
    }

    // Each round: while a wait runs, even the right PIN is refused, the fail count does not move
    // and the deadline stays the same. After the wait, one wrong PIN counts. From the fifth fail
    // the deadline is clock plus backoffSec(n) seconds; for the sixth that is clock + 60000.
    void wrongPinsBackOffAndWaitingAttemptsAreNotCounted() {
        lockWithPin("135790");
        QCOMPARE(lock.triesLeft(), 5);
        for (int n = 1; n <= 10; ++n) {
            if (const int wait = lock.waitSec()) {
                const auto until = kv().integer("lock_until");
                QVERIFY(!run(lock.verify("135790")));  // even the right one is refused
                QCOMPARE(lock.fails(), n - 1);
                QCOMPARE(kv().integer("lock_until"), until);
                clock += qint64(wait) * 1000;
            }
            QVERIFY(!run(lock.verify("000000")));
            QCOMPARE(lock.fails(), n);
            QCOMPARE(kv().integer("lock_fails").value(), n);
            QCOMPARE(lock.triesLeft(), qMax(0, 5 - n));
            if (n < 5)
                QVERIFY(!kv().contains("lock_until"));
            else
                QCOMPARE(kv().integer("lock_until").value(), clock + AppLock::backoffSec(n) * 1000LL);
        }
        // After ten fails the wait is the 300 s cap. Once it passes, the right PIN unlocks and
        // removes both persisted keys.
        QCOMPARE(lock.waitSec(), 300);
        clock += 300'000;
        QVERIFY(run(lock.unlockWithPin("135790")));
        QVERIFY(!kv().contains("lock_fails"));
        QVERIFY(!kv().contains("lock_until"));
        QCOMPARE(lock.triesLeft(), 5);
        // The counts live in a settings file only its owner can read.
        QVERIFY(!run(lock.verify("000000")));
        QCOMPARE(QFileInfo(kv().fileName()).permissions(),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }

    // Remaining milliseconds round up to whole seconds: 1 ms gives 1, 1000 gives 1, 1001 gives 2,
    // 29001 gives 30. A deadline more than 300 s ahead shows 300 and is rewritten to now + 300000.
    // Only in that case does the stored value change.
    void waitSecRounding_data() {
        QTest::addColumn<qint64>("left");  // ms until the deadline
        QTest::addColumn<int>("seconds");
        QTest::addColumn<qint64>("stored");  // the deadline kept afterwards, relative to now
        QTest::newRow("passed") << qint64(-5000) << 0 << qint64(-5000);
        QTest::newRow("now") << qint64(0) << 0 << qint64(0);
        QTest::newRow("1 ms") << qint64(1) << 1 << qint64(1);
        QTest::newRow("999 ms") << qint64(999) << 1 << qint64(999);
        QTest::newRow("1000 ms") << qint64(1000) << 1 << qint64(1000);
        QTest::newRow("1001 ms") << qint64(1001) << 2 << qint64(1001);
        QTest::newRow("29.001 s") << qint64(29001) << 30 << qint64(29001);
        QTest::newRow("the cap") << qint64(300000) << 300 << qint64(300000);
        // The clock was set back: never more than the longest wait from now.
        QTest::newRow("just over") << qint64(300001) << 300 << qint64(300000);
        QTest::newRow("two hours") << qint64(7'200'000) << 300 << qint64(300000);
    }
    void waitSecRounding() {
        QFETCH(qint64, left);
        QFETCH(int, seconds);
        QFETCH(qint64, stored);
        kv().setInteger("lock_until", clock + left);
        QCOMPARE(lock.waitSec(), seconds);
        QCOMPARE(kv().integer("lock_until").value(), clock + stored);
    }

    // After five fails the wait is 30 s. Setting the clock an hour back leaves the deadline 3630 s
    // ahead, which is cut to 300 s; exactly 300 s later nothing is left.
    void clockSetBackWaitsNoLongerThanTheCap() {
        lockWithPin("135790");
        for (int n = 0; n < 5; ++n) run(lock.verify("000000"));
        QCOMPARE(lock.waitSec(), 30);
        clock -= 3'600'000;  // an hour back
        QCOMPARE(lock.waitSec(), 300);
        clock += 300'000;
        QCOMPARE(lock.waitSec(), 0);
        QVERIFY(run(lock.unlockWithPin("135790")));
    }

    // The parent makes one wrong attempt and the child one more. Reading two fails after a restart
    // shows each count is stored before verify returns.
    void killAfterAWrongPinKeepsTheCount() {
        lockWithPin("135790");
        QVERIFY(!run(lock.verify("000000")));
        // A second process makes one more wrong attempt and is killed the moment it returns.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The same test executable, run in its child mode.
        child.start(QCoreApplication::applicationFilePath(), {"--wrong-pin-then-die"});
        QVERIFY(child.waitForFinished(30000));
        // SIGKILL ends the child by a signal, which QProcess reports as a crash.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        restart();
        QVERIFY(lock.locked());
        QCOMPARE(lock.fails(), 2);
        QCOMPARE(lock.triesLeft(), 3);
    }

    // A folder where the settings file was makes writes fail. Since the attempt cannot be counted,
    // even the right PIN is refused; once the folder is removed, it opens.
    void anUnwritableCountMakesTheAttemptWrong() {
        lockWithPin("135790");
        // The settings file cannot be written (a folder stands where it would be replaced).
        const QString path = kv().fileName();
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        kv().reload();
        QVERIFY(!run(lock.unlockWithPin("135790")));
        QVERIFY(lock.locked());
        QVERIFY(QDir(path).removeRecursively());
        kv().reload();
        QVERIFY(run(lock.unlockWithPin("135790")));
    }

    // After four wrong PINs one try is left, and the fifth starts a 30 s wait. 10.5 s later, 19.5
    // s remain, shown rounded up as 20. The right PIN is refused and not counted. 19.5 s after
    // that the deadline is reached, and the right PIN gives an empty answer.
    void lockScreenAnswers() {
        lockWithPin("135790");
        QCOMPARE(run(lock.submit("000000")), "Wrong PIN. Tries left: 4.");
        for (int n = 2; n <= 4; ++n) run(lock.submit("000000"));
        QCOMPARE(lock.triesLeft(), 1);
        QCOMPARE(run(lock.submit("000000")), "Too many tries. Try again in 30 s.");
        clock += 10'500;
        QCOMPARE(run(lock.submit("135790")), "Too many tries. Try again in 20 s.");
        QCOMPARE(lock.fails(), 5);
        QVERIFY(lock.locked());
        clock += 19'500;
        QSignalSpy spy(&lock, &AppLock::changed);
        QCOMPARE(run(lock.submit("135790")), "");
        QVERIFY(!lock.locked());
        QVERIFY(spy.count() >= 1);
        QCOMPARE(lock.fails(), 0);
    }

    // ---- idle and background --------------------------------------------------------

    void touchRules_data() {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("interval");  // 0: no timer runs
        QTest::newRow("no PIN") << false << false << 1 << 0;
        QTest::newRow("locked") << true << true << 1 << 0;
        QTest::newRow("no delay") << true << false << 0 << 0;
        QTest::newRow("1 min") << true << false << 1 << 60'000;
        QTest::newRow("15 min") << true << false << 15 << 900'000;
    }
    void touchRules() {
        QFETCH(bool, pin);
        QFETCH(bool, locked);
        QFETCH(int, minutes);
        QFETCH(int, interval);
        if (pin) lockWithPin("135790");
        if (pin && !locked) QVERIFY(run(lock.unlockWithPin("135790")));
        run(lock.setAutolock(minutes));
        lock.idleTimer().start(5000);  // a timer left over: touch always cancels it first
        lock.touch();
        QCOMPARE(lock.idleTimer().isActive(), interval > 0);
        if (interval) QCOMPARE(lock.idleTimer().interval(), interval);
        QCOMPARE(lock.locked(), locked);
    }

    // Invoking timeout stands in for the timer expiring. It locks once and leaves the timer
    // stopped.
    void idleTimerLocks() {
        unlockedWithPin("135790");
        QVERIFY(lock.idleTimer().isActive());
        QSignalSpy spy(&lock, &AppLock::changed);
        QMetaObject::invokeMethod(&lock.idleTimer(), "timeout");
        QVERIFY(lock.locked());
        QCOMPARE(spy.count(), 1);
        QVERIFY(!lock.idleTimer().isActive());
    }

    // Only the injected clock moves, not the real timer. The second activity comes 60 s after the
    // last one, so the lock compares wall time and locks instead of restarting the timer.
    void pointerActivityRestartsTheTimerAndCountsASleep() {
        unlockedWithPin("135790");
        clock += 59'000;
        emit ActivityMonitor::i().activity();
        QVERIFY(!lock.locked());
        QCOMPARE(lock.idleTimer().remainingTime() > 59'000, true);
        // The machine slept: the timer did not count it, the wall clock did.
        clock += 60'000;
        emit ActivityMonitor::i().activity();
        QVERIFY(lock.locked());
    }

    // watch makes key presses in the window count as activity, so the wall-clock mark moves with
    // the key.
    void typingInTheWindowIsActivity() {
        unlockedWithPin("135790");
        QWindow win;
        win.resize(100, 100);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        lock.watch(&win);
        clock += 59'000;
        QTest::keyClick(&win, Qt::Key_A);
        clock += 59'000;
        emit ActivityMonitor::i().activity();
        QVERIFY(!lock.locked());  // 59 s since the key, not 118 s
        clock += 60'000;
        emit ActivityMonitor::i().activity();
        QVERIFY(lock.locked());
    }

    // Being away for at least minutes × 60000 ms locks; 59999 ms against one minute does not. With
    // no delay, returning at once still locks. After resuming, the timer runs only when the lock
    // stayed open and the delay is above zero.
    void returnFromTheBackground_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("awayMs");
        QTest::addColumn<bool>("locks");
        QTest::newRow("1 min, 59 s") << 1 << 59'999 << false;
        QTest::newRow("1 min, 60 s") << 1 << 60'000 << true;
        QTest::newRow("no delay, at once") << 0 << 0 << true;
        QTest::newRow("5 min, 299 s") << 5 << 299'000 << false;
        QTest::newRow("5 min, 300 s") << 5 << 300'000 << true;
    }
    void returnFromTheBackground() {
        QFETCH(int, minutes);
        QFETCH(int, awayMs);
        QFETCH(bool, locks);
        unlockedWithPin("135790");
        run(lock.setAutolock(minutes));
        lock.paused();
        clock += awayMs;
        lock.resumed();
        QCOMPARE(lock.locked(), locks);
        QCOMPARE(lock.idleTimer().isActive(), !locks && minutes > 0);
        QVERIFY(!lock.pausedAt());
    }

    // A second report does not move the start: 60 s are counted from the first one.
    void twoBackgroundReportsCountFromTheFirst() {
        unlockedWithPin("135790");
        lock.paused();
        clock += 30'000;
        lock.paused();
        clock += 30'000;
        lock.resumed();
        QVERIFY(lock.locked());
    }

    // With no background report, resuming only restarts the timer; an hour on the clock does not
    // lock, even with no delay.
    void returnWithoutBackgroundOnlyRestartsTheTimer() {
        unlockedWithPin("135790");
        run(lock.setAutolock(0));
        clock += 3'600'000;
        lock.resumed();
        QVERIFY(!lock.locked());
    }

    // Another window taking the front is not the background, but minimising or hiding the watched
    // window is. Window state arrives asynchronously, hence the QTRY checks. With no delay, coming
    // back locks.
    void minimisingTheWindowIsTheBackgroundAndFocusLossIsNot() {
        unlockedWithPin("135790");
        run(lock.setAutolock(0));
        QWindow win, other;
        win.resize(200, 200);
        other.resize(100, 100);
        win.show();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        lock.watch(&win);
        // Another window (a file dialog, another program) in front: no background.
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QVERIFY(!lock.pausedAt());
        QVERIFY(!lock.locked());
        win.showMinimized();
        QTRY_VERIFY(lock.pausedAt().has_value());
        win.showNormal();
        QTRY_VERIFY(lock.locked());
        QVERIFY(run(lock.unlockWithPin("135790")));
        win.hide();
        QTRY_VERIFY(lock.pausedAt().has_value());
        win.show();
        QTRY_VERIFY(lock.locked());
    }

    // While the system prompt is up, a background report is dropped, so the prompt taking the
    // window cannot lock what it is about to unlock.
    void reportsWhileABiometricPromptIsUpAreIgnored() {
        verifier->passes = true;
        QVERIFY(run(lock.setPin("135790")));
        QVERIFY(run(lock.setBio(true)));
        restart();
        QVERIFY(lock.locked());
        verifier->hold = true;
        auto prompt = lock.unlockWithBio();
        QTRY_VERIFY(lock.bioPromptUp());
        lock.paused();  // the system prompt took the window away
        QVERIFY(!lock.pausedAt());
        verifier->release();
        run(std::move(prompt));
        QVERIFY(!lock.bioPromptUp());
        QVERIFY(!lock.locked());
    }

    // ---- biometrics -----------------------------------------------------------------

    void bioAvailable_data() {
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("biometrics");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("available");
        QTest::newRow("both") << true << true << false << true;
        QTest::newRow("no device support") << false << true << false << false;
        QTest::newRow("no biometrics") << true << false << false << false;
        QTest::newRow("facility fails") << true << true << true << false;
    }
    void bioAvailable() {
        QFETCH(bool, supported);
        QFETCH(bool, biometrics);
        QFETCH(bool, fails);
        QFETCH(bool, available);
        verifier->supported = supported;
        verifier->biometrics = biometrics;
        verifier->fails = fails;
        QCOMPARE(run(lock.bioAvailable()), available);
    }

    // The desktop facility never reports availability, so biometrics cannot be switched on. With
    // no facility installed the answer is the same.
    void desktopVerificationIsUnavailableAndNeverPasses() {
        auto desktop = std::make_shared<plat::DesktopUserVerification>();
        plat::Platform::i().install<plat::UserVerification>(desktop);
        QVERIFY(!run(lock.bioAvailable()));
        QVERIFY(!run(lock.setBio(true)));
        QVERIFY(!lock.bio());
        plat::Platform::i().uninstall<plat::UserVerification>();
        QVERIFY(!run(lock.bioAvailable()));
        QVERIFY(!run(lock.setBio(true)));
    }

    // Switching on needs a passed check. The failed try leaves no lock_bio key and both tries
    // record the enable reason. The options ask for biometrics only, no error dialogs, and a
    // prompt that is not kept across the background. Switching off asks for nothing.
    void switchingBiometricsOnNeedsAPassedCheck() {
        verifier->passes = false;
        QVERIFY(!run(lock.setBio(true)));
        QVERIFY(!lock.bio());
        QVERIFY(!kv().contains("lock_bio"));
        verifier->passes = true;
        QVERIFY(run(lock.setBio(true)));
        QCOMPARE(kv().boolean("lock_bio"), true);
        QCOMPARE(verifier->reasons, QStringList({tx("app_lock_enable_reason"), tx("app_lock_enable_reason")}));
        const auto o = verifier->options.last();
        QVERIFY(o.biometricOnly && !o.errorDialogs && o.sensitive && !o.keepAcrossBackground);
        QVERIFY(run(lock.setBio(false)));  // no check to switch off
        QCOMPARE(verifier->reasons.size(), 2);
        QCOMPARE(kv().boolean("lock_bio"), false);
    }

    // A prompt appears only with biometrics on, the lock locked and no wait running. The first two
    // calls show no reason at all. After the 30 s wait, a failed check keeps the lock and a passed
    // one opens it and restarts the idle timer.
    void biometricUnlockOnlyWhenOnLockedAndNotWaiting() {
        verifier->passes = true;
        QVERIFY(run(lock.setPin("135790")));
        run(lock.unlockWithBio());  // not switched on
        QVERIFY(verifier->reasons.isEmpty());
        QVERIFY(run(lock.setBio(true)));
        verifier->reasons.clear();
        restart();
        for (int n = 0; n < 5; ++n) run(lock.verify("000000"));
        run(lock.unlockWithBio());  // a back-off runs
        QVERIFY(verifier->reasons.isEmpty());
        QVERIFY(lock.locked());
        clock += 30'000;
        verifier->passes = false;
        run(lock.unlockWithBio());
        QVERIFY(lock.locked());
        verifier->passes = true;
        run(lock.unlockWithBio());
        QVERIFY(!lock.locked());
        QCOMPARE(verifier->reasons.last(), tx("app_lock_reason"));
        QVERIFY(lock.idleTimer().isActive());
    }

    // ---- start-up and clearing ------------------------------------------------------

    void startWithoutASessionClearsTheLockButKeepsTheDelay() {
        // After logout, the next start removes the record, the biometrics flag and both counters,
        // but keeps the five-minute delay.
        QVERIFY(run(lock.setPin("135790")));
        run(lock.setAutolock(5));
        kv().setBool("lock_bio", true);
        kv().setInteger("lock_fails", 3);
        kv().setInteger("lock_until", clock + 10'000);
        run(Api::i().logout());
        restart();
        QVERIFY(!lock.locked());
        QVERIFY(!lock.hasPin());
        QCOMPARE(secretToolLookup("lock_pin"), "");
        for (const char *key : {"lock_bio", "lock_fails", "lock_until"}) QVERIFY2(!kv().contains(key), key);
        QCOMPARE(kv().integer("lock_auto").value(), 5);
        QCOMPARE(lock.autoMinutes(), 5);
    }

    // The normal start-up path locks once a PIN record is found in the store.
    void startUpLocksWithAStoredPin() {
        QVERIFY(run(lock.setPin("135790")));
        QVERIFY(!lock.locked());  // setting a PIN leaves the interface open
        kv().reload();
        run(Startup::prepare());
        QVERIFY(lock.locked());
        QVERIFY(run(lock.unlockWithPin("135790")));
    }

    // installHooks sets onForgot. Giving up signs out and clears the lock, and a 401 reply clears
    // it as well. The Secret Service removal may finish later, hence QTRY. The 401 hook is reset
    // because it outlives the test.
    void signOutPathsClearTheLock() {
        Startup::installHooks();
        QVERIFY(lock.onForgot);
        // Giving up on the PIN.
        lockWithPin("135790");
        run(lock.onForgot());
        QVERIFY(!Api::i().token());
        QVERIFY(!lock.hasPin());
        QVERIFY(!lock.locked());
        QCOMPARE(secretToolLookup("lock_pin"), "");
        // A 401 reply.
        signIn();
        lockWithPin("135790");
        srv->on("GET", "/api/x", Response::json(401, R"({"error":"unauthorized"})"));
        QVERIFY_THROWS_EXCEPTION(ApiError, run(Api::i().get("/x")));
        QVERIFY(!lock.locked());
        QVERIFY(!lock.hasPin());
        QTRY_COMPARE(secretToolLookup("lock_pin"), "");
        Api::i().onUnauthorized = nullptr;
    }

    // The lock cleared (a sign-out, a 401) while a new PIN is on its way to the store: the
    // PIN does not come back in memory, the idle timer stays off, and the store keeps no
    // record, so the next start is not locked by it.
    void clearDuringAPinSaveWins_data() {
        QTest::addColumn<bool>("unauthorized");
        QTest::newRow("sign-out") << false;
        QTest::newRow("401 hook") << true;
    }
    // The save is started but not awaited, so the clear runs while the write is still out. The
    // save must then report failure and leave no record behind.
    void clearDuringAPinSaveWins() {
        QFETCH(bool, unauthorized);
        Startup::installHooks();
        QVERIFY(!lock.hasPin());
        auto saving = lock.setPin("135790");
        if (unauthorized) {
            // What the backend client runs on a 401 reply, while the write is still out.
            Api::i().onUnauthorized();
        } else {
            run(lock.clear());
        }
        QVERIFY(!run(std::move(saving)));
        QVERIFY(!lock.hasPin());
        QVERIFY(!lock.locked());
        QVERIFY(!lock.idleTimer().isActive());
        QTRY_COMPARE(secretToolLookup("lock_pin"), "");
        signIn();
        restart();
        QVERIFY(!lock.hasPin());
        QVERIFY(!lock.locked());
        Api::i().onUnauthorized = nullptr;
    }

    // Turning the PIN off while the store cannot remove the record: the pad says so, the flow
    // does not finish and the lock stays on (the record would lock the next start). Once the
    // store answers again, the same entry turns it off.
    void turningOffWithAFailingStoreKeepsTheLock() {
        // With the store down, the Off flow returns pin_off_failed, emits neither signal and keeps
        // the record. It stays on the verify step, so the same entry can be retried.
        auto fake = std::make_shared<fakes::Credentials>();
        plat::Platform::i().setCredentials(fake);
        QVERIFY(run(lock.setPin("246810")));
        fake->unreachable = true;
        PinFlow flow;
        flow.setMode(PinFlow::Off);
        QSignalSpy finished(&flow, &PinFlow::finished);
        QSignalSpy changed(&lock, &AppLock::changed);
        QCOMPARE(run(flow.done("246810")), tx("pin_off_failed"));
        // The answer must be real text, not the key name itself.
        QVERIFY(tx("pin_off_failed") != "pin_off_failed");
        QCOMPARE(finished.count(), 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(lock.hasPin());
        QVERIFY(fake->entries.count("lock_pin") == 1);
        QCOMPARE(flow.step(), "verify");

        fake->unreachable = false;
        QCOMPARE(run(flow.done("246810")), QString());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!lock.hasPin());
        QVERIFY(fake->entries.count("lock_pin") == 0);
    }

    // Locking closes the client's other windows (a sign-in window); its own stays.
    void lockingClosesTheOtherWindows() {
        // With no delay, pausing and resuming locks, and locking hides the other window while the
        // watched one stays visible.
        QWindow main, other;
        main.show();
        other.show();
        lock.watch(&main);
        unlockedWithPin("135790");
        run(lock.setAutolock(0));
        lock.paused();
        lock.resumed();
        QVERIFY(lock.locked());
        QVERIFY(!other.isVisible());
        QVERIFY(main.isVisible());
    }

    // Giving up on the PIN while the keychain cannot remove the token: still signed in, so
    // still locked, and the lock screen hears why. (The facility's fake fails here.)
    void givingUpKeepsTheLockWhileTheTokenStays() {
        // While the token cannot be removed, the session stays, so the lock and PIN stay and
        // giveUp returns the store error. Once the store answers, the same call signs out and
        // unlocks.
        auto fake = std::make_shared<fakes::Credentials>();
        plat::Platform::i().setCredentials(fake);
        signIn();
        lockWithPin("135790");
        Startup::installHooks();
        fake->unreachable = true;
        QCOMPARE(run(lock.giveUp()), tx("err_signout_store"));
        QVERIFY(lock.locked());
        QVERIFY(lock.hasPin());
        QCOMPARE(Api::i().token().value_or(QString()), "tok-lock");
        fake->unreachable = false;
        QCOMPARE(run(lock.giveUp()), QString());
        QVERIFY(!lock.locked());
        QVERIFY(!Api::i().token());
        Api::i().onUnauthorized = nullptr;
    }
};

// The killed process of killAfterAWrongPinKeepsTheCount: one wrong attempt, then gone
// without any chance to write on its way out.
static int wrongPinThenDie() {
    // Restores the session from the stored token, so init finds the parent's PIN and locks.
    // Returning 3 instead makes the parent's crash check fail.
    plat::Platform::i().setCredentials(std::make_shared<plat::KeychainStore>());
    testenv::run(Api::i().restore());
    testenv::run(AppLock::i().init());
    if (!AppLock::i().locked()) return 3;
    // One wrong attempt; the kill follows at once, so no destructor or exit handler can write
    // anything afterwards.
    testenv::run(AppLock::i().verify(QStringLiteral("999999")));
    std::raise(SIGKILL);
    return 4;
}

// A hand-written main, so the same binary can run as the child when given the flag.
// QGuiApplication is needed for the QWindow tests.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--wrong-pin-then-die"))) return wrongPinThenDie();
    TstAppLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_applock.moc"
