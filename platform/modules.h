#pragma once
// Facilities whose libraries are heavy live in modules of their own beside this library and are
// loaded the first time they are used: the microphone recorder (Qt Multimedia, FFmpeg's codecs,
// speexdsp) in "tovimbra_audio", the embedded web sign-in (Qt WebEngine) in "tovimbra_web".
// Linked into the program, they made every start load and relocate some 130 libraries more,
// and every later library lookup (the platform plugin, the graphics driver) search them all.
#include <QFunctionPointer>
#include <QString>
#include <memory>

#include "platform/audiocapture.h"
#include "platform/embeddedsignin.h"
#include "platform/export.h"

namespace plat {

// The entry of a module: loads lib<module> from this library's folder (once) and resolves the
// symbol. Throws PlatformError, with the loader's reason, when either is missing.
PLATFORM_EXPORT QFunctionPointer moduleSymbol(const QString &module, const char *symbol);
// The file the module is loaded from.
PLATFORM_EXPORT QString modulePath(const QString &module);

// QtAudioCapture from the audio module. A module that cannot be loaded leaves the recorder out
// (create() yields nothing, as when no capture facility is installed) and says why once.
class PLATFORM_EXPORT OnDemandAudioCapture : public AudioCapture {
public:
    std::unique_ptr<AudioRecorder> create() override;

private:
    std::unique_ptr<AudioCapture> m_impl;
    bool m_failed = false;
};

// WebViewSignIn from the web module, registering the callback scheme before the engine starts.
// The web engine shares its OpenGL textures with Qt Quick through the global share context;
// the engine sets that up when it is loaded before the application exists, so here it is made
// first, the same way, just before the module is loaded.
class PLATFORM_EXPORT OnDemandWebSignIn : public EmbeddedWebSignIn {
public:
    explicit OnDemandWebSignIn(QString scheme = QStringLiteral("quennet")) : m_scheme(std::move(scheme)) {}
    QCoro::Task<QUrl> authenticate(QUrl url, QString scheme) override;

private:
    QString m_scheme;
    std::unique_ptr<EmbeddedWebSignIn> m_impl;
};

}  // namespace plat

// What the modules export (plain C names, resolved by moduleSymbol).
extern "C" {
using TovimbraAudioCaptureFactory = plat::AudioCapture *(*)();
using TovimbraWebSignInFactory = plat::EmbeddedWebSignIn *(*)(const char *scheme);
}
