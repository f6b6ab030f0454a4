#include "toastroom.h"

#include <QRectF>
#include <algorithm>

void ToastRoom::setOverlay(QQuickItem *overlay) {
    if (overlay == m_overlay) return;
    if (m_overlay) disconnect(m_overlay, nullptr, this, nullptr);
    for (auto it = m_popups.keyBegin(); it != m_popups.keyEnd(); ++it) disconnect(*it, nullptr, this, nullptr);
    m_popups.clear();
    m_overlay = overlay;
    if (m_overlay) connect(m_overlay, &QQuickItem::childrenChanged, this, &ToastRoom::watch);
    watch();
    emit overlayChanged();
}

void ToastRoom::bump() {
    ++m_revision;
    emit revisionChanged();
}

// A popup puts its item into the overlay when it first opens and takes it out when it goes.
void ToastRoom::watch() {
    QHash<QQuickItem *, bool> seen;
    if (m_overlay) {
        for (QQuickItem *child : m_overlay->childItems()) {
            if (!child->inherits("QQuickPopupItem")) continue;
            if (auto known = m_popups.constFind(child); known != m_popups.cend()) {
                seen.insert(child, *known);
                continue;
            }
            const bool tooltip = child->parent() && child->parent()->inherits("QQuickToolTip");
            seen.insert(child, tooltip);
            if (tooltip) continue;  // only a hint under the pointer: it need not push the notice away
            for (auto signal : {&QQuickItem::visibleChanged, &QQuickItem::opacityChanged, &QQuickItem::xChanged,
                                &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged})
                connect(child, signal, this, &ToastRoom::bump);
        }
    }
    for (auto it = m_popups.keyBegin(); it != m_popups.keyEnd(); ++it)
        if (!seen.contains(*it)) disconnect(*it, nullptr, this, nullptr);
    m_popups = std::move(seen);
    bump();
}

qreal ToastRoom::place(qreal x, qreal width, qreal height, qreal wanted, int) const {
    QList<QRectF> popups;
    for (auto it = m_popups.cbegin(); it != m_popups.cend(); ++it) {
        QQuickItem *p = it.key();
        if (it.value() || !p->isVisible() || p->opacity() <= 0) continue;
        popups << QRectF(p->x(), p->y(), p->width(), p->height());
    }
    qreal y = wanted;
    // Above each popup it would touch; one step may bring it onto another (a menu over a sheet).
    for (int step = 0; step <= popups.size(); ++step) {
        bool moved = false;
        const QRectF box(x, y - kGap, width, height + 2 * kGap);
        for (const QRectF &r : popups) {
            if (r.intersects(box) && r.top() - height - kGap < y) {
                y = r.top() - height - kGap;
                moved = true;
            }
        }
        if (!moved) break;
    }
    return std::max(y, kGap);
}
