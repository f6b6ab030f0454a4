// The voice sheet's state with the fake capture and a manual clock, against the stand-in:
// typed and spoken sentences on the wire, too short, the 30 s limit, the backend's
// "voice_not_heard", presses while a start is under way, and no recording left behind.
#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "app/meetings/voicecreatestate.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

// Each test builds its own VoiceCreateState, while these fields are shared: init runs before every
// test to restart the loopback server, sign in, install a fresh fake capture and set the canned
// parse reply, and cleanup stops the server.
class TstVoiceCreate : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    // Replaced in each init and installed on the platform, so every test starts with an empty log
    // and no recordings; talk feeds whatever capture->last() returns.
    std::shared_ptr<fakes::AudioCapture> capture;
    // Tests that record point st.clock here, so recorded time moves only when talk advances it.
    ManualRecClock clock;
    // Holds host.qml, and init points TMPDIR at it.
    QTemporaryDir tmp;

    // Walks the given span in 50 ms steps, feeding 50 to the latest recording and then advancing
    // the clock by 50. For example, 600 ms is 12 steps. With no recording, only the clock moves.
    void talk(VoiceCreateState &st, qint64 ms) {
        for (qint64 t = 0; t < ms; t += 50) {
            if (capture->last()) capture->last()->feed(50);
            clock.advance(50);
        }
        Q_UNUSED(st);
    }
    // Counts the parse calls in the server's request log; each comparison adds 0 or 1.
    size_t parses() const {
        size_t n = 0;
        for (const auto &r : lb.srv->requests()) n += r.path == "/api/events/parse";
        return n;
    }

    // The sheet in a plain window, opened, its microphone button shown.
    void showSheet(QQuickView &v) {
        const QString qml = tmp.filePath("host.qml");
        QFile f(qml);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The timer opens the sheet 10 ms after the root loads, once it is in a window.
        f.write("import QtQuick\nimport Tovimbra\nRectangle { color: C.page; VoiceCreateSheet { id: s } "
                "Timer { running: true; interval: 10; onTriggered: s.open() } }\n");
        f.close();
        // Lets the engine resolve "import Tovimbra" from the resource tree.
        v.engine()->addImportPath("qrc:/");
        v.setResizeMode(QQuickView::SizeRootObjectToView);
        v.resize(480, 892);
        v.setSource(QUrl::fromLocalFile(qml));
        // QVERIFY here leaves only this helper, which is why callers check
        // QTest::currentTestFailed afterwards.
        QVERIFY2(v.status() == QQuickView::Ready, qPrintable(QDebug::toString(v.errors())));
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // Waits until the opened sheet has built its microphone button.
        QTRY_VERIFY(v.contentItem()->findChild<QQuickItem *>("micButton"));
    }

private slots:
    void init() {
        // Set before anything else runs, so temporary files made during the test fall under tmp.
        qputenv("TMPDIR", tmp.path().toUtf8());
        lb.start();
        lb.signIn();
        capture = std::make_shared<fakes::AudioCapture>();
        plat::Platform::i().install<plat::AudioCapture>(capture);
        // Every parse succeeds unless a test registers another reply.
        lb.srv->on("POST", "/api/events/parse",
                   Response::json(200, R"({"event":{"name":"Board meeting","kind":"MEETING"},"text":"Board meeting"})"));
    }
    void cleanup() { lb.stop(); }

    void typedSentence() {
        VoiceCreateState st;
        QSignalSpy done(&st, &VoiceCreateState::done);
        // A sentence of only spaces makes no request at all.
        run(st.sendText(QStringLiteral("   ")));
        QCOMPARE(parses(), size_t(0));
        // The body shows that the surrounding spaces are trimmed before sending, and "heard"
        // carries the trimmed text.
        run(st.sendText(QStringLiteral("  Board meeting ")));
        QCOMPARE(lb.srv->last().body, std::string(R"({"text":"Board meeting"})"));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toMap().value("heard").toString(), QStringLiteral("Board meeting"));
    }

    void tooShortSendsNothing() {
        VoiceCreateState st;
        st.clock = &clock;
        run(st.toggleRec());
        QCOMPARE(st.phase(), QStringLiteral("listening"));
        const QString file = st.path();
        // 600 ms is 12 steps of audio, which the state rejects as too short; the file recorded so
        // far must also be gone.
        talk(st, 600);
        run(st.stopRec());
        QCOMPARE(st.error(), I18n::instance().t("voice_too_short"));
        QCOMPARE(parses(), size_t(0));
        QVERIFY(!QFileInfo::exists(file));
    }

    // Without the system's media framework the button says what is missing and nothing is
    // recorded or sent; a typed sentence still goes out.
    void withoutTheMediaFrameworkTypingStillWorks() {
        // A media framework that reports itself absent; the scope guard uninstalls it so later
        // tests run without it.
        plat::Platform::i().install<plat::MediaFramework>(std::make_shared<fakes::MediaFramework>(false));
        const auto present = qScopeGuard([] { plat::Platform::i().uninstall<plat::MediaFramework>(); });
        VoiceCreateState st;
        st.clock = &clock;
        run(st.toggleRec());
        QCOMPARE(st.phase(), QStringLiteral("idle"));
        QCOMPARE(st.error(), I18n::instance().t("err_media_missing"));
        // An empty log means the capture was never started.
        QVERIFY(capture->log.isEmpty());
        talk(st, 2000);
        QCOMPARE(parses(), size_t(0));
        QSignalSpy done(&st, &VoiceCreateState::done);
        run(st.sendText(QStringLiteral("Board meeting")));
        QCOMPARE(parses(), size_t(1));
        QCOMPARE(done.size(), 1);
    }

    // Thirty seconds end the recording by themselves; the sentence goes out as cmd.m4a and
    // its file is deleted after.
    void stopsAtThirtySeconds() {
        VoiceCreateState st;
        st.clock = &clock;
        QSignalSpy done(&st, &VoiceCreateState::done);
        run(st.toggleRec());
        const QString file = st.path();
        QVERIFY(QFileInfo(file).fileName().startsWith("cmd_"));
        // Recordings of spoken sentences are made with noise suppression off.
        QVERIFY(!capture->lastSettings.noiseSuppress);
        talk(st, 5000);
        // 5000 ms is 100 steps; the status shows elapsed time against the 0:30 limit.
        QCOMPARE(st.status(), I18n::instance().t("voice_listening") + "  0:05 / 0:30");
        // 25000 more brings the total to 30000 ms, the limit, so the recording stops and is sent
        // without stopRec.
        talk(st, 25000);
        // QTRY because the send finishes after the stop, not inside talk.
        QTRY_COMPARE(done.size(), 1);
        const auto parts = lb.srv->last().parts();
        QCOMPARE(parts.size(), size_t(1));
        QCOMPARE(parts[0].name, std::string("audio"));
        QCOMPARE(parts[0].filename.value_or(""), std::string("cmd.m4a"));
        QVERIFY(!QFileInfo::exists(file));
    }

    void notHeard_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key");
        QTest::newRow("not heard") << 422 << QStringLiteral("voice_not_heard");
        QTest::newRow("server") << 500 << QStringLiteral("err_generic");
    }
    void notHeard() {
        QFETCH(int, status);
        QFETCH(QString, key);
        lb.srv->on("POST", "/api/events/parse",
                   Response::json(status, status == 422 ? R"({"error":"voice_not_heard"})" : R"({"error":"boom"})"));
        VoiceCreateState st;
        run(st.sendText(QStringLiteral("hm")));
        QCOMPARE(st.phase(), QStringLiteral("idle"));
        // A 422 maps to its own text; for a 500, any non-empty error passes.
        if (status == 422)
            QCOMPARE(st.error(), I18n::instance().t(key));
        else
            QVERIFY(!st.error().isEmpty());
    }

    // Presses while the microphone is being opened change nothing; closing the sheet while
    // listening deletes the recording.
    void pressesWhileStartingAndClose() {
        // With holdStarts set, a start waits until releaseStart, so the toggles below arrive while
        // the first start is still under way.
        capture->holdStarts = true;
        QString file;
        {
            VoiceCreateState st;
            st.clock = &clock;
            st.toggle();
            st.toggle();
            st.toggle();
            capture->holdStarts = false;
            capture->last()->releaseStart();
            QTRY_COMPARE(st.phase(), QStringLiteral("listening"));
            // Three presses during the pending start still produce exactly one start.
            QCOMPARE(capture->log.filter("start").size(), 1);
            file = st.path();
            talk(st, 2000);
            QVERIFY(QFileInfo::exists(file));
        }
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(parses(), size_t(0));
    }

    // The example tiles are reached with Tab and sent with Return or Space, like a tap.
    void examplesWithTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }
    void examplesWithTheKeyboard() {
        QFETCH(int, key);
        // English makes the first example tile's text match the body expected below.
        run(I18n::instance().setLang(QStringLiteral("en")));
        QQuickView v;
        showSheet(v);
        if (QTest::currentTestFailed()) return;
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = testenv::findVisible(v.contentItem(), "voiceExample_1")));
        // Up to 12 Tab presses, stopping as soon as the tile has focus.
        for (int i = 0; i < 12 && !tile->hasActiveFocus(); ++i) QTest::keyClick(&v, Qt::Key_Tab);
        QVERIFY(tile->hasActiveFocus());
        QTest::keyClick(&v, Qt::Key(key));
        QTRY_COMPARE(parses(), size_t(1));
        QCOMPARE(lb.srv->last().body, std::string(R"({"text":"Customer seminar this Friday at the riverside hotel"})"));
    }

    // The sheet as a real view: its controls are there and named; with TOVIMBRA_SHOTS set,
    // pictures in every language, light and dark.
    void sheetView_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        // Five languages times light and dark gives ten rows; without TOVIMBRA_SHOTS only en-light
        // runs.
        for (const char *l : {"th", "en", "de", "ja", "zh"})
            for (bool d : {false, true}) QTest::newRow(QByteArray(l).append(d ? "-dark" : "-light").constData()) << l << d;
    }
    void sheetView() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        if (dir.isEmpty() && (lang != QLatin1String("en") || dark)) QSKIP("pictures only when TOVIMBRA_SHOTS names a folder");
        run(I18n::instance().setLang(lang));
        Theme::i().setDark(dark);
        Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
        QQuickView v;
        showSheet(v);
        if (QTest::currentTestFailed()) return;
        QVERIFY(v.contentItem()->findChild<QQuickItem *>("voiceSkip"));
        // Gives the sheet 300 ms after it appears before the picture is taken.
        QTest::qWait(300);
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(v.grabWindow().save(dir + "/" + lang + (dark ? "-dark" : "-light") + "-voice.png"));
        }
    }
};

QTEST_MAIN(TstVoiceCreate)
#include "tst_voicecreate.moc"
