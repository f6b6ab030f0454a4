#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

// Where the notice may sit without covering an open sheet or dialog: it keeps above every
// popup shown in the overlay (tooltips aside), and at the top when no room is left above.
class ToastRoom : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    // Changes whenever a popup opens, closes, moves or resizes, so bindings ask again.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static constexpr qreal kGap = 12;

    explicit ToastRoom(QObject *parent = nullptr) : QObject(parent) {}
    QQuickItem *overlay() const { return m_overlay; }
    void setOverlay(QQuickItem *overlay);
    int revision() const { return m_revision; }

    // The y for a notice of that box that would like to sit at `wanted`, in overlay coordinates.
    Q_INVOKABLE qreal place(qreal x, qreal width, qreal height, qreal wanted, int revision = 0) const;

signals:
    void overlayChanged();
    void revisionChanged();

private:
    void watch();
    void bump();
    QPointer<QQuickItem> m_overlay;
    // The popups' items seen in the overlay, and whether each is a tooltip's (decided when it
    // first shows, while its popup is whole; a popup being destroyed is not asked again).
    QHash<QQuickItem *, bool> m_popups;
    int m_revision = 0;
};
