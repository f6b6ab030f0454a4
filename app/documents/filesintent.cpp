/*
 * Holds one pending files request, a query and a scope, in a process-wide singleton shared with
 * QML. request() sets it and clear() drops it, and each emits changed only when something differs.
 */
#include "app/documents/filesintent.h"

FilesIntent &FilesIntent::i() {
    static FilesIntent *inst = new FilesIntent;
    return *inst;
}

FilesIntent *FilesIntent::create(QQmlEngine *, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&i(), QQmlEngine::CppOwnership);
    return &i();
}

void FilesIntent::request(const QString &q, const QString &scope) {
    if (m_pending && m_q == q && m_scope == scope) return;
    m_pending = true;
    m_q = q;
    m_scope = scope;
    emit changed();
}

void FilesIntent::clear() {
    if (!m_pending) return;
    m_pending = false;
    m_q.clear();
    m_scope.clear();
    emit changed();
}
