#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>

class QAccessibleInterface;

// What an accessibility client (a screen reader, or anything else on the accessibility bus)
// meets of the window while the app lock is engaged: the lock and its own questions as they
// are, and everything else as blank, childless objects with no actions, values or text. Being
// hidden under the lock is not enough: hidden items keep their names and actions for any
// client that asks. When the lock comes off, the blanks go and the items are met as before.
class LockGate : public QObject {
    Q_OBJECT
public:
    static LockGate &i();

    // Follows the app lock: on when it engages, off when it comes off.
    void setLocked(bool locked);

    // The lock's part of the window: the overlay's children this high or higher. Until the
    // lock says so, nothing of the window is its part.
    void keep(QQuickItem *overlay, qreal z);
    void release(QQuickItem *overlay);

private:
    LockGate();
    bool underLock(QQuickItem *item) const;
    // Drops the accessible objects made for items under the lock before it engaged, so no
    // client still reaches them.
    void dropOpen();
    // Drops the blanks, so the next client to ask meets what is really there.
    void dropBlanks();
    static QAccessibleInterface *factory(const QString &classname, QObject *object);

    friend class LockBlank;
    bool m_on = false;
    QPointer<QQuickItem> m_overlay;
    qreal m_z = 0;
    QSet<QAccessibleInterface *> m_blanks;
};
