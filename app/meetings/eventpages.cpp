/*
 * One process-wide instance, made on first use and never deleted, serves C++ and QML alike.
 */
#include "app/meetings/eventpages.h"

EventPages &EventPages::i() {
    static EventPages *instance = new EventPages;
    return *instance;
}

EventPages *EventPages::create(QQmlEngine *, QJSEngine *) {
    QJSEngine::setObjectOwnership(&i(), QJSEngine::CppOwnership);
    return &i();
}
