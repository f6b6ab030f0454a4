#pragma once
// Web sign-in in its embedded form: the authorisation page in a separate web-view window of
// our own, which ends when a page's address has the given custom scheme.
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include "platform/export.h"
#include "platform/facilities.h"

namespace plat {

class PLATFORM_EXPORT EmbeddedWebSignIn : public Facility {
public:
    static constexpr const char *kName = "web_auth_embedded";
    // Opens `url` and yields the first address with `scheme` that a page navigates to.
    // Closing the window fails with a PlatformError whose text contains "CANCELED".
    virtual QCoro::Task<QUrl> authenticate(QUrl url, QString scheme) = 0;
    // Whether the page shows in a window of the client's own; false when it opens in the
    // system browser, where the client's own screen has to say that it waits.
    virtual bool showsThePage() const { return true; }
    // Gives up the sign-in that waits: it fails as cancelled.
    virtual void cancelWaiting() {}
};

// Lives in the web module (tovimbra_web): the program uses it through OnDemandWebSignIn
// (platform/modules.h), which loads the module on the first sign-in.
class PLATFORM_EXPORT WebViewSignIn : public EmbeddedWebSignIn {
public:
    QCoro::Task<QUrl> authenticate(QUrl url, QString scheme) override;
};

}  // namespace plat
