#include "app/core/startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimeZone>
#include <QTimer>
#include <cstdio>
#include <future>

#include "app/core/activity.h"
#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/buttonkeys.h"
#include "app/core/desktopwindow.h"
#include "app/core/globals.h"
#include "app/core/i18n.h"
#include "app/core/lockhooks.h"
#include "app/core/navigator.h"
#include "app/core/platformflags.h"
#include "app/core/theme.h"
#include "app/core/unsavedsettings.h"
#include "platform/hostcontext.h"
#include "platform/platform.h"

QString &timeZoneId() {
    static QString id = QStringLiteral("Asia/Bangkok");
    return id;
}

bool &Startup::onboarded() {
    static bool flag = false;
    return flag;
}

bool isOnboarded() { return plat::Platform::i().kv().boolean(QStringLiteral("onboarded_v1")).value_or(false); }

namespace {
QCoro::Task<> readTimeZone() {
    auto *tz = plat::Platform::i().get<plat::TimeZoneQuery>();
    if (!tz) co_return;  // nothing answers: keep the default
    try {
        const QString id = co_await tz->localTimeZoneId();
        if (!id.isEmpty() && QTimeZone::isTimeZoneIdAvailable(id.toUtf8())) timeZoneId() = id;
    } catch (...) {
        // keep "Asia/Bangkok"
    }
}
}  // namespace

QCoro::Task<> Startup::prepare() {
    UnsavedSettings::watch();
    // Locale date-formatting data ships with Qt itself; nothing to load.
    co_await I18n::instance().init();
    co_await readTimeZone();
    try {
        co_await DesktopWindow::i().init();
    } catch (const std::exception &e) {
        // A window that could not be pinned is still a usable window.
        std::fprintf(stderr, "ostrelin: window set-up failed: %s\n", e.what());
    }
    // The stored session is restored, then the app lock set up (push, phones only, is not built).
    co_await Api::i().restore();
    // The lock reads the restored token: a PIN without a session is cleared.
    if (lockHooks().init) co_await lockHooks().init();
    onboarded() = isOnboarded();
    if (const auto token = Api::i().token()) {
        // Re-validate the stored token without waiting; a 401 signs out through the usual
        // rule, anything else keeps the stored session.
        detached(Api::i().useToken(*token));
    }
}

QString Startup::firstScreen() {
    if (!onboarded()) return QStringLiteral("OnboardingScreen");
    return Api::i().token() ? QStringLiteral("MainShell") : QStringLiteral("LoginScreen");
}

void Startup::onUnauthorized() {
    if (lockHooks().clear) detached(lockHooks().clear());  // not waited for
    if (Navigator::i().hasNavigation()) Navigator::i().resetTo(QStringLiteral("LoginScreen"));
}

QCoro::Task<> Startup::giveUp() {
    // Push is never set up on the desktop, so there is no registration to withdraw. A token
    // that cannot be removed keeps the lock too: the failure goes back to the lock screen.
    co_await Api::i().logout();
    if (lockHooks().clear) co_await lockHooks().clear();
    if (Navigator::i().hasNavigation()) Navigator::i().resetTo(QStringLiteral("LoginScreen"));
}

void Startup::installHooks() {
    UnsavedSettings::interfaceReady();
    Api::i().onUnauthorized = &Startup::onUnauthorized;
    if (lockHooks().setOnForgot) lockHooks().setOnForgot(&Startup::giveUp);
}

AppRoot *AppRoot::create(QQmlEngine *, QJSEngine *) {
    auto *root = new AppRoot;
    return root;
}

namespace {
// The font files are registered on a worker thread while the start-up steps wait for the
// stores; the interface takes them up before its root is built.
std::future<Theme::Fonts> &fonts() {
    static std::future<Theme::Fonts> f;
    return f;
}

void endProgram(HostContext *ctx, int code) {
    if (ctx->exit)
        ctx->exit(code);
    else
        QCoreApplication::exit(code);
}

QCoro::Task<> start(HostContext *ctx) {
    co_await Startup::prepare();
    // The desktop's brightness before the first frame: a dark desktop never sees a light
    // window fade to dark. A portal that is slow to start is waited for as long as its read.
    co_await Theme::i().answered(std::chrono::milliseconds(2000));
    QQuickView *view = ctx->view;
    I18n::instance().attachEngine(view->engine());
    if (fonts().valid()) Theme::i().useFonts(fonts().get());
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    ActivityMonitor::i().watch(view);
    QObject::connect(view, &QQuickView::statusChanged, view, [ctx, view](QQuickView::Status status) {
        if (status == QQuickView::Ready) {
            if (ctx->rootReady) ctx->rootReady();
        } else if (status == QQuickView::Error) {
            for (const auto &e : view->errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
            std::fprintf(stderr, "ostrelin: the interface could not be loaded\n");
            endProgram(ctx, 1);
        }
    });
    view->setSource(QUrl(QStringLiteral("qrc:/Tovimbra/App.qml")));
}
}  // namespace

extern "C" Q_DECL_EXPORT int tovimbra_main(HostContext *ctx) {
    if (!ctx || !ctx->view) return 1;
    I18n::instance().setAssetDir(ctx->assetDir);
    QQuickStyle::setStyle(QStringLiteral("Material"));
#ifdef Q_OS_WIN
    // Windows' font database is not safe to fill from a second thread while the interface
    // thread looks up fonts (Thai text crashed the start): there the fonts are registered
    // where they are first needed, on the interface thread.
    fonts() = std::async(std::launch::deferred, &Theme::registerFonts, ctx->assetDir);
#else
    fonts() = std::async(std::launch::async, &Theme::registerFonts, ctx->assetDir);
#endif
    Theme::i().watchSystem();
    installButtonKeys();
    // The sequence runs once the event loop turns.
    QTimer::singleShot(0, ctx->view, [ctx] {
        detached(start(ctx), [ctx](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                std::fprintf(stderr, "ostrelin: start-up failed: %s\n", ex.what());
            } catch (...) {
                std::fprintf(stderr, "ostrelin: start-up failed\n");
            }
            endProgram(ctx, 1);
        });
    });
    return 0;
}
