/*
 * One process-wide notice that a single-shot timer hides after kDisplayMs; show replaces the text,
 * bumps serial and restarts the timer.
 */
#include "app/core/toast.h"

Toast::Toast(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDisplayMs);
    connect(&m_timer, &QTimer::timeout, this, &Toast::hide);
}

Toast &Toast::i() {
    static Toast *inst = new Toast;
    return *inst;
}

Toast *Toast::create(QQmlEngine *, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&i(), QQmlEngine::CppOwnership);
    return &i();
}

void Toast::show(const QString &text, bool error) {
    m_text = text;
    m_error = error;
    m_showing = true;
    ++m_serial;
    m_timer.start();
    emit changed();
}

void Toast::hide() {
    m_timer.stop();
    // The timer stops even when nothing shows; changed fires only on a real close.
    if (!m_showing) return;
    m_showing = false;
    emit changed();
}
