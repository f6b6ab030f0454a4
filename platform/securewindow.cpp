#include "platform/securewindow.h"

#include <QDebug>

#include "platform/platform.h"

namespace plat {

QCoro::Task<> SecureWindow::set(bool on) {
    try {
        co_await Platform::i().invoke(QString::fromLatin1(kChannel), QString::fromLatin1(kMethod), QVariant(on));
    } catch (...) {
        // Nothing answers on this desktop, or the native side refused: the window stays as it is.
        static bool told = false;
        if (!told) {
            told = true;
            qInfo("capture protection is not available on this desktop; protected views stay capturable");
        }
    }
}

bool SecureWindow::available() { return Platform::i().hasChannelHandler(QString::fromLatin1(kChannel)); }

}  // namespace plat
