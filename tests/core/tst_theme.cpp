// The theme: the system's light/dark setting (through a fake source, and the real desktop-portal
// reader against a stand-in portal on the private session bus), the palette in both themes,
// and the shipped fonts.
// test-lock: portal
#include <QtTest>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>
#include <future>

#include "app/core/theme.h"
#include "platform/platform.h"
#include "platform/themesource.h"
#include "support/fakes.h"
#include "support/testenv.h"

namespace {
// Object path and interface of the portal's settings; the fake portal is registered at kPath, and
// announce sends its signals from kPath on kIface.
const QString kPath = "/org/freedesktop/portal/desktop";
const QString kIface = "org.freedesktop.portal.Settings";

// The stand-in portal has a bus connection of its own, as the real one is another process.
QDBusConnection portalBus() {
    // Qt returns the existing connection when one of this name is already open, so every call
    // shares one connection that is separate from the one the reader under test uses.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-portal"));
}

// Answers Read("org.freedesktop.appearance", "color-scheme") like the desktop portal.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Value that Read returns for color-scheme; the portalReader rows map 1 to dark and 0 or 2 to
    // light.
    uint scheme = 0;
    bool doubleWrapped = false;  // older portals wrap the value twice
    // When false, every Read fails with NotFound, which the "setting unknown" row expects to read
    // as light.
    bool answers = true;
    // Counts every call, including calls from other clients on the same bus.
    int reads = 0;

public slots:
    // Qt fills the trailing QDBusMessage with the incoming call. On the error path,
    // setDelayedReply stops Qt's automatic reply, so the caller gets only the NotFound error and
    // the returned value is discarded.
    QDBusVariant Read(const QString &ns, const QString &key, const QDBusMessage &msg) {
        ++reads;
        if (!answers || ns != "org.freedesktop.appearance" || key != "color-scheme") {
            msg.setDelayedReply(true);
            portalBus().send(msg.createErrorReply("org.freedesktop.portal.Error.NotFound", "no"));
            return QDBusVariant(QVariant(0u));
        }
        const QVariant v = QVariant::fromValue(scheme);
        // With doubleWrapped, the variant holds another QDBusVariant, so a reader that unwraps
        // only once finds a variant instead of a number.
        return doubleWrapped ? QDBusVariant(QVariant::fromValue(QDBusVariant(v))) : QDBusVariant(v);
    }

public:
    // Emits SettingChanged(namespace, key, value) with the value boxed in a variant, as the
    // portal's signal carries it.
    void announce(const QString &ns, const QString &key, uint value) {
        QDBusMessage sig = QDBusMessage::createSignal(kPath, kIface, "SettingChanged");
        sig << ns << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        portalBus().send(sig);
    }
};
// A theme source that answers when told, as the portal answers some time after the ask.
class LateSource : public plat::ThemeSource {
public:
    // Only stores the callback, so no value reaches the theme until answer is called.
    void watch(std::function<void(bool dark)> onDark) override { m_onDark = std::move(onDark); }
    void answer(bool dark) {
        // Calling answer before watch does nothing.
        if (m_onDark) m_onDark(dark);
    }

private:
    std::function<void(bool)> m_onDark;
};
}  // namespace

class TstTheme : public QObject {
    Q_OBJECT
    FakePortal portal;
    // Set once in initTestCase; the portal tests skip when the connection, the object or the
    // service name could not be registered.
    bool portalOnBus = false;

    // Reads seventeen colours in a fixed order that matches the rows of paletteInBothThemes_data.
    // They are turned into #AARRGGBB strings so they compare as text. A compile error is printed
    // and returns an empty map, so the caller's checks then fail.
    QVariantMap palette(QQmlEngine &engine) {
        QQmlComponent c(&engine);
        c.setData(R"(import QtQuick
import Tovimbra
QtObject {
    property bool dark: C.dark
    property real t: C.t
    property var colors: [C.surface, C.accent, C.accentSoft, C.live, C.liveSoft, C.warn, C.warnSoft, C.info,
                          C.infoSoft, C.muted, C.line, C.sunk, C.page, C.onSurface, C.onAccent, C.purple, C.purpleSoft]
})",
                  QUrl("qrc:/palette-probe.qml"));
        std::unique_ptr<QObject> o(c.create());
        if (!o) {
            qWarning() << c.errorString();
            return {};
        }
        QStringList names;
        for (const QVariant &v : o->property("colors").toList()) names << v.value<QColor>().name(QColor::HexArgb);
        return {{"dark", o->property("dark")}, {"colors", names}};
    }

private slots:
    void initTestCase() {
        // With animation off, a change lands at once, which the palette checks rely on; the
        // blending tests switch it on themselves.
        Theme::i().setAnimated(false);
        QDBusConnection bus = portalBus();
        // Exporting all slots makes Read callable over D-Bus; owning the service name is what lets
        // the reader reach this object.
        portalOnBus = bus.isConnected() && bus.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots) &&
                      bus.registerService("org.freedesktop.portal.Desktop");
    }
    void cleanup() {
        // Removes the installed source and goes back to light, so changesBlend and
        // firstAnswerIsTakenWhole start from t == 0.
        plat::Platform::i().uninstall<plat::ThemeSource>();
        Theme::i().setDark(false);
    }

    void paletteInBothThemes_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QStringList>("colors");
        // Expected colours in the probe's order; the page colour is the thirteenth entry, which
        // changesBlend also uses.
        QTest::newRow("light") << false
                               << QStringList{"#ffffffff", "#ff0e6b5c", "#ffdcefe9", "#ffc8412f", "#fffbe3df", "#ffa86a00",
                                              "#fffbefd6", "#ff2f56b5", "#ffe2e9fb", "#ff5d6b66", "#ffd9dfdc", "#ffeaeeec",
                                              "#fff3f5f4", "#ff16211d", "#ffffffff", "#ff6a3fc2", "#ffece5fa"};
        QTest::newRow("dark") << true
                              << QStringList{"#ff161e1b", "#ff4fc2a9", "#ff16332c", "#fff07a66", "#ff3a1d18", "#ffe3a93c",
                                             "#ff3a2c10", "#ff8aa9f5", "#ff1c2744", "#ff95a39e", "#ff2a3632", "#ff1d2723",
                                             "#ff0f1513", "#ffe5ece9", "#ff0b1512", "#ffb69af0", "#ff2a2142"};
    }
    // The system's setting reaches the palette while running.
    void paletteInBothThemes() {
        QFETCH(bool, dark);
        QFETCH(QStringList, colors);
        auto source = std::make_shared<fakes::ThemeSource>();
        plat::Platform::i().install<plat::ThemeSource>(source);
        // watchSystem has to run after the source is installed, so the theme follows the fake and
        // not the real desktop.
        Theme::i().watchSystem();
        QQmlEngine engine;
        engine.addImportPath("qrc:/");
        source->setDark(dark);
        const QVariantMap p = palette(engine);
        QCOMPARE(p.value("dark").toBool(), dark);
        QCOMPARE(p.value("colors").toStringList(), colors);
        // Flipping after the first read shows that a change while running still reaches QML.
        source->setDark(!dark);
        QCOMPARE(palette(engine).value("dark").toBool(), !dark);
    }

    // With animation on, a change blends instead of jumping.
    void changesBlend() {
        Theme::i().setAnimated(true);
        QQmlEngine engine;
        engine.addImportPath("qrc:/");
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Tovimbra\nQtObject { property real t: C.t; property color page: C.page }",
                  QUrl("qrc:/blend-probe.qml"));
        std::unique_ptr<QObject> o(c.create());
        QVERIFY(o);
        QCOMPARE(o->property("t").toReal(), 0.0);
        Theme::i().setDark(true);
        // Checked before any event is processed: right after setDark, t must not have jumped to 1.
        QVERIFY(o->property("t").toReal() < 1.0);
        QTRY_VERIFY(o->property("t").toReal() > 0.0 && o->property("t").toReal() < 1.0);
        const QColor mid = o->property("page").value<QColor>();
        // The page colour must be neither the light page (#f3f5f4) nor the dark page (#0f1513)
        // from the palette rows, so it is a mix of the two.
        QVERIFY(mid != QColor("#f3f5f4") && mid != QColor("#0f1513"));
        QTRY_COMPARE(o->property("t").toReal(), 1.0);
        QCOMPARE(o->property("page").value<QColor>(), QColor("#0f1513"));
        Theme::i().setAnimated(false);
    }

    void noPortalMeansLight() {
        QDBusConnection bus = portalBus();
        if (!portalOnBus) QSKIP("no session bus in this environment");
        // The reader then finds no portal on the bus; the guard puts the name back even when a
        // check fails, so later cases find the portal again.
        bus.unregisterService("org.freedesktop.portal.Desktop");
        const auto back = qScopeGuard([&] { bus.registerService("org.freedesktop.portal.Desktop"); });
        QList<bool> seen;
        plat::SystemThemeSource source;
        source.watch([&](bool d) { seen << d; });
        // Exactly one report, and it is light.
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.first(), false);
    }

    void portalReader_data() {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("doubleWrapped");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("dark");
        QTest::newRow("prefer dark") << 1u << false << true << true;
        QTest::newRow("prefer dark, older portal") << 1u << true << true << true;
        QTest::newRow("prefer light") << 2u << false << true << false;
        QTest::newRow("no preference") << 0u << false << true << false;
        QTest::newRow("setting unknown") << 1u << false << false << false;
    }
    void portalReader() {
        QFETCH(uint, scheme);
        QFETCH(bool, doubleWrapped);
        QFETCH(bool, answers);
        QFETCH(bool, dark);
        if (!portalOnBus) QSKIP("no session bus in this environment");
        portal.scheme = scheme;
        portal.doubleWrapped = doubleWrapped;
        portal.answers = answers;
        // Reset per row, because the portal object is shared by every case.
        portal.reads = 0;

        QList<bool> seen;
        {
            // Scoped so that this source and its signal watch are gone before the next row starts.
            plat::SystemThemeSource source;
            source.watch([&](bool d) { seen << d; });
            QTRY_COMPARE(seen.size(), 1);
            QCOMPARE(seen.first(), dark);
            QVERIFY(portal.reads >= 1);  // other programs on the test bus may ask too
            // A change of the setting is announced and followed.
            portal.announce("org.freedesktop.appearance", "color-scheme", dark ? 0u : 1u);
            QTRY_COMPARE(seen.size(), 2);
            QCOMPARE(seen.last(), !dark);
            // Other settings are not ours.
            const qsizetype heard = seen.size();
            portal.announce("org.freedesktop.appearance", "accent-color", 1u);
            portal.announce("org.gnome.desktop.interface", "color-scheme", 1u);
            // The two unrelated announcements go out first on the same connection, and D-Bus keeps
            // one sender's order. So exactly one more report, the value of this line, shows that
            // the other two were ignored.
            portal.announce("org.freedesktop.appearance", "color-scheme", dark ? 1u : 0u);
            QTRY_COMPARE(seen.size(), heard + 1);
            QCOMPARE(seen.last(), dark);
        }
    }

    // The system's first answer is how the window starts: start-up waits for it (for a
    // while), and the palette takes it at once instead of blending from light; later changes
    // blend.
    void firstAnswerIsTakenWhole_data() {
        QTest::addColumn<bool>("late");  // the answer comes after start-up stopped waiting
        QTest::newRow("answer in time") << false;
        QTest::newRow("answer after the wait") << true;
    }
    void firstAnswerIsTakenWhole() {
        QFETCH(bool, late);
        Theme::i().setAnimated(true);
        // Restores the default even when a check returns early.
        const auto back = qScopeGuard([] { Theme::i().setAnimated(false); });
        auto source = std::make_shared<LateSource>();
        plat::Platform::i().install<plat::ThemeSource>(source);
        Theme::i().watchSystem();
        QQmlEngine engine;
        engine.addImportPath("qrc:/");
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Tovimbra\nQtObject { property real t: C.t }", QUrl("qrc:/first-probe.qml"));
        std::unique_ptr<QObject> o(c.create());
        QVERIFY(o);
        QCOMPARE(o->property("t").toReal(), 0.0);

        bool waited = false;
        // The coroutine starts at once with a pointer to waited; waiter holds its task while the
        // test runs. The late row gives up after 50 ms, and the other row's 60 s limit is never
        // reached.
        auto waiter = [](bool *done, int ms) -> QCoro::Task<> {
            co_await Theme::i().answered(std::chrono::milliseconds(ms));
            *done = true;
        }(&waited, late ? 50 : 60000);
        QCoreApplication::processEvents();
        // One round of events must not finish the wait, because no answer has come yet.
        QVERIFY(!waited);
        if (late) QTRY_VERIFY(waited);  // gave up: the window starts as it is
        source->answer(true);
        QTRY_VERIFY(waited);
        // Even in the late row, the first answer sets t to 1 at once instead of blending there.
        QCOMPARE(o->property("t").toReal(), 1.0);
        // A change after it blends.
        source->answer(false);
        // Read right after the change, and then at the middle of the blend.
        QVERIFY(o->property("t").toReal() > 0.0);
        QTRY_VERIFY(o->property("t").toReal() < 1.0);
        QTRY_COMPARE(o->property("t").toReal(), 0.0);
    }

    void shippedFontsLoad_data() {
        QTest::addColumn<bool>("worker");
        // The worker row first: fonts stay registered for the process, so only the first row
        // shows that files registered on another thread serve this one.
        QTest::newRow("registered on a worker thread, as at start-up") << true;
        QTest::newRow("registered here") << false;
    }
    void shippedFontsLoad() {
        QFETCH(bool, worker);
        const QString assets = testenv::distDir() + "/data/ui_assets";
        QString family;
        if (worker) {
            // registerFonts runs on another thread, and get() blocks until it is done; useFonts
            // then applies the result on this thread.
            const Theme::Fonts fonts = std::async(std::launch::async, &Theme::registerFonts, assets).get();
            Theme::i().useFonts(fonts);
            family = fonts.text;
        } else {
            // The same path in one call: registers the fonts and applies them.
            family = Theme::i().loadFonts(assets);
        }
        QCOMPARE(family, "IBM Plex Sans Thai Looped");
        QCOMPARE(QGuiApplication::font().family(), family);
        QCOMPARE(Theme::i().iconFamily(), "Material Icons Outlined");
        // The four weights the kit uses are real faces, not synthesised ones.
        for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
            QFont f(family);
            f.setWeight(weight);
            // QFontInfo reports the face that was really chosen. A matching family and weight
            // means the file set has a face of that weight.
            const QFontInfo info(f);
            QCOMPARE(info.family(), family);
            QCOMPARE(info.weight(), int(weight));
        }
        // The text family must cover Thai.
        QVERIFY(QFontDatabase::writingSystems(family).contains(QFontDatabase::Thai));
    }
};

// Creates a GUI application object, which the application font and font database checks need.
QTEST_MAIN(TstTheme)
#include "tst_theme.moc"
