/*
 * Publishes DarkPortal as the portal's Settings interface on a session bus connection of its own.
 * Each Read is answered only after the configured delay, through that same connection.
 */
#include "support/darkportal.h"

#include <QTimer>

namespace testenv {
namespace {
// A named connection separate from the process's default one, so the portal's service is owned by
// a different unique name.
QDBusConnection portalBus() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("walk-portal"));
}
}  // namespace

bool DarkPortal::publish() {
    QDBusConnection bus = portalBus();
    m_published = bus.isConnected() &&
                  bus.registerObject("/org/freedesktop/portal/desktop", this, QDBusConnection::ExportAllSlots) &&
                  bus.registerService("org.freedesktop.portal.Desktop");
    return m_published;
}

void DarkPortal::withdraw() {
    if (!m_published) return;
    QDBusConnection bus = portalBus();
    bus.unregisterService("org.freedesktop.portal.Desktop");
    bus.unregisterObject("/org/freedesktop/portal/desktop");
    m_published = false;
}

QDBusVariant DarkPortal::Read(const QString &ns, const QString &key, const QDBusMessage &msg) {
    // The reply is deferred to the timer. Only appearance/color-scheme gets a value; every other
    // key gets a NotFound error.
    msg.setDelayedReply(true);
    const bool ours = ns == "org.freedesktop.appearance" && key == "color-scheme";
    QTimer::singleShot(m_delayMs, this, [msg, ours] {
        portalBus().send(ours ? msg.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u))))
                              : msg.createErrorReply("org.freedesktop.portal.Error.NotFound", "no"));
    });
    return {};
}

}  // namespace testenv
