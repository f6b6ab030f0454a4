#include "host/extensions.h"

#include <QQuickView>

#include "platform/platform.h"
#include "platform/websignin.h"

void registerNativeExtensions(QQuickView *view) {
    Q_UNUSED(view);
    auto &p = plat::Platform::i();
    // The order is fixed: web-view window, file dialogs, the two authentication-service
    // extensions (phones only, none here), time zone, user verification, audio recorder,
    // display query, share sheet, URL opening, window manager, bring-to-front.
    p.install<plat::WebSignIn>(std::make_shared<plat::LoopbackWebSignIn>());
    p.install<plat::TimeZoneQuery>(std::make_shared<plat::SystemTimeZone>());
    p.install<plat::UrlOpener>(std::make_shared<plat::DesktopUrlOpener>());
    p.install<plat::BringToFront>(std::make_shared<plat::WindowBringToFront>());
}
