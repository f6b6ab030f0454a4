/*
 * Turns the keep-awake request on and off, keeping its identity in m_cookie: on Windows only a
 * marker that this thread's execution state was raised, elsewhere the cookie the session bus's
 * screen-saver inhibitor handed back. Both calls do nothing when already in the wanted state, and
 * the destructor calls off().
 */
#include "platform/keepawake.h"

#include <QDebug>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace plat {

#ifdef Q_OS_WIN
// The system stays awake while this thread (the UI thread) says so.
void KeepAwake::on(const QString &) {
    if (m_cookie) return;
    // The cookie is only a marker here (1), set just when the call succeeds, so a failed call
    // leaves active() false.
    if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED)) m_cookie = 1;
}

void KeepAwake::off() {
    if (!m_cookie) return;
    // ES_CONTINUOUS alone clears the system and display requirements set in on().
    SetThreadExecutionState(ES_CONTINUOUS);
    m_cookie.reset();
}
#else

namespace {
constexpr const char *kService = "org.freedesktop.ScreenSaver";
constexpr const char *kPath = "/org/freedesktop/ScreenSaver";
}  // namespace

void KeepAwake::on(const QString &reason) {
    if (m_cookie) return;
    QDBusInterface saver(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kService),
                         QDBusConnection::sessionBus());
    // Inhibit answers with a cookie that UnInhibit needs later to lift this one request.
    const QDBusReply<quint32> reply = saver.call(QStringLiteral("Inhibit"), QStringLiteral("Tovimbra"), reason);
    if (reply.isValid()) {
        m_cookie = reply.value();
        return;
    }
    // Static, so the message is printed once per process however many KeepAwake objects fail.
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
    // NoBlock sends without waiting for an answer, so turning off never stalls the event loop; the
    // cookie is dropped whatever the bus does with it.
    saver.call(QDBus::NoBlock, QStringLiteral("UnInhibit"), *m_cookie);
    m_cookie.reset();
}
#endif

}  // namespace plat
