// Sign-up, password reset and the pending notice against the stand-in over loopback.
// test-lock: keyring
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/account/registration.h"
#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Depth-first search for the first item whose objectName matches, trying children in childItems()
// order. A null or invisible item ends that branch, so nothing under a hidden item is ever found.
// That is why polling it with QTRY_VERIFY works as a wait for a control to appear on screen.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}

// Clicks the item's centre. The local midpoint is mapped to scene coordinates and rounded to whole
// pixels. For example, a 100x40 item whose top-left sits at scene (20,300) is clicked at (70,320).
// A null item fails the test, but QVERIFY only returns from this helper.
void click(QQuickWindow *w, QQuickItem *item) {
    QVERIFY(item);
    QTest::mouseClick(w, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// A session reply carrying a token and a user. Tests that expect a sign-in compare the stored
// token with the "tok-r" given here.
const std::string kSession = R"({"token":"tok-r","user":{"id":"u9","name":"Ann"}})";
}

// Drives RegisterState and ForgotState directly through their setters, and in two tests drives the
// real sign-up screen in a QQuickView. Requests are checked as the server recorded them.
class TstRegistration : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    // Attached to Navigator for the length of each test. The resets spy watches
    // Navigator::resetRequested, and its first argument names the target, such as "MainShell".
    QObject stack;
    // Created after the attach in init, so it counts only the reset requests made by the current
    // test.
    std::unique_ptr<QSignalSpy> resets;

    // Checks all three places a session could land: the token in Api, a "token" entry in the
    // credential store (read must yield an empty optional), and a "user" key in the key-value
    // store.
    void verifyNothingStored() {
        QVERIFY(!Api::i().token());
        QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>());
        QVERIFY(!plat::Platform::i().kv().contains("user"));
    }

    // The sign-up screen on a stack of its own in `view`, shown; its state in `st`.
    void showRegister(QQuickView &view, QQuickItem *&stackView, QQuickItem *&screen, RegisterState *&st) {
        // Adds the resource root as an import path, so the screen's own imports can resolve from
        // the resources.
        view.engine()->addImportPath("qrc:/");
        // Only the view's root object follows the view's size. The StackView is added under
        // contentItem and is not the root, so it is sized by hand to the same 480x892 below.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 892);
        // Inline QML host: a StackView that creates RegisterScreen and pushes it once it
        // completes. A load error is only logged with console.warn, so it shows up later as the
        // wait for currentItem timing out.
        QQmlComponent host(view.engine());
        host.setData("import QtQuick\nimport QtQuick.Controls\n"
                     "StackView { Component.onCompleted: { const c = Qt.createComponent(\"qrc:/Tovimbra/RegisterScreen.qml\");"
                     " if (c.status !== Component.Ready) console.warn(c.errorString()); push(c) } }",
                     QUrl("qrc:/RegisterHost.qml"));
        // create() gives an object with no QObject parent, and the caller owns it. One test
        // deletes it explicitly, and the other wraps it in a unique_ptr.
        stackView = qobject_cast<QQuickItem *>(host.create());
        // QVERIFY2 returns only from this helper. Callers therefore check
        // QTest::currentTestFailed() before using the out-parameters.
        QVERIFY2(stackView, qPrintable(host.errorString()));
        stackView->setParentItem(view.contentItem());
        stackView->setSize(QSizeF(480, 892));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Polls until the StackView reports a current item. The double parentheses mark the
        // assignment as a deliberate condition.
        QTRY_VERIFY((screen = stackView->property("currentItem").value<QQuickItem *>()));
        // The form state is a child QObject of the screen, so it lives and dies with the screen.
        // Tests set fields through it rather than by typing, except for the code field.
        st = screen->findChild<RegisterState *>();
        QVERIFY(st);
    }

private slots:
    // The server is created first because resetApp needs its origin. The language is set to
    // English because the expected messages are English. The spy is created only after the attach.
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        testenv::resetApp(srv->origin());
        run(I18n::instance().setLang("en"));
        Navigator::i().attach(&stack);
        resets = std::make_unique<QSignalSpy>(&Navigator::i(), &Navigator::resetRequested);
    }
    // Detaches before the server goes away, mirroring the order used in init.
    void cleanup() {
        Navigator::i().detach(&stack);
        srv.reset();
    }

    // Both rows first choose the organisation type and enter an organisation name, then switch to
    // the row's type. The body is compared as an exact string, so key order matters. Name and
    // organisation are trimmed, the e-mail is trimmed and lowercased, and the password goes
    // untouched with its two leading spaces. The second row shows orgName is sent even for a
    // personal account.
    void startSendsTheFormInItsOrder_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("body");
        QTest::newRow("organisation")
            << "org" << R"({"name":"Ann Lee","email":"ann@example.com","password":"  abcdef","type":"org","orgName":"Acme"})";
        // The organisation field keeps what was typed when the person switched back.
        QTest::newRow("personal after org")
            << "personal"
            << R"({"name":"Ann Lee","email":"ann@example.com","password":"  abcdef","type":"personal","orgName":"Acme"})";
    }
    // Checks that the password passes the 8-character rule only because its two spaces count: 2 +
    // 6 = 8. The request must also go out without an Authorization header, and mail() must hold
    // the normalised address.
    void startSendsTheFormInItsOrder() {
        QFETCH(QString, type);
        QFETCH(QString, body);
        srv->on("POST", "/api/auth/register/start", Response::json(200, R"({"sent":true})"));
        RegisterState st;
        // The organisation name is entered while the type is "org", and only then is the type
        // switched to the row's value.
        st.setType("org");
        st.setOrgName("  Acme ");
        st.setType(type);
        st.setName(" Ann Lee ");
        st.setEmail("  Ann@Example.COM ");
        st.setPassword("  abcdef");
        run(st.sendCode());
        QCOMPARE(srv->count(), size_t(1));
        const auto sent = srv->last();
        QCOMPARE(sent.path, "/api/auth/register/start");
        QCOMPARE(QString::fromStdString(sent.body), body);
        QVERIFY(!sent.header("Authorization"));
        QVERIFY(st.codeSent());
        QCOMPARE(st.mail(), "ann@example.com");
        QVERIFY(st.error().isEmpty());
    }

    void checksRefuseWithoutARequest_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("error");
        const QString invalid = "Please fill in every field and enter a valid e-mail address.";
        QTest::newRow("blank name") << "personal" << "   " << "a@b.c" << "12345678" << "" << invalid;
        QTest::newRow("no @") << "personal" << "Ann" << "ann.example.com" << "12345678" << "" << invalid;
        QTest::newRow("name before org") << "org" << "" << "a@b.c" << "12345678" << "  " << invalid;
        QTest::newRow("blank org") << "org" << "Ann" << "a@b.c" << "12345678" << "   "
                                   << "Please enter the organisation's name.";
        QTest::newRow("seven characters") << "personal" << "Ann" << "a@b.c" << "1234567" << ""
                                          << "The password needs at least 8 characters.";
        QTest::newRow("org before password") << "org" << "Ann" << "a@b.c" << "1" << ""
                                             << "Please enter the organisation's name.";
    }
    // A refusal sets error() without any request and leaves codeSent() false.
    void checksRefuseWithoutARequest() {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, org);
        QFETCH(QString, error);
        RegisterState st;
        st.setType(type);
        st.setName(name);
        st.setEmail(email);
        st.setPassword(password);
        st.setOrgName(org);
        run(st.sendCode());
        QCOMPARE(st.error(), error);
        QCOMPARE(srv->count(), size_t(0));
        QVERIFY(!st.codeSent());
    }

    // No type is set here and the request still goes out, so the default type needs no
    // organisation name. A 409 reply whose error code is email_taken becomes the matching English
    // sentence.
    void startFailureShowsTheBackendsText() {
        srv->on("POST", "/api/auth/register/start", Response::json(409, R"({"error":"email_taken"})"));
        RegisterState st;
        st.setName("Ann");
        st.setEmail("ann@example.com");
        st.setPassword("12345678");
        run(st.sendCode());
        QCOMPARE(st.error(), "An account with this e-mail already exists.");
        QVERIFY(!st.codeSent());
    }

    // Outcomes of the verify reply. A reply with a token resets to MainShell and stores the token.
    // A "pending" reply emits pending(org, orgPending), where an absent "org" gives "" and an
    // absent "orgPending" gives false. A 200 reply without a token gives the generic error and
    // stores nothing.
    void verifyOutcomes_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("home");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QString>("org");
        QTest::addColumn<bool>("orgRequest");
        QTest::addColumn<QString>("error");
        QTest::newRow("signed in") << QString::fromStdString(kSession) << true << false << "" << false << "";
        QTest::newRow("organisation waits, no name")
            << R"({"pending":true,"orgPending":true})" << false << true << "" << true << "";
        QTest::newRow("member waits") << R"({"pending":true,"org":"Acme"})" << false << true << "Acme" << false << "";
        // A success without a token is no sign-in.
        QTest::newRow("no token") << R"({"user":{"id":"u9"}})" << false << false << "" << false
                                  << "Something went wrong. Please try again.";
    }
    void verifyOutcomes() {
        QFETCH(QString, reply);
        QFETCH(bool, home);
        QFETCH(bool, pending);
        QFETCH(QString, org);
        QFETCH(bool, orgRequest);
        QFETCH(QString, error);
        srv->on("POST", "/api/auth/register/verify", Response::json(200, reply.toStdString()));
        RegisterState st;
        // The pending signal is declared on AuthFormState, which ForgotState's spy uses as well.
        QSignalSpy pendingSpy(&st, &AuthFormState::pending);
        st.setEmail(" Ann@Example.com");
        st.setCode(" 1234 ");
        // The e-mail is trimmed and lowercased, and the code is trimmed from " 1234 " to "1234".
        run(st.verifyCode());
        // The code goes as typed (digits only), without a length check.
        QCOMPARE(srv->last().body, R"({"email":"ann@example.com","code":"1234"})");
        // Each reset carries its target as the first argument, so at(0).at(0) is the screen name
        // of the first reset.
        QCOMPARE(resets->count(), home ? 1 : 0);
        if (home) QCOMPARE(resets->at(0).at(0).toString(), "MainShell");
        QCOMPARE(pendingSpy.count(), pending ? 1 : 0);
        if (pending) {
            QCOMPARE(pendingSpy.at(0).at(0).toString(), org);
            QCOMPARE(pendingSpy.at(0).at(1).toBool(), orgRequest);
        }
        QCOMPARE(st.error(), error);
        // Only a sign-in may leave a token behind. Every other row must leave the Api, the
        // credential store and the key-value store empty.
        if (home)
            QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>("tok-r"));
        else
            verifyNothingStored();
    }

    // pendingNotice picks one of three texts. With orgRequest true it uses the organisation text
    // with the name inserted; an empty name leaves two spaces in a row. With orgRequest false, a
    // name gives the member text and no name gives the account text.
    void pendingNoticeChoice_data() {
        QTest::addColumn<QString>("org");
        QTest::addColumn<bool>("orgRequest");
        QTest::addColumn<QString>("text");
        QTest::newRow("organisation waits")
            << "Acme" << true << "The organisation Acme is waiting for approval. We will let you know by e-mail when it is ready.";
        QTest::newRow("organisation waits, no name")
            << "" << true << "The organisation  is waiting for approval. We will let you know by e-mail when it is ready.";
        QTest::newRow("member of an organisation")
            << "Acme" << false << "Your account in Acme is waiting for an administrator's approval.";
        QTest::newRow("account") << "" << false
                                 << "Your account is waiting for approval. We will let you know by e-mail when it is ready.";
    }
    void pendingNoticeChoice() {
        QFETCH(QString, org);
        QFETCH(bool, orgRequest);
        QFETCH(QString, text);
        QCOMPARE(pendingNotice(org, orgRequest), text);
    }

    // otpDigits keeps only the characters 0-9, at most six of them. For example, "123 456" becomes
    // "123456", "12ab3" becomes "123", and "1234567" keeps the first six. The row named for other
    // digits keeps nothing.
    void codeFieldKeepsSixDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("pasted with a space") << "123 456" << "123456";
        QTest::newRow("letters") << "12ab3" << "123";
        QTest::newRow("seventh digit") << "1234567" << "123456";
        QTest::newRow("other digits") << "١٢٣" << "";
    }
    void codeFieldKeepsSixDigits() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(otpDigits(typed), kept);
    }

    // Runs the reset flow in one ForgotState. The e-mail check blocks the code request. The
    // accepted e-mail is trimmed and lowercased. The new password's length is checked at the code
    // step, and the request count staying at 1 proves the refusal is local. The new password then
    // goes out untrimmed, with its spaces.
    void resetChecksThePasswordInTheCodeStep() {
        srv->on("POST", "/api/auth/forgot/start", Response::json(200, R"({"sent":true})"));
        srv->on("POST", "/api/auth/forgot/verify", Response::json(200, kSession));
        ForgotState st;
        st.setEmail("ann");
        run(st.sendCode());
        QCOMPARE(st.error(), "Please fill in every field and enter a valid e-mail address.");
        QCOMPARE(srv->count(), size_t(0));

        st.setEmail(" ANN@example.com ");
        run(st.sendCode());
        QVERIFY(st.codeSent());
        QCOMPARE(srv->last().body, R"({"email":"ann@example.com"})");

        // Six digits with no spaces, so the code reaches the body unchanged.
        st.setCode("654321");
        st.setNewPassword("1234567");
        run(st.resetPassword());
        QCOMPARE(st.error(), "The password needs at least 8 characters.");
        QCOMPARE(srv->count(), size_t(1));

        st.setNewPassword(" new-pass ");
        run(st.resetPassword());
        QCOMPARE(srv->last().body, R"({"email":"ann@example.com","code":"654321","newPassword":" new-pass "})");
        // A session reply from the reset signs in just as sign-up does: one reset, and the token
        // is stored.
        QCOMPARE(resets->count(), 1);
        QCOMPARE(run(plat::Platform::i().credentials().read("token")), std::optional<QString>("tok-r"));
    }

    // resetPassword is called without sendCode first, and the verify request still goes out. A
    // bare pending reply gives an empty organisation and false, with no reset and nothing stored.
    void resetOfAWaitingAccountShowsTheNotice() {
        srv->on("POST", "/api/auth/forgot/verify", Response::json(200, R"({"pending":true})"));
        ForgotState st;
        QSignalSpy pendingSpy(&st, &AuthFormState::pending);
        st.setEmail("ann@example.com");
        st.setNewPassword("12345678");
        run(st.resetPassword());
        QCOMPARE(pendingSpy.count(), 1);
        QCOMPARE(pendingSpy.at(0).at(0).toString(), "");
        QCOMPARE(pendingSpy.at(0).at(1).toBool(), false);
        QCOMPARE(resets->count(), 0);
        verifyNothingStored();
    }

    // The screen itself: the form step's button, the code field, and the notice taking the
    // screen's place on the stack.
    void signUpScreenWalksThroughToTheNotice() {
        srv->on("POST", "/api/auth/register/start", Response::json(200, R"({"sent":true})"));
        // The reply has both an organisation and orgPending true, so the notice must be the
        // organisation text.
        srv->on("POST", "/api/auth/register/verify", Response::json(200, R"({"pending":true,"org":"Acme","orgPending":true})"));
        QQuickView view;
        QQuickItem *stackView = nullptr, *screen = nullptr;
        RegisterState *st = nullptr;
        showRegister(view, stackView, screen, st);
        // Stops here if a check inside showRegister failed, since that failure only returned from
        // the helper.
        if (QTest::currentTestFailed()) return;

        // Only the type goes through the screen's button. The other fields are set on the state,
        // and the send button is then clicked for real.
        click(&view, findItem(screen, "type_org"));
        QCOMPARE(st->type(), "org");
        st->setOrgName("Acme");
        st->setName("Ann");
        st->setEmail("ann@example.com");
        st->setPassword("12345678");
        click(&view, findItem(screen, "sendCode"));
        // The code field is found only once it is visible, so this waits for the screen to switch
        // to the code step.
        QTRY_VERIFY(findItem(screen, "otp"));
        QCOMPARE(srv->count(), size_t(1));

        // The code field takes the focus when it appears: typing goes there without a click,
        // letters and a seventh digit are refused, and the sixth digit sends the code.
        QTRY_VERIFY(view.activeFocusItem() && view.activeFocusItem()->objectName() == "otpInput");
        // Iterates the eight characters of the QByteArray; its size excludes the terminator. The
        // 'a' and the space are refused, the six digits give "123456", and the sixth digit
        // triggers the verify request.
        for (const char c : QByteArray("12a3 456")) QTest::keyClick(&view, c);
        QCOMPARE(st->code(), "123456");
        QTRY_COMPARE(srv->count(), size_t(2));
        // The pending screen replaces the sign-up screen rather than being pushed, so the depth
        // stays at 1.
        QTRY_COMPARE(stackView->property("currentItem").value<QObject *>()->objectName(), "PendingScreen");
        QCOMPARE(stackView->property("depth").toInt(), 1);
        QCOMPARE(srv->last().body, R"({"email":"ann@example.com","code":"123456"})");
        auto *notice = findItem(stackView->property("currentItem").value<QQuickItem *>(), "notice");
        QTRY_VERIFY(notice);
        QCOMPARE(notice->property("text").toString(),
                 "The organisation Acme is waiting for approval. We will let you know by e-mail when it is ready.");
        // The host StackView has no QObject parent, so it is deleted here while the view still
        // exists.
        delete stackView;
    }

    // A sign-up the client refuses puts the keyboard in the field that is wrong, and sends
    // nothing.
    void refusedSignUpFocusesTheWrongField_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("org");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("field");
        QTest::newRow("no name") << "personal" << "" << "  " << "ann@example.com" << "12345678" << "nameInput";
        QTest::newRow("no @") << "personal" << "" << "Ann" << "ann.example.com" << "12345678" << "emailInput";
        QTest::newRow("no organisation") << "org" << " " << "Ann" << "ann@example.com" << "12345678" << "orgNameInput";
        QTest::newRow("short password") << "personal" << "" << "Ann" << "ann@example.com" << "1234567" << "passwordInput";
    }
    void refusedSignUpFocusesTheWrongField() {
        QFETCH(QString, type);
        QFETCH(QString, org);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, field);
        QQuickView view;
        QQuickItem *stackItem = nullptr, *screen = nullptr;
        RegisterState *st = nullptr;
        showRegister(view, stackItem, screen, st);
        if (QTest::currentTestFailed()) return;
        // Adopted only after the failure check. Because it is declared after the view, it is
        // destroyed before the view, including when a later check returns early.
        std::unique_ptr<QQuickItem> stackView(stackItem);
        st->setType(type);
        st->setOrgName(org);
        st->setName(name);
        st->setEmail(email);
        st->setPassword(password);
        // The keyboard starts elsewhere: on the send button.
        QQuickItem *send = findItem(screen, "sendCode");
        QVERIFY(send);
        // Focus starts on the send button, so a move of focus into the named field can be
        // observed.
        send->forceActiveFocus();
        click(&view, send);
        QTRY_VERIFY(!st->error().isEmpty());
        // activeFocusItem can be null; an empty name is compared then.
        QTRY_COMPARE(view.activeFocusItem() ? view.activeFocusItem()->objectName() : QString(), field);
        QCOMPARE(srv->count(), size_t(0));
    }

    // The verify reply is held back by 100 ms. The state is destroyed while its task still exists,
    // and driving the task afterwards must not reset the navigation.
    void replyAfterTheScreenClosedChangesNothing() {
        // The handler form of on() builds a Response per request, here with delayMs set.
        srv->on("POST", "/api/auth/register/verify", [](const devserver::Request &) {
            Response r = Response::json(200, kSession);
            r.delayMs = 100;
            return r;
        });
        auto st = std::make_unique<RegisterState>();
        st->setEmail("ann@example.com");
        // Only the returned task is kept; the RegisterState is destroyed before the task is run.
        auto task = st->verifyCode();
        st.reset();
        run(std::move(task));
        QCOMPARE(resets->count(), 0);
    }
};

QTEST_MAIN(TstRegistration)
#include "tst_registration.moc"
