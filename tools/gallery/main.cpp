// gallery [out-dir]: renders the interface kit to <out-dir>/<page>-<theme>-<lang>.png.
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>

#include "app/account/loginstate.h"
#include "app/account/registration.h"
#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "app/core/toast.h"
#include "testserver.h"

namespace {
// A picture of a broken view is no use: any QML warning fails the run.
int qmlWarnings = 0;
void onMessage(QtMsgType type, const QMessageLogContext &ctx, const QString &msg) {
    const bool fromQml = msg.contains(QLatin1String("qrc:/")) || msg.contains(QLatin1String("file:/")) ||
                         (ctx.category && qstrcmp(ctx.category, "qml") == 0);
    if (type >= QtWarningMsg && fromQml) ++qmlWarnings;
    std::fprintf(stderr, "%s\n", qPrintable(msg));
}

// Lets bindings, layouts and animations settle before a picture is taken.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Switches the language and waits for it; a missing table ends the program.
void setLang(const QString &code) {
    QEventLoop loop;
    bool done = false, failed = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await I18n::instance().setLang(code);
        } catch (...) {
            failed = true;
        }
        done = true;
        loop.quit();
    };
    auto task = body();
    if (!done) loop.exec();
    if (failed) {
        std::fprintf(stderr, "no translation table for %s\n", qPrintable(code));
        std::exit(1);
    }
}
}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Switching languages stores the choice: keep it away from the user's own settings.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QGuiApplication app(argc, argv);
    qInstallMessageHandler(onMessage);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(out);

    const QString assets = QStringLiteral(TOVIMBRA_DIST_DIR "/data/ui_assets");
    I18n::instance().setAssetDir(assets);
    Theme::i().loadFonts(assets);
    Theme::i().setAnimated(false);

    // The account screens talk to a stand-in that allows both links and mails codes.
    devserver::TestServer standin;
    standin.on("GET", "/api/auth/config", devserver::Response::json(200, R"({"forgot":true,"register":true})"));
    standin.on("POST", "/api/auth/forgot/start", devserver::Response::json(200, "{}"));
    Api::i().setBase(QString::fromStdString(standin.origin()));

    const QStringList pages = {QStringLiteral("controls"), QStringLiteral("indicators"), QStringLiteral("confirm"),
                               QStringLiteral("sheet"),    QStringLiteral("signin"),     QStringLiteral("signup"),
                               QStringLiteral("code")};
    int written = 0;
    // English first: the table starts out as Thai's place-holder, so Thai must be switched to.
    for (const char *lang : {"en", "th", "de", "ja", "zh"}) {
        setLang(lang);
        for (const bool dark : {false, true}) {
            Theme::i().setDark(dark);
            for (const QString &page : pages) {
                QQuickView view;
                view.engine()->addImportPath(QStringLiteral("qrc:/"));
                view.setResizeMode(QQuickView::SizeRootObjectToView);
                view.setInitialProperties({{QStringLiteral("page"), page}});
                view.resize(480, page == QLatin1String("confirm") || page == QLatin1String("sheet") ? 640 : 892);
                view.setSource(QUrl::fromLocalFile(QStringLiteral(GALLERY_QML)));
                if (view.status() != QQuickView::Ready) {
                    for (const auto &e : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
                    return 1;
                }
                view.show();
                settle(150);
                QMetaObject::invokeMethod(view.rootObject(), "openDialogs");
                // Typed values, and the reset screen's code step (its code is mailed first).
                if (auto *login = view.rootObject()->findChild<LoginState *>()) login->setEmail(QStringLiteral("dara@example.com"));
                if (auto *reg = view.rootObject()->findChild<RegisterState *>()) reg->setName(QStringLiteral("Dara Demo"));
                if (auto *forgot = view.rootObject()->findChild<ForgotState *>()) {
                    forgot->setEmail(QStringLiteral("dara@example.com"));
                    QMetaObject::invokeMethod(forgot, "start");
                }
                settle(500);
                const QString file = QStringLiteral("%1/%2-%3-%4.png").arg(out, page, dark ? "dark" : "light", lang);
                if (!view.grabWindow().save(file)) {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                    return 1;
                }
                Toast::i().hide();
                ++written;
            }
        }
    }
    std::printf("%d pictures in %s\n", written, qPrintable(out));
    if (qmlWarnings > 0) {
        std::fprintf(stderr, "%d QML warnings\n", qmlWarnings);
        return 1;
    }
    return 0;
}
