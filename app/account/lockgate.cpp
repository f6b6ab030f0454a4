#include "app/account/lockgate.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QQuickWindow>

namespace {

// Whether Qt Quick gives the item an accessible object of its own: it has the Accessible
// attached object and is not ignored (what sets the item's accessible flag).
bool accessibleItem(const QQuickItem *item) {
    for (QObject *child : item->children())
        if (child->inherits("QQuickAccessibleAttached")) return !child->property("ignored").toBool();
    return false;
}

template <typename F>
void eachItem(QQuickItem *item, const F &f) {
    f(item);
    const auto kids = item->childItems();
    for (QQuickItem *kid : kids) eachItem(kid, f);
}

}  // namespace

// What a client meets of an item under the lock: no name, text, value, action or children.
class LockBlank : public QAccessibleObject {
public:
    explicit LockBlank(QQuickItem *item) : QAccessibleObject(item) {}
    ~LockBlank() override { LockGate::i().m_blanks.remove(this); }

    QWindow *window() const override { return item() ? item()->window() : nullptr; }
    // Where Qt Quick would put the item: below its nearest accessible ancestor, or the window.
    QAccessibleInterface *parent() const override {
        QQuickItem *it = item();
        if (!it) return nullptr;
        QQuickWindow *w = it->window();
        QQuickItem *root = w ? w->contentItem() : nullptr;
        for (QQuickItem *p = it->parentItem(); p; p = p->parentItem()) {
            if (p == root) return QAccessible::queryAccessibleInterface(w);
            if (accessibleItem(p)) return QAccessible::queryAccessibleInterface(p);
        }
        return nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Client; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = true;
        s.offscreen = true;
        s.disabled = true;
        return s;
    }

private:
    QQuickItem *item() const { return qobject_cast<QQuickItem *>(object()); }
};

LockGate &LockGate::i() {
    static LockGate *inst = new LockGate;
    return *inst;
}

LockGate::LockGate() {
    // Asked before Qt Quick's own for every item a client meets (the most derived class
    // comes first); it answers only for items under the lock while it is engaged.
    QAccessible::installFactory(&LockGate::factory);
}

void LockGate::setLocked(bool locked) {
    if (locked == m_on) return;
    m_on = locked;
    if (m_on)
        dropOpen();
    else
        dropBlanks();
}

void LockGate::keep(QQuickItem *overlay, qreal z) {
    m_overlay = overlay;
    m_z = z;
    // What is the lock's part now is met as it is.
    const auto blanks = m_blanks;
    for (QAccessibleInterface *blank : blanks) {
        auto *item = qobject_cast<QQuickItem *>(blank->object());
        if (!m_on || !item || !underLock(item)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(blank));
    }
}

void LockGate::release(QQuickItem *overlay) {
    if (!overlay || m_overlay != overlay) return;
    m_overlay = nullptr;
    if (m_on) dropOpen();
}

bool LockGate::underLock(QQuickItem *item) const {
    for (QQuickItem *p = item; p; p = p->parentItem())
        if (m_overlay && p->parentItem() == m_overlay) return p->z() < m_z;
    return true;
}

void LockGate::dropOpen() {
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows) {
        auto *quick = qobject_cast<QQuickWindow *>(w);
        if (!quick || !quick->contentItem()) continue;
        eachItem(quick->contentItem(), [this](QQuickItem *item) {
            if (!accessibleItem(item) || !underLock(item)) return;
            // Met before the lock: Qt Quick's object, still reachable by its address; asking
            // again now makes a blank.
            QAccessibleInterface *open = QAccessible::queryAccessibleInterface(item);
            if (open && !m_blanks.contains(open)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(open));
        });
    }
}

void LockGate::dropBlanks() {
    const auto blanks = m_blanks;
    for (QAccessibleInterface *blank : blanks) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(blank));
}

QAccessibleInterface *LockGate::factory(const QString &, QObject *object) {
    LockGate &gate = i();
    if (!gate.m_on) return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !accessibleItem(item) || !gate.underLock(item)) return nullptr;
    auto *blank = new LockBlank(item);
    gate.m_blanks.insert(blank);
    return blank;
}
