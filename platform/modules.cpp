/*
 * Loads the optional modules from the folder of the library this code is in, keeps each loaded
 * QLibrary for the whole process, and resolves plain C factory symbols from them. The two
 * on-demand facilities build their real implementation from those factories on first use. The
 * audio one tries once and remembers a failure. The web one first sets up Qt's global OpenGL share
 * context, and tries again on later calls while loading fails.
 */
#include "platform/modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QOpenGLContext>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

#include "platform/errors.h"

#if QT_CONFIG(opengl)
QT_BEGIN_NAMESPACE
// Exported by Qt GUI (the web engine declares it the same way); no public header has it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE
#endif

namespace plat {

namespace {
QString ownFolder() {
#ifdef Q_OS_UNIX
    // dladdr on a function of this library names this library's own file, so modules are found
    // beside it even when the executable lives elsewhere; otherwise the executable's folder is
    // used.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&ownFolder), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
#endif
    return QCoreApplication::applicationDirPath();
}

// Loaded once, kept for the life of the process (nothing here unloads them).
QLibrary *library(const QString &module) {
    static QHash<QString, QLibrary *> loaded;
    // Keyed by module name; only successful loads are stored, so a failed module is tried again on
    // the next call.
    if (QLibrary *l = loaded.value(module)) return l;
    auto *l = new QLibrary(modulePath(module));
    if (!l->load()) {
        const QString why = l->errorString();
        // Freed before throwing because a failed library is never stored.
        delete l;
        throw PlatformError(QStringLiteral("module %1 could not be loaded: %2").arg(module, why));
    }
    loaded.insert(module, l);
    return l;
}

void ensureGlobalShareContext() {
#if QT_CONFIG(opengl)
    // Already set up, by the engine or an earlier call: nothing more to do.
    if (QOpenGLContext::globalShareContext()) return;
    auto *context = new QOpenGLContext;  // lives as long as the process, as the engine's own would
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    // Asks Qt Quick's contexts to share with the global one, so the engine's textures can be used
    // there.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
}
}  // namespace

// For example "tovimbra_audio" becomes <folder>/libtovimbra_audio.so, or
// <folder>/tovimbra_audio.dll on Windows.
QString modulePath(const QString &module) {
#ifdef Q_OS_WIN
    return QDir(ownFolder()).filePath(module + QStringLiteral(".dll"));
#else
    return QDir(ownFolder()).filePath(QStringLiteral("lib") + module + QStringLiteral(".so"));
#endif
}

QFunctionPointer moduleSymbol(const QString &module, const char *symbol) {
    QLibrary *l = library(module);
    if (QFunctionPointer f = l->resolve(symbol)) return f;
    throw PlatformError(QStringLiteral("module %1 has no %2").arg(module, QLatin1String(symbol)));
}

std::unique_ptr<AudioRecorder> OnDemandAudioCapture::create() {
    // One attempt only: after a failure m_failed keeps every later call from loading again or
    // printing again, and create() returns nullptr.
    if (!m_impl && !m_failed) {
        try {
            auto make = reinterpret_cast<TovimbraAudioCaptureFactory>(moduleSymbol(QStringLiteral("tovimbra_audio"),
                                                                                   "tovimbra_audio_capture"));
            m_impl.reset(make());
        } catch (const PlatformError &e) {
            m_failed = true;
            std::fprintf(stderr, "ostrelin: no microphone recorder: %s\n", e.what());
        }
    }
    // Each call asks the loaded capture for a fresh recorder.
    return m_impl ? m_impl->create() : nullptr;
}

QCoro::Task<QUrl> OnDemandWebSignIn::authenticate(QUrl url, QString scheme) {
    if (!m_impl) {
        // Must come before the module loads, so the engine finds the share context already in
        // place.
        ensureGlobalShareContext();
        auto make =
            reinterpret_cast<TovimbraWebSignInFactory>(moduleSymbol(QStringLiteral("tovimbra_web"), "tovimbra_web_signin"));
        // The scheme given at construction is passed as a Latin-1 C string when the engine is
        // made; the scheme of each call goes to authenticate.
        m_impl.reset(make(m_scheme.toLatin1().constData()));
    }
    co_return co_await m_impl->authenticate(std::move(url), std::move(scheme));
}

}  // namespace plat
