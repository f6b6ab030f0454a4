#pragma once
// A stand-in desktop portal on the session bus that says the desktop prefers dark, for the
// real client's walks: on a bus connection of its own, as the real portal is another process,
// and answering after `delayMs`, as a portal that is slow to start does.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

namespace testenv {

class DarkPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit DarkPortal(int delayMs = 0) : m_delayMs(delayMs) {}
    ~DarkPortal() override { withdraw(); }
    // Puts it on the bus as the desktop's portal; false when there is no bus for it.
    bool publish();
    void withdraw();
    bool published() const { return m_published; }

public slots:
    QDBusVariant Read(const QString &ns, const QString &key, const QDBusMessage &msg);

private:
    int m_delayMs;
    bool m_published = false;
};

}  // namespace testenv
