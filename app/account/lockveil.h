#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

// While the lock is engaged, everything else in the window's overlay (sheets, dialogs, the
// built-in file chooser, notices) is hidden: out of the picture and marked invisible to screen
// readers, not only covered. What opens there while locked is hidden as it comes. When the
// lock is opened (PIN or biometrics), what was hidden comes back, except popups that closed
// meanwhile; when it is cleared instead (given up, signed out), what was hidden is closed
// unseen. It tells
// the accessibility gate (LockGate) which part of the window is the lock's.
class LockVeil : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The overlay the lock lies in.
    Q_PROPERTY(QQuickItem *overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    // What lies this high or higher stays: the lock itself and its own questions.
    Q_PROPERTY(qreal aboveZ READ aboveZ WRITE setAboveZ NOTIFY aboveZChanged)

public:
    explicit LockVeil(QObject *parent = nullptr);
    ~LockVeil() override;

    QQuickItem *overlay() const { return m_overlay; }
    void setOverlay(QQuickItem *overlay);
    qreal aboveZ() const { return m_aboveZ; }
    void setAboveZ(qreal z);

    // Gives back what was hidden; also done when the veil goes away.
    Q_INVOKABLE void lift();

signals:
    void overlayChanged();
    void aboveZChanged();

private slots:
    void popupClosing();

private:
    // Gives back what was hidden, or closes the popups among it without showing them.
    void end(bool showAgain);
    void cover();
    void coverSoon();

    QPointer<QQuickItem> m_overlay;
    qreal m_aboveZ = 0;
    bool m_lifted = false;
    bool m_pending = false;
    QList<QPointer<QQuickItem>> m_hidden;
};
