#include "host/extensions.h"

#include <QQuickView>
#include <functional>

#include "host/buttonactions.h"
#include "host/common/startup.h"
#include "platform/browsersignin.h"
#include "platform/embeddedsignin.h"
#include "platform/filedialogs.h"
#include "platform/modules.h"

#include "platform/audiocapture.h"
#include "platform/platform.h"
#include "platform/share.h"
#include "platform/themesource.h"
#include "platform/userverification.h"
#include "platform/windowcontrol.h"
#include "platform/websignin.h"

bool installNativeExtension(std::string_view name, QQuickView *view) {
    auto &p = plat::Platform::i();
    const std::pair<std::string_view, std::function<void()>> available[] = {
        // Both forms of the web sign-in: the loopback listener and the embedded one, which is
        // the system browser where the build has no web engine (the callback address comes
        // back through the scheme registered for the user).
        {plat::WebSignIn::kName,
         [&] {
             p.install<plat::WebSignIn>(std::make_shared<plat::LoopbackWebSignIn>());
#ifdef TOVIMBRA_SYSTEM_VIEWERS
             p.install<plat::EmbeddedWebSignIn>(std::make_shared<plat::BrowserWebSignIn>());
#else
             p.install<plat::EmbeddedWebSignIn>(std::make_shared<plat::OnDemandWebSignIn>());
#endif
         }},
        {plat::FileDialogs::kName, [&] { p.install<plat::FileDialogs>(std::make_shared<plat::DesktopFileDialogs>()); }},
        {plat::TimeZoneQuery::kName, [&] { p.install<plat::TimeZoneQuery>(std::make_shared<plat::SystemTimeZone>()); }},
        {plat::UserVerification::kName,
         [&] { p.install<plat::UserVerification>(std::make_shared<plat::DesktopUserVerification>()); }},

        {plat::AudioCapture::kName, [&] { p.install<plat::AudioCapture>(std::make_shared<plat::OnDemandAudioCapture>()); }},
        {plat::UrlOpener::kName, [&] { p.install<plat::UrlOpener>(std::make_shared<plat::DesktopUrlOpener>()); }},
        {plat::WindowControl::kName,
         [&] { p.install<plat::WindowControl>(std::make_shared<plat::QtWindowControl>(view)); }},
        {plat::ShareSheet::kName, [&] { p.install<plat::ShareSheet>(std::make_shared<plat::DesktopShareSheet>()); }},
        {plat::BringToFront::kName,
         [&] { p.install<plat::BringToFront>(std::make_shared<plat::WindowBringToFront>()); }},
    };
    for (const auto &[facility, install] : available) {
        if (facility != name) continue;
        install();
        return true;
    }
    return false;
}

void registerNativeExtensions(QQuickView *view) {
    for (std::string_view name : host::kNativeExtensionOrder) installNativeExtension(name, view);
    installSystemFacilities();
}

void installSystemFacilities() {
    plat::Platform::i().install<plat::ThemeSource>(std::make_shared<plat::SystemThemeSource>());
}

// Generated with Qt Quick's own QML module; registering its types registers `Accessible`.
void qml_register_types_QtQuick();

void prepareStart() {
    // Before any window: the accessibility bridge may meet the first buttons with it.
    installButtonActions();

    // The stored session decides the first screen: its credential store round trips run on
    // the store's own thread while the window and the engine are made.
    QStringList secrets;
    for (std::string_view name : host::kStartupSecrets) secrets << QString::fromUtf8(name.data(), qsizetype(name.size()));
    plat::Platform::i().credentials().prefetch(secrets);

    // Qt Quick's types before any window exists: the accessibility bridge may ask for the first
    // item's name as soon as the window is there, and Qt caches the lookup of the `Accessible`
    // attached properties on its first use; looked up before the types are registered, it finds
    // nothing, and every control stays unnamed to screen readers for the whole run.
    qml_register_types_QtQuick();
}
