// test-lock: keyring
// The settings tab against the stand-in and the real Secret Service: what the profile,
// password and deletion requests send and what they leave behind, the usage card's sizes and
// bar, the about pages, who sees the team entry, and signing out.
#include <QtTest>

#include "app/account/applock.h"
#include "app/account/settings.h"
#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/toast.h"
#include "platform/credentialstore.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// The signed-in user for every test: an OWNER with an org object and hasPassword true. init signs
// in with it using token "tok-1".
const char *kUser = R"({"id":"u1","name":"Dara","email":"dara@x.test","role":"OWNER","org":{"id":"o1"},"hasPassword":true})";

// An absent entry becomes an empty QString, so "not stored" compares equal to QString().
QString stored(const QString &name) {
    const auto v = run(plat::Platform::i().credentials().read(name));
    return v.value_or(QString());
}
}  // namespace

class TstSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;

    // Builds a session map with token "tok-1" and the given user, and waits for Api to adopt it.
    void signIn(const QVariantMap &user) { run(Api::i()._session(QVariantMap{{"token", "tok-1"}, {"user", user}})); }
    // Invalid or non-object JSON yields an empty map.
    QVariantMap userOf(const char *json) { return QJsonDocument::fromJson(json).object().toVariantMap(); }
    // Renders each recorded request as "METHOD target", followed by " body" when the body is not
    // empty. Tests can then compare the exact sequence of methods, targets and bodies in one
    // QStringList.
    QStringList wire() const {
        QStringList out;
        for (const auto &r : srv->requests())
            out << QString::fromStdString(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
        return out;
    }

private slots:
    // The KeychainStore needs a D-Bus session bus. Without its address the whole case is skipped;
    // otherwise it becomes the credential store for every test that does not swap in another.
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the test environment (scripts/with-test-env.sh)");
        plat::Platform::i().setCredentials(std::make_shared<plat::KeychainStore>());
    }
    // The lock is cleared before signing in. The server's record is then cleared, so wire() and
    // count() see only what the test itself sends.
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        testenv::resetApp(srv->origin());
        run(I18n::instance().setLang("en"));
        run(AppLock::i().clear());
        signIn(userOf(kUser));
        srv->clear();
    }
    void cleanup() { srv.reset(); }

    // One decimal in GB from 1 GiB up: 1610612736 = 1.5 x 2^30, giving "1.5 GB". Below that, whole
    // MB rounded half up: 1073741823 bytes is just under 1024 MiB and gives "1024 MB". 1572864 =
    // 1.5 MiB gives "2 MB", 524288 = 0.5 MiB gives "1 MB", and 0 gives "0 MB".
    void sizes_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5 GB") << 1610612736.0 << "1.5 GB";
        QTest::newRow("5.0 GB") << 5368709120.0 << "5.0 GB";
        QTest::newRow("just under 1 GB") << 1073741823.0 << "1024 MB";
        QTest::newRow("1.5 MB rounds up") << 1572864.0 << "2 MB";
        QTest::newRow("0") << 0.0 << "0 MB";
        QTest::newRow("half a MB") << 524288.0 << "1 MB";
    }
    void sizes() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(storageSize(bytes), text);
    }

    // bar is used/quota capped at 1, and red means the ratio is strictly above 0.9. For example,
    // 900/1000 = 0.9 is not red, 901/1000 = 0.901 is, and 3000/1000 caps at 1.0. With no quota the
    // bar is 0 and the quota text is plan_custom. A quota of 0 gives a full red bar with "0 MB".
    void usageBar_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<double>("bar");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("q");
        QTest::newRow("30 %") << R"({"used":1610612736,"quota":5368709120})" << 0.3 << false << "5.0 GB";
        QTest::newRow("no quota") << R"({"used":999999999999})" << 0.0 << false << "plan_custom";
        QTest::newRow("quota 0") << R"({"used":1,"quota":0})" << 1.0 << true << "0 MB";
        QTest::newRow("exactly 90 %") << R"({"used":900,"quota":1000})" << 0.9 << false << "0 MB";
        QTest::newRow("one byte over 90 %") << R"({"used":901,"quota":1000})" << 0.901 << true << "0 MB";
        QTest::newRow("over the quota") << R"({"used":3000,"quota":1000})" << 1.0 << true << "0 MB";
    }
    void usageBar() {
        QFETCH(QString, reply);
        QFETCH(double, bar);
        QFETCH(bool, red);
        QFETCH(QString, q);
        // QCOMPARE on doubles is a fuzzy comparison, so 0.3 and 0.901 match their computed ratios.
        const UsageView v = usageView(QJsonDocument::fromJson(reply.toUtf8()).object().toVariantMap(), "en");
        QCOMPARE(v.bar, bar);
        QCOMPARE(v.red, red);
        // "plan_custom" in the data marks the translated text rather than a size.
        const QString quota = q == "plan_custom" ? tx("plan_custom") : q;
        // The quota text is accepted anywhere in the used line, so the wording of the line's
        // template is not pinned.
        QVERIFY2(v.used.endsWith(quota) || v.used.contains(quota), qPrintable(v.used));
    }

    // The card's other lines, and the plan badge in the interface language, from the reply.
    void usageCardLoadsOnce() {
        srv->on("GET", "/api/m/storage",
                Response::json(200, R"({"used":1572864,"quota":5368709120,"plan":"Team","planName":{"th":"ทีม"},)"
                                    R"("sttUsedMinutes":12.5,"audioRetentionDays":30})"));
        SettingsState st;
        run(st.loadUsage());
        QVERIFY(st.hasUsage());
        QCOMPARE(st.planLabel(), "Team");
        QCOMPARE(st.usedLine(), tx("storage_used", {{"u", "2 MB"}, {"q", "5.0 GB"}}));
        QCOMPARE(st.sttLine(), tx("stt_usage_label", {{"u", "12.5"}, {"q", tx("plan_custom")}}));
        QCOMPARE(st.retentionLine(), tx("audio_retention_notice", {{"d", "30"}}));
        QCOMPARE(wire(), QStringList{"GET /api/m/storage"});
        // With language "th", the planName entry for that language wins over "plan".
        const UsageView th = usageView({{"planName", QVariantMap{{"th", "ทีม"}}}, {"plan", "Team"}}, "th");
        QCOMPARE(th.plan, "ทีม");
        // Zero retention days yield an empty retention line.
        QVERIFY(usageView({{"audioRetentionDays", 0}}, "en").retention.isEmpty());
    }
    // The same state is reused. A 200 reply whose JSON is an array and a 500 reply both leave
    // hasUsage() false.
    void usageFailureHidesTheCard() {
        srv->on("GET", "/api/m/storage", Response::json(200, "[1,2]"));
        SettingsState st;
        run(st.loadUsage());
        QVERIFY(!st.hasUsage());
        srv->on("GET", "/api/m/storage", Response::json(500, "{}"));
        run(st.loadUsage());
        QVERIFY(!st.hasUsage());
    }

    // Page URLs are base, then language, then page, except that "th" gets no language segment. A
    // trailing slash on the base is not doubled. openPage uses the server origin and the current
    // language, so the fourth row expects "/de/privacy".
    void aboutPages() {
        QCOMPARE(aboutPageUrl("https://b.test", "en", "terms"), "https://b.test/en/terms");
        QCOMPARE(aboutPageUrl("https://b.test/", "th", "terms"), "https://b.test/terms");
        auto opener = std::make_shared<fakes::UrlOpener>();
        plat::Platform::i().install<plat::UrlOpener>(opener);
        run(I18n::instance().setLang("de"));
        SettingsState st;
        st.openPage("privacy");
        // Polled, so the open may land after openPage has returned.
        QTRY_COMPARE(opener->opened.size(), 1);
        QCOMPARE(opener->opened.at(0).toString(), QString::fromStdString(srv->origin()) + "/de/privacy");
        plat::Platform::i().uninstall<plat::UrlOpener>();
    }

    // The team entry shows only for the role OWNER with an org that is a JSON object. A string
    // org, a null org, or the MEMBER role all hide it.
    void teamEntry_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner with an org") << R"({"id":"u1","role":"OWNER","org":{"id":"o1"}})" << true;
        QTest::newRow("owner, org not an object") << R"({"id":"u1","role":"OWNER","org":"o1"})" << false;
        QTest::newRow("owner, no org") << R"({"id":"u1","role":"OWNER","org":null})" << false;
        QTest::newRow("member of an org") << R"({"id":"u1","role":"MEMBER","org":{"id":"o1"}})" << false;
    }
    void teamEntry() {
        QFETCH(QString, user);
        QFETCH(bool, shown);
        signIn(QJsonDocument::fromJson(user.toUtf8()).object().toVariantMap());
        // The state is built after the sign-in, so it sees this row's user.
        QCOMPARE(SettingsState().showTeam(), shown);
    }

    // An empty name gives "?" and a first letter is uppercased. Per the existing note, a letter
    // with a following mark is kept whole, and a leading emoji is kept as the initial.
    void initials() {
        QCOMPARE(userInitial(""), "?");
        QCOMPARE(userInitial("dara"), "D");
        QCOMPARE(userInitial("สุดา"), "สุ");  // the vowel mark belongs to the first letter
        QCOMPARE(userInitial("🙂 Bo"), "🙂");
    }

    // The trimmed name goes out; the reply's user replaces the stored one.
    void profileSaves() {
        srv->on("PATCH", "/api/auth/profile",
                Response::json(200, R"({"user":{"id":"u1","name":"Dara K.","email":"dara@x.test"}})"));
        ProfileForm form;
        QCOMPARE(form.property("name").toString(), "Dara");
        QSignalSpy done(&form, &SheetForm::done);
        form.setProperty("name", "  Dara K.  ");
        run(form.save());
        QCOMPARE(done.count(), 1);
        QCOMPARE(wire(), QStringList{R"(PATCH /api/auth/profile {"name":"Dara K."})"});
        QCOMPARE(srv->last().header("Authorization").value_or(""), "Bearer tok-1");
        QCOMPARE(srv->last().header("Content-Type").value_or(""), "application/json");
        QCOMPARE(Api::i().userMap().value("name").toString(), "Dara K.");
        run(Api::i().restore());
        QCOMPARE(Api::i().userMap().value("name").toString(), "Dara K.");
    }
    // The same done spy covers both saves. A blank name sends nothing, and the 400 reply shows an
    // error toast while leaving the stored user unchanged.
    void profileBlankOrFailing() {
        ProfileForm form;
        QSignalSpy done(&form, &SheetForm::done);
        form.setProperty("name", "   ");
        run(form.save());
        QCOMPARE(srv->count(), size_t(0));
        srv->on("PATCH", "/api/auth/profile", Response::json(400, R"({"error":"invalid_input"})"));
        form.setProperty("name", "X");
        run(form.save());
        QCOMPARE(done.count(), 0);
        QVERIFY(Toast::i().error());
        QCOMPARE(Toast::i().text(), errText(ApiError(400, "invalid_input")));
        QCOMPARE(Api::i().userMap().value("name").toString(), "Dara");
    }

    // The length rule comes before the match rule: seven letters with a different confirmation
    // still give too_short. The match is case-sensitive.
    void passwordChecks_data() {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("error");
        QTest::newRow("7 letters, same") << "abcdefg" << "abcdefg" << "err_password_too_short";
        QTest::newRow("7 letters, different") << "abcdefg" << "x" << "err_password_too_short";
        QTest::newRow("case differs") << "abcdefgh" << "abcdefgH" << "err_password_mismatch";
    }
    void passwordChecks() {
        QFETCH(QString, next);
        QFETCH(QString, confirm);
        QFETCH(QString, error);
        PasswordForm form;
        form.setProperty("next", next);
        form.setProperty("confirm", confirm);
        run(form.save());
        QCOMPARE(form.error(), tx(error));
        QCOMPARE(srv->count(), size_t(0));
    }

    // The reply is a new session: its token replaces the old one in the credential store and
    // signs the next request.
    void passwordChangeAdoptsTheNewSession() {
        srv->on("POST", "/api/auth/change-password",
                Response::json(200, R"({"token":"tok-2","user":{"id":"u1","name":"Dara","email":"dara@x.test"}})"));
        PasswordForm form;
        QSignalSpy done(&form, &SheetForm::done);
        form.setProperty("current", "");
        form.setProperty("next", "new pass 9");
        form.setProperty("confirm", "new pass 9");
        run(form.save());
        QCOMPARE(done.count(), 1);
        QCOMPARE(wire(), QStringList{R"(POST /api/auth/change-password {"currentPassword":"","newPassword":"new pass 9"})"});
        QCOMPARE(srv->last().header("Authorization").value_or(""), "Bearer tok-1");
        QCOMPARE(stored("token"), "tok-2");
        srv->on("GET", "/api/m/storage", Response::json(200, "{}"));
        // Api::get takes the path without "/api", which lands on the route registered above.
        run(Api::i().get("/m/storage"));
        QCOMPARE(srv->last().header("Authorization").value_or(""), "Bearer tok-2");
    }
    // A failure keeps the sheet open with errText in form.error(), and the stored token stays at
    // tok-1.
    void passwordFailureStaysInTheSheet() {
        srv->on("POST", "/api/auth/change-password", Response::json(400, R"({"error":"wrong_password"})"));
        PasswordForm form;
        QSignalSpy done(&form, &SheetForm::done);
        form.setProperty("next", "new pass 9");
        form.setProperty("confirm", "new pass 9");
        run(form.save());
        QCOMPARE(done.count(), 0);
        QCOMPARE(form.error(), errText(ApiError(400, "wrong_password")));
        QCOMPARE(stored("token"), "tok-1");
    }

    // hasPassword true or absent sends the input untrimmed as "password". hasPassword false sends
    // it as "confirm", trimmed but with its case kept.
    void deleteBody_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("body");
        QTest::newRow("password as typed") << R"({"id":"u1","hasPassword":true})" << " pw 1 " << R"({"password":" pw 1 "})";
        QTest::newRow("hasPassword absent") << R"({"id":"u1"})" << "pw" << R"({"password":"pw"})";
        QTest::newRow("e-mail trimmed") << R"({"id":"u1","hasPassword":false,"email":"d@x.test"})" << "  D@x.test "
                                        << R"({"confirm":"D@x.test"})";
    }
    // The DELETE carries its body; afterwards the session is gone from memory and the store,
    // and the app lock is off.
    void deleteBody() {
        QFETCH(QString, user);
        QFETCH(QString, input);
        QFETCH(QString, body);
        // Replaces init's user with the row's user before the lock is set and the record is
        // cleared.
        signIn(QJsonDocument::fromJson(user.toUtf8()).object().toVariantMap());
        QVERIFY(run(AppLock::i().setPin("123456")));
        srv->clear();
        srv->on("DELETE", "/api/auth/account", Response::json(200, R"({"ok":true})"));
        DeleteAccountForm form;
        QSignalSpy done(&form, &SheetForm::done);
        form.setProperty("input", input);
        run(form.save());
        QCOMPARE(done.count(), 1);
        QCOMPARE(wire(), QStringList{"DELETE /api/auth/account " + body});
        QCOMPARE(srv->last().header("Authorization").value_or(""), "Bearer tok-1");
        QVERIFY(!Api::i().signedIn());
        QCOMPARE(stored("token"), QString());
        QVERIFY(!AppLock::i().hasPin());
    }
    // Uses init's user, who has a password. A whitespace-only input sends nothing, and a refused
    // deletion keeps the session and the PIN.
    void deleteNeedsInputAndKeepsFailures() {
        QVERIFY(run(AppLock::i().setPin("123456")));
        srv->clear();
        DeleteAccountForm form;
        form.setProperty("input", "   ");
        run(form.save());
        QCOMPARE(srv->count(), size_t(0));
        srv->on("DELETE", "/api/auth/account", Response::json(400, R"({"error":"wrong_password"})"));
        form.setProperty("input", "nope");
        run(form.save());
        QCOMPARE(form.error(), errText(ApiError(400, "wrong_password")));
        QVERIFY(Api::i().signedIn());
        QVERIFY(AppLock::i().hasPin());
    }
    // The sheet (and the tab) gone before the reply: the account is still signed out and the
    // lock still cleared.
    void deletionClearsTheLockWhenTheSheetHasGone() {
        // The form is deleted right after save() hands back its task. Running the task afterwards
        // must still sign out and clear the PIN.
        QVERIFY(run(AppLock::i().setPin("123456")));
        srv->on("DELETE", "/api/auth/account", Response::json(200, R"({"ok":true})"));
        auto *form = new DeleteAccountForm;
        form->setProperty("input", "pw");
        auto task = form->save();
        delete form;
        run(std::move(task));
        QVERIFY(!Api::i().signedIn());
        QVERIFY(!AppLock::i().hasPin());
    }

    // Signing out: no push withdrawal on the desktop, the session and the lock gone.
    void signOut() {
        QVERIFY(run(AppLock::i().setPin("123456")));
        srv->clear();
        SettingsState st;
        run(st.logout());
        QVERIFY(!Api::i().signedIn());
        QCOMPARE(stored("token"), QString());
        QVERIFY(!AppLock::i().hasPin());
        QCOMPARE(srv->count(), size_t(0));
    }

    // A keychain that cannot remove the token: the user is still signed in (here and at the
    // next start), the lock stays, and a notice says so; once it works, signing out does. The
    // facility's fake fails here: the test keyring cannot fail for one test alone.
    void signOutThatCannotRemoveTheToken() {
        // The fakes::Credentials store replaces the keychain. signIn runs again so the token is
        // written into it.
        auto fake = std::make_shared<fakes::Credentials>();
        plat::Platform::i().setCredentials(fake);
        signIn(userOf(kUser));
        QVERIFY(run(AppLock::i().setPin("123456")));
        fake->unreachable = true;
        SettingsState st;
        QObject stack;
        Navigator::i().attach(&stack);
        QSignalSpy reset(&Navigator::i(), &Navigator::resetRequested);
        // With the store unreachable, logout keeps the session, the entry and the PIN, shows an
        // error toast and requests no reset. The second logout, once the store is reachable, does
        // all three.
        run(st.logout());
        QVERIFY(Api::i().signedIn());
        QCOMPARE(fake->entries["token"], "tok-1");
        QVERIFY(AppLock::i().hasPin());
        QCOMPARE(Toast::i().text(), tx("err_signout_store"));
        QVERIFY(Toast::i().error());
        QCOMPARE(reset.count(), 0);

        fake->unreachable = false;
        run(st.logout());
        QVERIFY(!Api::i().signedIn());
        QVERIFY(!fake->entries.count("token"));
        QCOMPARE(reset.count(), 1);
        Navigator::i().detach(&stack);
        // Puts the KeychainStore back so later tests do not inherit this store.
        plat::Platform::i().setCredentials(std::make_shared<plat::KeychainStore>());
    }

    // The backend deleted the account but the token stays in the keychain: the sheet closes (no
    // second deletion), the tab says the account is gone and the user still signed in here.
    void deletionThatCannotSignOut() {
        // The DELETE succeeds while the store cannot remove the token. done still fires with no
        // form error, and the single recorded request shows nothing was sent a second time.
        auto fake = std::make_shared<fakes::Credentials>();
        plat::Platform::i().setCredentials(fake);
        signIn(userOf(kUser));
        QVERIFY(run(AppLock::i().setPin("123456")));
        srv->on("DELETE", "/api/auth/account", Response::json(200, R"({"ok":true})"));
        fake->unreachable = true;
        DeleteAccountForm form;
        QSignalSpy done(&form, &DeleteAccountForm::done);
        form.setProperty("input", "pw");
        run(form.save());
        QCOMPARE(done.count(), 1);
        QCOMPARE(form.error(), QString());
        SettingsState st;
        QObject stack;
        Navigator::i().attach(&stack);
        QSignalSpy reset(&Navigator::i(), &Navigator::resetRequested);
        // Called directly as the tab's reaction to the deletion. It shows the still-signed-in
        // toast, requests no reset, and leaves the session and the PIN in place.
        st.accountDeleted();
        Navigator::i().detach(&stack);
        QCOMPARE(Toast::i().text(), tx("account_deleted_still_signed_in"));
        QVERIFY(Toast::i().error());
        QCOMPARE(reset.count(), 0);
        QVERIFY(Api::i().signedIn());
        QVERIFY(AppLock::i().hasPin());
        QCOMPARE(srv->count(), size_t(1));
        fake->unreachable = false;
        plat::Platform::i().setCredentials(std::make_shared<plat::KeychainStore>());
    }

    // Biometrics the device cannot do leave the switch unusable; the delay picker's choice is kept.
    void appLockSheet() {
        // bioKnown() stays false until ask() has queried the installed verifier. With biometrics
        // set to false, it then reports that biometrics are unavailable.
        auto verifier = std::make_shared<fakes::UserVerification>();
        verifier->biometrics = false;
        plat::Platform::i().install<plat::UserVerification>(verifier);
        AppLockSheetState st;
        QVERIFY(!st.bioKnown());
        run(st.ask());
        QVERIFY(st.bioKnown());
        QVERIFY(!st.bioAvailable());
        QVariantList values;
        for (const QVariant &v : st.delayItems()) values << v.toMap().value("value");
        // Each delay item is a map; its "value" entries must be the minutes 0, 1, 5 and 15 in that
        // order.
        QCOMPARE(values, (QVariantList{0, 1, 5, 15}));
        // setDelay writes through to AppLock, and the label follows the chosen number of minutes.
        run(st.setDelay(5));
        QCOMPARE(AppLock::i().autoMinutes(), 5);
        QCOMPARE(st.autoLabel(), tx("app_lock_auto_min", {{"n", "5"}}));
        plat::Platform::i().uninstall<plat::UserVerification>();
    }

    // 0 minutes gives the "now" label, and any other value gives the minutes label. plainNumber
    // drops a zero fraction, so 30.0 becomes "30", while 12.25 is kept as it is.
    void autoLabels() {
        QCOMPARE(autoLockLabel(0), tx("app_lock_auto_now"));
        QCOMPARE(autoLockLabel(15), tx("app_lock_auto_min", {{"n", "15"}}));
        QCOMPARE(plainNumber(QVariant(30.0)), "30");
        QCOMPARE(plainNumber(QVariant(12.25)), "12.25");
    }
};

QTEST_MAIN(TstSettings)
#include "tst_settings.moc"
