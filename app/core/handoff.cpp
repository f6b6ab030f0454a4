/*
 * Opens a URL through the platform's opener in a detached coroutine, and shows an error toast when
 * there is no opener, the opener throws, or it reports failure.
 */
#include "app/core/handoff.h"

#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "platform/facilities.h"
#include "platform/platform.h"

namespace {
QCoro::Task<> open(QUrl url) {
    bool opened = false;
    if (auto *opener = plat::Platform::i().get<plat::UrlOpener>()) {
        try {
            opened = co_await opener->open(std::move(url));
        } catch (...) {
            opened = false;
        }
    }
    if (!opened) Toast::i().show(tx(QStringLiteral("open_browser_failed")), true);
}
}  // namespace

void openInBrowser(const QUrl &url) { detached(open(url)); }
