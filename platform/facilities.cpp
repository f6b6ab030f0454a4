/*
 * Real time-zone and URL-opening facilities. The zone comes from Qt's system identifier, refused
 * when it is empty or unknown; addresses open through Qt's desktop services.
 */
#include "platform/facilities.h"

#include <QDesktopServices>
#include <QTimeZone>

#include "platform/errors.h"

namespace plat {

Facility::~Facility() = default;

QCoro::Task<QString> SystemTimeZone::localTimeZoneId() {
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id))
        throw PlatformError(QStringLiteral("time zone: no usable identifier"));
    co_return QString::fromLatin1(id);
}

QCoro::Task<bool> DesktopUrlOpener::open(QUrl url) { co_return QDesktopServices::openUrl(url); }

}  // namespace plat
