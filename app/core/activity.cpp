/*
 * Turns mouse, touch and tablet presses and moves in each watched window into one activity signal,
 * through an event filter installed on the window.
 */
#include "app/core/activity.h"

#include <QEvent>

ActivityMonitor &ActivityMonitor::i() {
    static ActivityMonitor *inst = new ActivityMonitor;
    return *inst;
}

void ActivityMonitor::watch(QObject *window) {
    if (window) window->installEventFilter(this);
}

bool ActivityMonitor::eventFilter(QObject *watched, QEvent *event) {
    // Keys, wheel turns and button or touch releases are not counted.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        emit activity();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);  // never consumed
}
