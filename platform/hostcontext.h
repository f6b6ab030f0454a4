#pragma once
// What the host hands to the application library's entry point.
#include <QByteArrayList>
#include <QString>
#include <functional>

class QQuickView;

struct HostContext {
    int version = 1;
    QQuickView *view = nullptr;   // the one top-level window, still hidden
    QString assetDir;             // data/ui_assets
    QString icuDataPath;          // data/icudtl.dat (kept as a path; Qt brings its own ICU)
    QString appLibrary;           // data/app.so
    QByteArrayList args;          // command-line arguments after the program name, UTF-8
    std::function<void()> rootReady;  // the application calls this once its root is loaded
    // Ends the host's event loop, and with it the program, with this exit code (after a failed
    // start-up). The Windows host runs its own message loop, which QCoreApplication::exit does
    // not reach; without it, QCoreApplication::exit serves.
    std::function<void(int code)> exit;
};

// Entry point exported by the application library.
extern "C" using TovimbraEntryPoint = int (*)(HostContext *);
#define TOVIMBRA_ENTRY_POINT "tovimbra_main"
