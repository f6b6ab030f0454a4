// The window modes on a real X11 window with a window manager (Xvfb + openbox from the test
// environment), checked from outside with xprop and xwininfo.
// test-lock: display
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include "app/core/desktopwindow.h"
#include "platform/platform.h"
#include "platform/windowcontrol.h"
#include "support/testenv.h"

using testenv::run;

namespace {
QString tool(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Seen {
    QRect geometry;   // client area, absolute
    QSize minSize, maxSize;
    QString state;    // _NET_WM_STATE
    QString desktop;  // _NET_WM_DESKTOP
    QList<uint> motif;  // _MOTIF_WM_HINTS: flags, functions, decorations, ...
    QString allowed;    // _NET_WM_ALLOWED_ACTIONS, as the window manager grants them
};

Seen look(WId id) {
    const QString wid = QString::number(id);
    const QString info = tool("xwininfo", {"-id", wid});
    const QString props = tool("xprop", {"-id", wid});
    auto num = [&](const QString &label) {
        const QRegularExpression re(QRegularExpression::escape(label) + ":\\s+(-?\\d+)");
        return re.match(info).captured(1).toInt();
    };
    Seen s;
    s.geometry = QRect(num("Absolute upper-left X"), num("Absolute upper-left Y"), num("Width"), num("Height"));
    const auto hint = [&](const QString &what) {
        const QRegularExpression re("program specified " + what + " size: (\\d+) by (\\d+)");
        const auto m = re.match(props);
        return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    };
    s.minSize = hint("minimum");
    s.maxSize = hint("maximum");
    s.state = QRegularExpression("_NET_WM_STATE\\(ATOM\\) = ([^\\n]*)").match(props).captured(1);
    s.desktop = QRegularExpression("_NET_WM_DESKTOP\\(CARDINAL\\) = (\\d+)").match(props).captured(1);
    const QString motif = QRegularExpression("_MOTIF_WM_HINTS\\(_MOTIF_WM_HINTS\\) = ([^\\n]*)").match(props).captured(1);
    for (const QString &v : motif.split(',', Qt::SkipEmptyParts)) s.motif.append(v.trimmed().toUInt(nullptr, 16));
    s.allowed = QRegularExpression("_NET_WM_ALLOWED_ACTIONS\\(ATOM\\) = ([^\\n]*)").match(props).captured(1);
    return s;
}

// The title bar offers no maximise button and the window manager no maximise action, while
// minimise and close stay. Motif hints: flags bit 0 = functions given, bit 1 = decorations
// given; functions ALL 0x1, MINIMIZE 0x8, MAXIMIZE 0x10, CLOSE 0x20; decorations ALL 0x1,
// MAXIMIZE 0x40.
QString maximiseOffered(const Seen &s) {
    if (s.motif.size() < 3) return QStringLiteral("no _MOTIF_WM_HINTS");
    const uint flags = s.motif[0], functions = s.motif[1], decorations = s.motif[2];
    if (!(flags & 0x1) || (functions & 0x1) || (functions & 0x10)) return QStringLiteral("the maximise function is on");
    if (!(flags & 0x2) || (decorations & 0x1) || (decorations & 0x40)) return QStringLiteral("the maximise button is on");
    if (!(functions & 0x8) || !(functions & 0x20)) return QStringLiteral("minimise or close went too");
    if (s.allowed.contains("MAXIMIZE")) return QStringLiteral("the window manager allows: ") + s.allowed;
    return {};
}
}  // namespace

class TstWindowX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("no X display in this environment");
    }

    void modesOnARealWindow() {
        QWindow window;
        window.setTitle("Tovimbra");
        window.setGeometry(10, 10, 480, 860);
        window.create();
        plat::Platform::i().install<plat::WindowControl>(std::make_shared<plat::QtWindowControl>(&window));
        DesktopWindow::i().reset();
        const QRect area = window.screen()->availableGeometry();

        // Pinned and centred before the first showing, as at start-up.
        run(DesktopWindow::i().init());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Seen s;
        QTRY_VERIFY((s = look(window.winId())).minSize.isValid());
        const int height = s.geometry.height();
        QCOMPARE(s.geometry.width(), 480);
        // The display is lower than the normal window: the height is cut so the window fits.
        QVERIFY2(height <= area.height() - 20 && height <= 892, qPrintable(QString::number(height)));
        QCOMPARE(s.minSize, QSize(480, height));
        QCOMPARE(s.maxSize, QSize(480, height));
        // Centred across (within the window manager's border), title bar on screen.
        QVERIFY2(qAbs(s.geometry.center().x() - area.center().x()) <= 2, qPrintable(QString::number(s.geometry.x())));
        QVERIFY(s.geometry.y() - window.frameMargins().top() >= area.y());
        QVERIFY(!s.state.contains("_NET_WM_STATE_ABOVE"));
        QTRY_VERIFY2((s = look(window.winId()), maximiseOffered(s).isEmpty()), qPrintable(maximiseOffered(s)));

        run(DesktopWindow::i().enterMini());
        QTRY_VERIFY((s = look(window.winId())).geometry.size() == QSize(380, 112) &&
                    s.state.contains("_NET_WM_STATE_ABOVE") && s.desktop == "4294967295" &&
                    s.geometry.topLeft() == QPoint(area.right() + 1 - 380, area.top()));
        QCOMPARE(s.minSize, QSize(380, 112));
        QCOMPARE(s.maxSize, QSize(380, 112));
        QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));

        run(DesktopWindow::i().exitMini());
        const auto normalAgain = [&] {
            s = look(window.winId());
            // The title bar is back, so the cut height follows the frame the manager now reports.
            return s.geometry.width() == 480 && s.geometry.height() > 112 && s.minSize == s.geometry.size() &&
                   s.maxSize == s.geometry.size() && !s.state.contains("_NET_WM_STATE_ABOVE") &&
                   s.desktop != "4294967295";
        };
        QTRY_VERIFY2_WITH_TIMEOUT(normalAgain(),
                                  qPrintable(QStringLiteral("%1x%2 state [%3] desktop %4")
                                                 .arg(s.geometry.width()).arg(s.geometry.height()).arg(s.state, s.desktop)),
                                  15000);
        QVERIFY(s.geometry.height() <= 892);
        QVERIFY(s.geometry.bottom() < area.bottom() + 1 + 2);
        QVERIFY(!window.flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!window.flags().testFlag(Qt::WindowMaximizeButtonHint));
        QTRY_VERIFY(qAbs(look(window.winId()).geometry.center().x() - area.center().x()) <= 2);
        // The title bar came back without its maximise button.
        QTRY_VERIFY2((s = look(window.winId()), maximiseOffered(s).isEmpty()), qPrintable(maximiseOffered(s)));
        plat::Platform::i().uninstall<plat::WindowControl>();
    }
};

int main(int argc, char **argv) {
    // The real window needs the X display of the test environment, whatever CTest set.
    const QByteArray display = qgetenv("TOVIMBRA_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QGuiApplication app(argc, argv);
    TstWindowX11 t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_window_x11.moc"
