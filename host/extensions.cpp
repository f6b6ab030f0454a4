#include "host/extensions.h"

#include <QQuickView>

#include "platform/platform.h"
#include "platform/themesource.h"
#include "platform/userverification.h"
#include "platform/windowcontrol.h"
#include "platform/websignin.h"

void registerNativeExtensions(QQuickView *view) {
    auto &p = plat::Platform::i();
    // The order is fixed: web-view window, file dialogs, the two authentication-service
    // extensions (phones only, none here), time zone, user verification, audio recorder,
    // display query, share sheet, URL opening, window manager, bring-to-front.
    p.install<plat::WebSignIn>(std::make_shared<plat::LoopbackWebSignIn>());
    p.install<plat::TimeZoneQuery>(std::make_shared<plat::SystemTimeZone>());
    p.install<plat::UserVerification>(std::make_shared<plat::DesktopUserVerification>());
    p.install<plat::UrlOpener>(std::make_shared<plat::DesktopUrlOpener>());
    p.install<plat::WindowControl>(std::make_shared<plat::QtWindowControl>(view));
    p.install<plat::BringToFront>(std::make_shared<plat::WindowBringToFront>());
    // Not one of the window's extensions: the system's light/dark setting.
    p.install<plat::ThemeSource>(std::make_shared<plat::SystemThemeSource>());
}
