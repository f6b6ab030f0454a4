// Runner of the Qt Quick view tests (tst_*.qml here): the application's QML module, the
// built translation tables in English, the shipped fonts, no theme animation.
#include <QQmlEngine>
#include <QtQuickTest>

#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/testenv.h"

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
    }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

QUICK_TEST_MAIN_WITH_SETUP(views, Setup)
#include "main.moc"
