#include "buttonactions.h"

#include <QAccessible>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>

namespace {

// Lives on the button; runs a click when the bridge presses or toggles it.
class ButtonAction : public QObject {
    Q_OBJECT
public:
    explicit ButtonAction(QQuickItem *button) : QObject(button), m_button(button) {}

public slots:
    // What a click does: a checkable button changes state first.
    void run() {
        if (!m_button || !m_button->isEnabled() || !m_button->isVisible()) return;
        if (m_button->property("checkable").toBool()) {
            QMetaObject::invokeMethod(m_button, "toggle");
            QMetaObject::invokeMethod(m_button, "toggled");
        }
        QMetaObject::invokeMethod(m_button, "clicked");
    }

private:
    QPointer<QQuickItem> m_button;
};

// Asked for each class of an object the bridge meets for the first time; it creates nothing,
// so Qt Quick's own accessible interface follows.
QAccessibleInterface *wireButton(const QString &classname, QObject *object) {
    if (!object || classname != QLatin1String("QQuickAbstractButton")) return nullptr;
    auto *button = qobject_cast<QQuickItem *>(object);
    if (!button || button->findChild<ButtonAction *>(QString(), Qt::FindDirectChildrenOnly)) return nullptr;
    QObject *attached = nullptr;
    for (QObject *child : object->children())
        if (child->inherits("QQuickAccessibleAttached")) attached = child;
    if (!attached) return nullptr;
    auto *action = new ButtonAction(button);
    QObject::connect(attached, SIGNAL(pressAction()), action, SLOT(run()));
    QObject::connect(attached, SIGNAL(toggleAction()), action, SLOT(run()));
    return nullptr;
}

}  // namespace

void installButtonActions() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(wireButton);
}

#include "buttonactions.moc"
