#include "platform/keepawake.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDebug>

namespace plat {

namespace {
constexpr const char *kService = "org.freedesktop.ScreenSaver";
constexpr const char *kPath = "/org/freedesktop/ScreenSaver";
}  // namespace

void KeepAwake::on(const QString &reason) {
    if (m_cookie) return;
    QDBusInterface saver(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                         QDBusConnection::sessionBus());
    const QDBusReply<quint32> reply = saver.call(QStringLiteral("Inhibit"), QStringLiteral("Tovimbra"), reason);
    if (reply.isValid()) {
        m_cookie = reply.value();
        return;
    }
    static bool told = false;
    if (!told) {
        told = true;
        qInfo("keep-awake: no screen-saver inhibitor on this desktop; recording goes on");
    }
}

void KeepAwake::off() {
    if (!m_cookie) return;
    QDBusInterface saver(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                         QDBusConnection::sessionBus());
    saver.call(QDBus::NoBlock, QStringLiteral("UnInhibit"), *m_cookie);
    m_cookie.reset();
}

}  // namespace plat
