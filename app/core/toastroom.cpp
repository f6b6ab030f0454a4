#include "toastroom.h"

#include <QRectF>
#include <QSet>
#include <algorithm>

namespace {
// Never destroyed: items may go after the program's statics.
QSet<ToastRoomAttached *> &keptClear() {
    static auto *set = new QSet<ToastRoomAttached *>;
    return *set;
}
QSet<ToastRoom *> &rooms() {
    static auto *set = new QSet<ToastRoom *>;
    return *set;
}
}  // namespace

ToastRoomAttached::ToastRoomAttached(QObject *parent) : QObject(parent), m_item(qobject_cast<QQuickItem *>(parent)) {
    if (!m_item) return;
    // Visibility here is the item's whole one: a control on a hidden tab is not in the way.
    for (auto signal : {&QQuickItem::visibleChanged, &QQuickItem::xChanged, &QQuickItem::yChanged,
                        &QQuickItem::widthChanged, &QQuickItem::heightChanged})
        connect(m_item, signal, this, [this] {
            if (m_keepClear) ToastRoom::keptClearChanged();
        });
}

ToastRoomAttached::~ToastRoomAttached() {
    if (keptClear().remove(this)) ToastRoom::keptClearChanged();
}

void ToastRoomAttached::setKeepClear(bool on) {
    if (on == m_keepClear) return;
    m_keepClear = on;
    if (on)
        keptClear().insert(this);
    else
        keptClear().remove(this);
    ToastRoom::keptClearChanged();
    emit keepClearChanged();
}

ToastRoom::ToastRoom(QObject *parent) : QObject(parent) { rooms().insert(this); }
ToastRoom::~ToastRoom() { rooms().remove(this); }

void ToastRoom::keptClearChanged() {
    for (ToastRoom *room : rooms()) room->bump();
}

void ToastRoom::setOverlay(QQuickItem *overlay) {
    if (overlay == m_overlay) return;
    if (m_overlay) disconnect(m_overlay, nullptr, this, nullptr);
    for (auto it = m_popups.keyBegin(); it != m_popups.keyEnd(); ++it) disconnect(*it, nullptr, this, nullptr);
    m_popups.clear();
    m_overlay = overlay;
    if (m_overlay) {
        connect(m_overlay, &QQuickItem::childrenChanged, this, &ToastRoom::watch);
        // Floating controls are anchored to the window's edges.
        connect(m_overlay, &QQuickItem::widthChanged, this, &ToastRoom::bump);
        connect(m_overlay, &QQuickItem::heightChanged, this, &ToastRoom::bump);
    }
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

QPointF ToastRoom::spot(qreal x, qreal width, qreal height, qreal wanted, int) const {
    QList<QRectF> covers;
    for (auto it = m_popups.cbegin(); it != m_popups.cend(); ++it) {
        QQuickItem *p = it.key();
        if (it.value() || !p->isVisible() || p->opacity() <= 0) continue;
        covers << QRectF(p->x(), p->y(), p->width(), p->height());
    }
    QList<QRectF> floating;
    if (m_overlay) {
        for (ToastRoomAttached *a : keptClear()) {
            QQuickItem *item = a->item();
            if (!item || !item->isVisible() || item->window() != m_overlay->window()) continue;
            floating << item->mapRectToItem(m_overlay, QRectF(0, 0, item->width(), item->height()));
        }
    }
    const qreal room = m_overlay ? m_overlay->width() : 0;
    // Sideways first, within the floating control's strip: beside it the notice covers nothing.
    for (const QRectF &r : floating) {
        const QRectF box(x - kGap, wanted - kGap, width + 2 * kGap, height + 2 * kGap);
        if (!r.intersects(box)) continue;
        if (width <= r.left() - 2 * kGap)
            x = std::max(kGap, std::min(x, r.left() - kGap - width));
        else if (width <= room - r.right() - 2 * kGap)
            x = std::min(room - kGap - width, std::max(x, r.right() + kGap));
        else
            covers << r;  // no room beside it: above it
    }
    for (const QRectF &r : floating)
        if (!covers.contains(r) && r.intersects(QRectF(x - kGap, wanted - kGap, width + 2 * kGap, height + 2 * kGap)))
            covers << r;  // moved beside one, onto another
    qreal y = wanted;
    // Above each cover it would touch; one step may bring it onto another (a menu over a sheet).
    for (int step = 0; step <= covers.size(); ++step) {
        bool moved = false;
        const QRectF box(x, y - kGap, width, height + 2 * kGap);
        for (const QRectF &r : covers) {
            if (r.intersects(box) && r.top() - height - kGap < y) {
                y = r.top() - height - kGap;
                moved = true;
            }
        }
        if (!moved) break;
    }
    return {x, std::max(y, kGap)};
}
