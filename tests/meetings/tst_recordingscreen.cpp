// The recording screen with the fake capture and a manual clock, against the stand-in: the
// compact bar once recording runs, stop and summarise with the duration, the choice when
// chunks are still waiting, the microphone errors, empty transcript lines, the app lock
// leaving the compact bar, and (with TOVIMBRA_SHOTS set to a folder) pictures of the view.
#include <QAccessible>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/account/applock.h"
#include "app/core/desktopwindow.h"
#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "app/meetings/recordingstate.h"
#include "support/smalldisk.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root) return nullptr;
    if (root->objectName() == name && root->isVisible()) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name)) return found;
    return nullptr;
}
const QVariantMap kSession{{QStringLiteral("id"), QStringLiteral("s1")},
                           {QStringLiteral("title"), QStringLiteral("Weekly product sync with design")}};
}  // namespace

class TstRecordingScreen : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    std::shared_ptr<fakes::AudioCapture> capture;
    std::shared_ptr<fakes::WindowControl> window;
    std::shared_ptr<ManualRecClock> clock;
    // Each test records into a temporary folder of its own: chunks one test leaves behind
    // would be taken up by the next recording of the same session.
    std::unique_ptr<QTemporaryDir> tmp;

    void step(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 50) {
            if (capture->last()) capture->last()->feed(50);
            clock->advance(50);
        }
    }
    int finishBody() {
        for (const auto &r : lb.srv->requests())
            if (r.path == "/api/sessions/s1/finish")
                return QJsonDocument::fromJson(QByteArray::fromStdString(r.body)).object().value("durationSec").toInt(-1);
        return -1;
    }

    // The recording screen of kSession in a window of that size, shown; nothing when it failed.
    std::unique_ptr<QQuickView> showScreen(QSize size = QSize(480, 892)) {
        auto v = std::make_unique<QQuickView>();
        v->engine()->addImportPath("qrc:/");
        v->setResizeMode(QQuickView::SizeRootObjectToView);
        v->resize(size);
        v->setInitialProperties({{"session", kSession}});
        v->setSource(QUrl("qrc:/Tovimbra/RecordingScreen.qml"));
        if (v->status() != QQuickView::Ready) {
            qWarning() << v->errors();
            return nullptr;
        }
        v->show();
        if (!QTest::qWaitForWindowExposed(v.get())) return nullptr;
        return v;
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        qputenv("TMPDIR", tmp->path().toUtf8());
        lb.start();
        lb.signIn();
        capture = std::make_shared<fakes::AudioCapture>();
        plat::Platform::i().install<plat::AudioCapture>(capture);
        window = std::make_shared<fakes::WindowControl>();
        plat::Platform::i().install<plat::WindowControl>(window);
        DesktopWindow::i().reset();
        clock = std::make_shared<ManualRecClock>();
        RecClock::setInstance(clock);
        lb.srv->on("GET", "/api/sessions/s1",
                   Response::json(200, R"({"session":{"id":"s1"},"segments":[{"idx":0,"startSec":0,"endSec":30,)"
                                       R"("text":"We agreed the launch moves to May."},{"idx":1,"startSec":30,"text":""}]})"));
        lb.srv->on("POST", "/api/sessions/s1/finish", Response::json(200, R"({"ok":true})"));
    }
    void cleanup() {
        if (AppLock::i().hasPin()) run(AppLock::i().clear());
        RecClock::setInstance(nullptr);
        lb.stop();
        tmp.reset();
    }

    void compactThenStopAndSummarize() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"));
        RecordingState st;
        st.setSession(kSession);
        QSignalSpy finished(&st, &RecordingState::finished);
        st.begin();
        QTRY_VERIFY(!st.starting());
        QTRY_VERIFY(st.mini());
        QVERIFY(DesktopWindow::i().mini());
        QVERIFY(window->calls.contains(QStringLiteral("size 380x112")));
        step(42000);
        st.stop();
        for (int i = 0; i < 130 && finished.isEmpty(); ++i) {
            (void)QTest::qWaitFor([&] { return st.recorder()->pending() == 0 && !st.recorder()->flushing(); }, 5000);
            clock->advance(500);
        }
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!st.mini());  // the full window first
        QVERIFY(!DesktopWindow::i().mini());
        QCOMPARE(finishBody(), 42);
        QCOMPARE(finished.first().at(0).toString(), QStringLiteral("s1"));
    }

    // Chunks still waiting after the stop wait: nothing is finished until the user chooses;
    // finishing anyway keeps their files.
    void pendingChunksAsk() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(503, "{}"));
        RecordingState st;
        st.desktop = false;
        st.setSession(kSession);
        QSignalSpy asked(&st, &RecordingState::pendingLeft);
        QSignalSpy finished(&st, &RecordingState::finished);
        st.begin();
        QTRY_VERIFY(!st.starting());
        step(35000);
        st.stop();
        for (int i = 0; i < 130 && asked.isEmpty(); ++i) clock->advance(500);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(st.leftPending(), 2);
        QCOMPARE(finishBody(), -1);
        const auto queued = st.recorder()->queue();
        st.finishAnyway();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finishBody(), 35);
        for (const auto &c : queued) QVERIFY(QFileInfo::exists(c.file));
    }

    // The stop question counts what still waits, and goes once nothing does: the stop then
    // finishes as a drained one, without waiting for the user.
    void stopQuestionFollowsQueue() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(503, "{}"));
        auto v = showScreen();
        QVERIFY(v);
        auto *st = v->rootObject()->property("state").value<RecordingState *>();
        QVERIFY(st);
        QTRY_VERIFY(!st->starting());
        QSignalSpy asked(st, &RecordingState::pendingLeft);
        QSignalSpy finished(st, &RecordingState::finished);
        step(65000);
        st->stop();
        for (int i = 0; i < 200 && asked.isEmpty(); ++i) {
            QTest::qWait(0);
            clock->advance(500);
        }
        QCOMPARE(asked.size(), 1);
        QCOMPARE(st->leftPending(), 3);
        QPointer<QObject> ask = v->rootObject()->property("pendingAsk").value<QObject *>();
        QVERIFY(ask);
        QTRY_VERIFY(ask->property("opened").toBool());
        auto text = [](int n) { return I18n::instance().t(QStringLiteral("rec_pending_text"), {{QStringLiteral("n"), n}}); };
        QCOMPARE(ask->property("text").toString(), text(3));
        // One part goes through: the question says two.
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"), 1);
        clock->advance(LiveRecorder::kRetryMs);
        QTRY_COMPARE(st->leftPending(), 2);
        QTRY_COMPARE(ask->property("text").toString(), text(2));
        QCOMPARE(finishBody(), -1);
        // The rest goes: the question closes and the recording is finished with its length.
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"));
        for (int i = 0; i < 20 && finished.isEmpty(); ++i) {
            clock->advance(LiveRecorder::kRetryMs);
            QTest::qWait(50);
        }
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finishBody(), 65);
        QTRY_VERIFY(!ask || !ask->property("opened").toBool());
        QCOMPARE(st->recorder()->uploaded(), 3);
        QCOMPARE(lb.srv->count("POST", "/api/sessions/s1/finish"), size_t(1));
    }

    // Without the system's media framework the microphone is not even tried (it would be
    // missing from the list, which reads as refused): the screen says what is missing.
    void micErrors_data() {
        QTest::addColumn<bool>("media");
        QTest::addColumn<bool>("permission");
        QTest::addColumn<QString>("key");
        QTest::newRow("refused") << true << false << QStringLiteral("err_mic_denied");
        QTest::newRow("broken") << true << true << QStringLiteral("err_mic");
        QTest::newRow("no media framework") << false << false << QStringLiteral("err_media_missing");
    }
    void micErrors() {
        QFETCH(bool, media);
        QFETCH(bool, permission);
        QFETCH(QString, key);
        plat::Platform::i().install<plat::MediaFramework>(std::make_shared<fakes::MediaFramework>(media));
        const auto present = qScopeGuard([] { plat::Platform::i().uninstall<plat::MediaFramework>(); });
        capture->permission = permission;
        capture->failStarts = permission ? 1 : 0;
        RecordingState st;
        st.setSession(kSession);
        st.begin();
        QTRY_VERIFY(!st.starting());
        QCOMPARE(st.errorText(), I18n::instance().t(key));
        QVERIFY(!st.mini());
        QVERIFY(window->calls.filter(QStringLiteral("380x112")).isEmpty());
        if (!media) QVERIFY(capture->log.isEmpty());
        step(31000);
        QCOMPARE(lb.srv->count("POST", "/api/sessions/s1/chunks"), size_t(0));
    }

    void transcriptSkipsEmptyLines() {
        RecordingState st;
        st.setSession(kSession);
        QSignalSpy grew(&st, &RecordingState::segmentsGrew);
        run(st.loadSegs());
        QCOMPARE(st.segments().size(), 1);
        run(st.loadSegs());
        QCOMPARE(grew.size(), 1);  // the same count again does not scroll
    }

    void lockLeavesCompactBar() {
        RecordingState st;
        st.setSession(kSession);
        st.begin();
        QTRY_VERIFY(st.mini());
        st.appLocked();
        QTRY_VERIFY(!st.mini());
        QVERIFY(!DesktopWindow::i().mini());
    }

    // The real lock engaging (its idle time running out) while the screen shows the compact
    // bar: the view's connection to the lock brings the normal window back.
    void lockOnScreenLeavesCompactBar() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"));
        AppLock &lock = AppLock::i();
        QVERIFY(run(lock.setPin(QStringLiteral("135790"))));
        QVERIFY(!lock.locked());
        auto v = testenv::quickView(QStringLiteral("RecordingScreen"), {{QStringLiteral("session"), kSession}});
        QVERIFY(v->status() == QQuickView::Ready);
        auto *st = v->rootObject()->property("state").value<RecordingState *>();
        QTRY_VERIFY(st->mini());
        QTRY_VERIFY(DesktopWindow::i().mini());
        QVERIFY(window->calls.contains(QStringLiteral("size 380x112")));
        window->calls.clear();
        QVERIFY(lock.idleTimer().isActive());
        QMetaObject::invokeMethod(&lock.idleTimer(), "timeout");
        QVERIFY(lock.locked());
        QTRY_VERIFY(!DesktopWindow::i().mini());
        QTRY_VERIFY(!st->mini());
        QVERIFY(window->calls.contains(QStringLiteral("ontop off")));
        QVERIFY(window->calls.contains(QStringLiteral("size 480x892")));
    }

    // Escape in the compact bar asks before stopping; the question comes in the full window,
    // where its buttons fit, and keeping the recording sends no finish.
    void escapeInCompactBarAsksInTheFullWindow() {
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"));
        auto v = testenv::quickView(QStringLiteral("RecordingScreen"), {{QStringLiteral("session"), kSession}});
        QVERIFY(v->status() == QQuickView::Ready);
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        auto *st = v->rootObject()->property("state").value<RecordingState *>();
        QTRY_VERIFY(st->mini());
        QTRY_VERIFY(DesktopWindow::i().mini());
        // What Escape, Alt+Left and the back button run (the screen sits in no page stack here).
        QMetaObject::invokeMethod(v->rootObject(), "leave");
        QQuickItem *keep = nullptr;
        QTRY_VERIFY((keep = findItem(v->contentItem(), "keepButton")));
        QTRY_VERIFY(!st->mini());
        QTRY_VERIFY(!DesktopWindow::i().mini());
        QVERIFY(window->calls.contains(QStringLiteral("size 480x892")));
        QMetaObject::invokeMethod(keep, "clicked");
        QTRY_VERIFY(!findItem(v->contentItem(), "keepButton"));
        QCOMPARE(finishBody(), -1);
        QVERIFY(!st->stopping());
    }

    // The chunk folder's disk fills while the compact bar shows: the bar and then the full
    // view say so, naming the folder, in each language, and not as an input that stopped.
    void diskFullIsTold_data() {
        QTest::addColumn<QString>("lang");
        for (const char *l : {"th", "en", "zh", "ja", "de"}) QTest::newRow(l) << QString::fromLatin1(l);
    }
    void diskFullIsTold() {
        QFETCH(QString, lang);
        smalldisk::SmallDisk disk(2 * 1024 * 1024);
        if (!disk.mounted()) QSKIP("cannot mount a small file system here");
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const QString oldLang = I18n::instance().lang();
        auto restore = qScopeGuard([&] {
            run(I18n::instance().setLang(oldLang));
            if (oldTmp.isEmpty()) qunsetenv("TMPDIR");
            else qputenv("TMPDIR", oldTmp);
        });
        qputenv("TMPDIR", disk.path().toUtf8());
        run(I18n::instance().setLang(lang));
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(200, R"({"ok":true})"));
        auto v = showScreen(QSize(380, 112));
        QVERIFY(v);
        auto *st = v->rootObject()->property("state").value<RecordingState *>();
        QTRY_VERIFY(st->mini());
        step(3000);
        QVERIFY(!findItem(v->rootObject(), "miniDiskFull"));
        disk.fill();
        step(3000);
        const QString folder = QDir::toNativeSeparators(st->recorder()->folder());
        const QString whole = tx(QStringLiteral("rec_disk_full"), {{QStringLiteral("dir"), folder}});
        QVERIFY(whole.contains(folder));
        QTRY_VERIFY(findItem(v->rootObject(), "miniDiskFull"));
        QQuickItem *note = findItem(v->rootObject(), "miniDiskFull");
        QCOMPARE(note->property("text").toString(), tx(QStringLiteral("rec_disk_full_short")));
        QVERIFY(note->mapToScene(QPointF(note->width(), note->height())).x() <= 380);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(note);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), whole);
        QCOMPARE(a->role(), QAccessible::AlertMessage);
        st->showMini(false);
        QTRY_VERIFY(!st->mini());
        v->resize(480, 892);
        QTRY_VERIFY(findItem(v->rootObject(), "diskFull"));
        QCOMPARE(findItem(v->rootObject(), "diskFull")->property("text").toString(), whole);
        QVERIFY(!findItem(v->rootObject(), "interrupted"));
        disk.free();
        step(1000);
        QTRY_VERIFY(!findItem(v->rootObject(), "diskFull"));
    }

    void shots_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        for (const char *l : {"th", "en", "de", "ja", "zh"})
            for (bool d : {false, true}) QTest::newRow(QByteArray(l).append(d ? "-dark" : "-light").constData()) << l << d;
    }
    void shots() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        // Without TOVIMBRA_SHOTS only English in light is run, and nothing is saved.
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        if (dir.isEmpty() && (lang != QLatin1String("en") || dark)) QSKIP("pictures only when TOVIMBRA_SHOTS names a folder");
        if (!dir.isEmpty()) QDir().mkpath(dir);
        auto save = [&](QQuickView &v, const QString &name) { return dir.isEmpty() || v.grabWindow().save(name); };
        run(I18n::instance().setLang(lang));
        Theme::i().setDark(dark);
        Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
        lb.srv->on("POST", "/api/sessions/s1/chunks", Response::json(503, "{}"));
        const QString tag = dir + "/" + lang + (dark ? "-dark" : "-light");
        auto v = showScreen();
        QVERIFY(v);
        auto *st = v->rootObject()->property("state").value<RecordingState *>();
        QTRY_VERIFY(st->mini());
        v->resize(380, 112);
        step(3000);
        QTest::qWait(50);
        // Icon-only buttons: a screen reader reads each by its translated name.
        for (const auto &[name, key] : {std::pair{"miniPause", "pause"}, {"miniStop", "stop_and_summarize"}, {"miniExpand", "rec_expand"}}) {
            QQuickItem *button = findItem(v->rootObject(), name);
            QVERIFY2(button, name);
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(button);
            QVERIFY2(a, name);
            QCOMPARE(a->text(QAccessible::Name), tx(key));
        }
        QVERIFY(save(*v, tag + "-recbar.png"));
        st->showMini(false);
        QTRY_VERIFY(!st->mini());
        v->resize(480, 892);
        step(33000);
        run(st->loadSegs());
        QTRY_VERIFY(findItem(v->rootObject(), "netWarn"));
        QTest::qWait(50);
        QVERIFY(findItem(v->rootObject(), "pauseButton")->isEnabled());
        QTRY_VERIFY(findItem(v->rootObject(), "transcript"));
        QVERIFY(save(*v, tag + "-recording.png"));
    }
};

QTEST_MAIN(TstRecordingScreen)
#include "tst_recordingscreen.moc"
