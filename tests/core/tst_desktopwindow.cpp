// The window modes through a window control that records its calls.
#include <QtTest>

#include "app/core/desktopwindow.h"
#include "support/fakes.h"
#include "support/testenv.h"

using testenv::run;

namespace {
// The call sequence that fixes a window at one size. The wide 100x60 to 10000x10000 limits are set
// before the size call, then min and max are pinned to the new size and resizing is turned off.
QStringList lockCalls(const QString &size) {
    return {"resizable on", "min 100x60", "max 10000x10000", "size " + size, "min " + size, "max " + size,
            "resizable off"};
}
}  // namespace

class TstDesktopWindow : public QObject {
    Q_OBJECT
    std::shared_ptr<fakes::WindowControl> wc;

private slots:
    // A new recording fake for every test. The singleton is reset so each test starts out of
    // compact mode with nothing recorded.
    void init() {
        wc = std::make_shared<fakes::WindowControl>();
        plat::Platform::i().install<plat::WindowControl>(wc);
        DesktopWindow::i().reset();
    }
    // Leaves no window control installed for the next test or for other code.
    void cleanup() { plat::Platform::i().uninstall<plat::WindowControl>(); }

    // The normal window: pinned, its height cut to the work area below the title bar, centred
    // with the title bar on screen.
    void initPinsAndCentres_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("position");
        // Without a frame the height is capped at 892. Centring gives x = (1920 - 480) / 2 = 720
        // and y = (1040 - 892) / 2 = 74.
        QTest::newRow("large display") << QRect(0, 0, 1920, 1040) << QMargins() << "480x892" << "position 720,74";
        // The frame adds 2 to the width and 31 to the height. So x = (1920 - 482) / 2 = 719, and y
        // = (1040 - 923) / 2 = 58.5, truncated to 58.
        QTest::newRow("frame counts when centring")
            << QRect(0, 0, 1920, 1040) << QMargins(1, 30, 1, 1) << "480x892" << "position 719,58";
        QTest::newRow("laptop: height cut, title bar at the top")
            << QRect(0, 0, 1366, 728) << QMargins(1, 30, 1, 1) << "480x697" << "position 442,0";
        QTest::newRow("panel above: stays below it")
            << QRect(0, 32, 1366, 736) << QMargins(0, 28, 0, 0) << "480x708" << "position 443,32";
        QTest::newRow("second display to the right")
            << QRect(1920, 0, 2560, 1400) << QMargins() << "480x892" << "position 2960,254";
    }
    void initPinsAndCentres() {
        QFETCH(QRect, area);
        QFETCH(QMargins, frame);
        QFETCH(QString, size);
        QFETCH(QString, position);
        wc->area = area;
        wc->frame = frame;
        run(DesktopWindow::i().init());
        const QStringList expected =
            QStringList{"init", "maximizable off", "workarea", "frame"} + lockCalls(size) + QStringList{position};
        QCOMPARE(wc->calls, expected);
        QVERIFY(!DesktopWindow::i().mini());
    }

    void compactModeAndBack() {
        wc->area = QRect(0, 27, 1920, 1013);
        QSignalSpy spy(&DesktopWindow::i(), &DesktopWindow::miniChanged);
        run(DesktopWindow::i().enterMini());
        QVERIFY(DesktopWindow::i().mini());
        // Compact mode is 380x112 at the area's top right: x = 1920 - 380 = 1540, y = 27.
        const QStringList enter = QStringList{"titlebar hidden"} + lockCalls("380x112") +
                                  QStringList{"ontop on", "allworkspaces on", "workarea", "position 1540,27"};
        QCOMPARE(wc->calls, enter);
        wc->calls.clear();
        run(DesktopWindow::i().exitMini());
        QVERIFY(!DesktopWindow::i().mini());
        // Back to 480x892 centred, with y = 27 + (1013 - 892) / 2 = 87, truncated. The miniChanged
        // spy sees one emission per switch.
        const QStringList exit = QStringList{"ontop off", "allworkspaces off", "titlebar normal", "workarea", "frame"} +
                                 lockCalls("480x892") + QStringList{"position 720,87"};
        QCOMPARE(wc->calls, exit);
        QCOMPARE(spy.count(), 2);
    }

    // exitMini outside compact mode and a second enterMini inside it make no window calls.
    void wrongStateDoesNothing() {
        run(DesktopWindow::i().exitMini());
        QVERIFY(wc->calls.isEmpty());
        run(DesktopWindow::i().enterMini());
        wc->calls.clear();
        run(DesktopWindow::i().enterMini());
        QVERIFY(wc->calls.isEmpty());
        QVERIFY(DesktopWindow::i().mini());
    }

    // The flag switches before the first window call: a failing call leaves it switched, and
    // the way back still works.
    void failureMidwayLeavesTheModeSwitched() {
        wc->failAt = "ontop on";
        QVERIFY_THROWS_EXCEPTION(plat::PlatformError, run(DesktopWindow::i().enterMini()));
        QVERIFY(DesktopWindow::i().mini());
        // The failing call is recorded and then throws, so nothing after it runs.
        QCOMPARE(wc->calls.last(), "ontop on");
        wc->failAt.clear();
        wc->calls.clear();
        run(DesktopWindow::i().exitMini());
        QVERIFY(!DesktopWindow::i().mini());
        QCOMPARE(wc->calls.first(), "ontop off");
    }

    void withoutWindowControlTheCallFails() {
        plat::Platform::i().uninstall<plat::WindowControl>();
        // With no WindowControl installed, init fails with PlatformError instead of changing any
        // state.
        QVERIFY_THROWS_EXCEPTION(plat::PlatformError, run(DesktopWindow::i().init()));
    }

    void dragGoesToTheWindow() {
        // Called synchronously, without run, and passed to the window control once.
        DesktopWindow::i().startDrag();
        QCOMPARE(wc->drags, 1);
    }
};

QTEST_MAIN(TstDesktopWindow)
#include "tst_desktopwindow.moc"
