// Runner of the Qt Quick view tests (tst_*.qml here): the application's QML module, the
// built translation tables in English, the shipped fonts, no theme animation.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "app/core/buttonkeys.h"
#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/testenv.h"

// The system's light/dark setting as the view tests switch it (`ThemeSwitch.setDark(true)`).
class ThemeSwitch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void setDark(bool dark) { Theme::i().setDark(dark); }
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        testenv::freshConfig();
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        const QString assets = testenv::distDir() + QStringLiteral("/data/ui_assets");
        I18n::instance().setAssetDir(assets);
        testenv::run(I18n::instance().setLang(QStringLiteral("en")));
        Theme::i().loadFonts(assets);
        Theme::i().setAnimated(false);
        installButtonKeys();
    }
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("ThemeSwitch"), new ThemeSwitch(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(views, Setup)
#include "main.moc"
