#include "app/account/lockveil.h"
#include "app/account/applock.h"
#include "app/account/lockgate.h"
#include "app/core/dialogs.h"

#include <QTimer>

LockVeil::LockVeil(QObject *parent) : QObject(parent) {}

LockVeil::~LockVeil() {
    // Unlocked, by the PIN or the biometric check, the lock still has its PIN: what it hid is
    // the same user's and comes back. Cleared (given up, signed out) it has none, and what it
    // hid belongs to a session that ended: closed, never shown again.
    end(AppLock::i().hasPin());
}

void LockVeil::setOverlay(QQuickItem *overlay) {
    if (m_overlay == overlay) return;
    if (m_overlay) {
        disconnect(m_overlay, nullptr, this, nullptr);
        LockGate::i().release(m_overlay);
    }
    m_overlay = overlay;
    // Popups that open later (from work going on below) join the overlay as children.
    if (m_overlay) connect(m_overlay, &QQuickItem::childrenChanged, this, &LockVeil::coverSoon);
    emit overlayChanged();
    if (m_overlay && !m_lifted) LockGate::i().keep(m_overlay, m_aboveZ);
    cover();
}

void LockVeil::setAboveZ(qreal z) {
    if (qFuzzyCompare(m_aboveZ, z)) return;
    m_aboveZ = z;
    emit aboveZChanged();
    if (m_overlay && !m_lifted) LockGate::i().keep(m_overlay, m_aboveZ);
    cover();
}

void LockVeil::coverSoon() {
    // Whoever opened the popup may still raise it above the lock (the lock's own question).
    if (m_pending || m_lifted) return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        cover();
    });
}

void LockVeil::cover() {
    if (m_lifted || !m_overlay) return;
    const auto children = m_overlay->childItems();
    for (QQuickItem *child : children) {
        if (child->z() >= m_aboveZ || !child->isVisible()) continue;
        child->setVisible(false);
        m_hidden.append(child);
        // A popup's item belongs to the popup (its QObject parent); one that closes while
        // hidden stays closed.
        QObject *owner = child->parent();
        if (owner && owner->inherits("QQuickPopup"))
            connect(owner, SIGNAL(aboutToHide()), this, SLOT(popupClosing()), Qt::UniqueConnection);
    }
}

void LockVeil::popupClosing() {
    QObject *popup = sender();
    m_hidden.removeIf([popup](const QPointer<QQuickItem> &item) { return !item || item->parent() == popup; });
}

void LockVeil::lift() { end(true); }

void LockVeil::end(bool showAgain) {
    if (m_lifted) return;
    m_lifted = true;
    LockGate::i().release(m_overlay);
    const auto hidden = m_hidden;
    m_hidden.clear();
    for (const auto &item : hidden) {
        if (!item || item->parentItem() != m_overlay) continue;
        QObject *owner = item->parent();
        if (!showAgain && owner && owner->inherits("QQuickPopup"))
            Dialogs::dismiss(owner);
        else
            item->setVisible(true);  // also the root's own layers (notices): they stay in service
    }
}
