// ostrelin: the program. Finds data/ beside itself, creates the one window (hidden), registers
// the native extensions, loads the application library and runs its entry point, shows the
// window once the interface is there, and runs the event loop until the window closes.
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QLibrary>
#include <QQuickView>
#include <QTimer>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "host/common/startup.h"
#include "host/extensions.h"
#include "host/firstframe.h"
#include "platform/hostcontext.h"
#include "platform/platform.h"
#ifdef TOVIMBRA_SYSTEM_VIEWERS
#include "platform/browsersignin.h"
#endif

namespace {
QString str(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

int fail(const QString &line) {
    std::fprintf(stderr, "ostrelin: %s\n", qPrintable(line));
    return 1;
}
}  // namespace

int main(int argc, char **argv) {
#ifdef __GLIBC__
    // Before any thread starts: glibc gives each thread that allocates its own heap, and what
    // the start-up threads (fonts, credential store, QML loader, renderer) free there stays
    // resident for the whole run. One heap serves them all; a choice made outside wins.
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 1);
#endif
    // Qt's FFmpeg media backend plays over http with nothing more installed; the GStreamer
    // one needs plugins that a desktop may lack (and then crashes). A choice made outside wins.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
#ifdef TOVIMBRA_SYSTEM_VIEWERS
    // Started with the browser sign-in's callback address: the running client gets it, and
    // this copy ends without a window.
    if (argc == 2) {
        if (const auto address = host::CallbackArgument({argv[1]})) {
            const plat::HandOver handed = plat::handOverCallback(QString::fromStdString(*address));
            if (!handed.line.isEmpty()) fail(handed.line);
            return handed.exitCode;
        }
    }
#endif
    // A QApplication, not a bare QGuiApplication: where no desktop portal answers, the file
    // dialog is Qt Widgets' one, which needs it. Its widgets are made only when it opens.
    QApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tovimbra"));
    QGuiApplication::setOrganizationName(QStringLiteral("Tovimbra"));
    prepareStart();

    // Paths relative to the executable's own folder, whatever the working directory.
    const QDir dataDir(QDir(QCoreApplication::applicationDirPath()).filePath(str(host::kDataFolder)));
    HostContext ctx;
    ctx.assetDir = dataDir.filePath(str(host::kAssetFolder));
    ctx.icuDataPath = dataDir.filePath(str(host::kIcuDataFile));
    ctx.appLibrary = dataDir.filePath(str(host::kAppLibrary));
    for (int i = 1; i < argc; ++i) ctx.args.append(QByteArray(argv[i]));  // argv is UTF-8 here

    if (!QFileInfo::exists(ctx.appLibrary))
        return fail(QStringLiteral("application library not found: ") + ctx.appLibrary);

    QQuickView view;
    view.setTitle(str(host::kWindowTitle));
    view.setGeometry(host::kWindowX, host::kWindowY, host::kWindowWidth, host::kWindowHeight);
    view.create();
    if (!view.handle()) return fail(QStringLiteral("the window could not be created"));
    ctx.view = &view;
    if (firstframe::requested()) firstframe::watch(&view);

    registerNativeExtensions(&view);

    QLibrary library(ctx.appLibrary);
    library.setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (!library.load())
        return fail(QStringLiteral("application library could not be loaded: ") + library.errorString());
    auto entry = reinterpret_cast<TovimbraEntryPoint>(library.resolve(TOVIMBRA_ENTRY_POINT));
    if (!entry) return fail(QStringLiteral("application library has no entry point ") + TOVIMBRA_ENTRY_POINT);

    bool shown = false;
    // For smoke tests of the program itself: leave as soon as the window has been shown.
    const bool quitWhenShown = qEnvironmentVariableIntValue("TOVIMBRA_HOST_QUIT_WHEN_SHOWN") == 1;
    ctx.rootReady = [&view, &shown, quitWhenShown] {
        if (shown) return;
        shown = true;
        view.show();
        if (quitWhenShown) QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    };
    if (entry(&ctx) != 0) return fail(QStringLiteral("the application's entry point failed"));

    // Closing the window ends the program.
    QObject::connect(&view, &QWindow::visibleChanged, &application, [&shown](bool visible) {
        if (shown && !visible) QCoreApplication::quit();
    });
    const int rc = application.exec();
    view.setSource(QUrl());
    return rc;
}
