/*
 * Installs one application-wide event filter that turns Return or Enter on an enabled,
 * non-checkable Qt Quick button into a Space key event sent to that same button. The new event
 * copies the original's press or release type, auto-repeat flag and count, so each press and
 * release pairs up just as a real Space would.
 */
#include "app/core/buttonkeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>

namespace {
class ButtonKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *target, QEvent *event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad modifier alone is allowed, so the numeric keypad's Enter counts like Return.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;  // Shift+Enter and the like keep their meaning
        if (!target->inherits("QQuickAbstractButton")) return false;
        auto *item = static_cast<QQuickItem *>(target);
        if (!item->isEnabled() || target->property("checkable").toBool()) return false;
        QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat(),
                        key->count());
        QCoreApplication::sendEvent(target, &space);
        // Not taken (a button that ignores Space): Enter goes on to the controls around it.
        event->setAccepted(space.isAccepted());
        // The original Enter is always consumed by the filter; only its accepted flag, copied from
        // the Space event, decides whether it counts as handled.
        return true;
    }
};
}  // namespace

void installButtonKeys() {
    // QPointer clears itself if the filter dies with its application, so a later application
    // instance can install a new one.
    static QPointer<ButtonKeys> filter;
    if (filter || !QCoreApplication::instance()) return;
    filter = new ButtonKeys(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
