#include "app/account/onboarding.h"

#include "app/core/api.h"
#include "app/core/navigator.h"
#include "app/core/startup.h"
#include "platform/platform.h"

void markOnboarded() {
    // The flag in memory decides later rebuilds (a language change); the stored one later
    // starts. A failed write only means the introduction shows again next time.
    Startup::onboarded() = true;
    plat::Platform::i().kv().setBool(QStringLiteral("onboarded_v1"), true);
}

void finishOnboarding() {
    markOnboarded();
    Navigator::i().resetTo(Api::i().token() ? QStringLiteral("MainShell") : QStringLiteral("LoginScreen"));
}
