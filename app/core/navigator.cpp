#include "app/core/navigator.h"

#include <QFile>
#include <QQuickItem>

#include "app/core/dialogs.h"

Navigator &Navigator::i() {
    static Navigator *inst = new Navigator;
    return *inst;
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&i(), QQmlEngine::CppOwnership);
    return &i();
}

void Navigator::attach(QObject *stack) {
    m_stack = stack;
    emit navigationChanged();
}

void Navigator::detach(QObject *stack) {
    if (m_stack == stack) {
        m_stack = nullptr;
        emit navigationChanged();
    }
}

void Navigator::resetTo(const QString &screen, const QVariantMap &props) {
    if (!m_stack) return;
    // The sheets and dialogs over the old pages go with them, before the new page shows:
    // after a sign-out nothing of the last user stays over the sign-in screen.
    if (auto *item = qobject_cast<QQuickItem *>(m_stack.data())) Dialogs::dismissAll(item->window());
    emit resetRequested(screen, props);
}

void Navigator::push(const QString &screen, const QVariantMap &props) {
    if (!m_stack) return;
    emit pushRequested(screen, props);
}

void Navigator::popToFirst() {
    if (!m_stack) return;
    emit popToFirstRequested();
}

bool hasScreen(const QString &name) {
    return QFile::exists(QStringLiteral(":/Tovimbra/") + name + QStringLiteral(".qml"));
}
