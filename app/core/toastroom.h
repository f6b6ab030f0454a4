#pragma once
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

// A control that floats over a page (a floating action button) and sets
// `ToastRoom.keepClear: true`: notices keep clear of it as they keep clear of popups.
class ToastRoomAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool keepClear READ keepClear WRITE setKeepClear NOTIFY keepClearChanged)

public:
    explicit ToastRoomAttached(QObject *parent);
    ~ToastRoomAttached() override;
    bool keepClear() const { return m_keepClear; }
    void setKeepClear(bool on);
    QQuickItem *item() const { return m_item; }

signals:
    void keepClearChanged();

private:
    QPointer<QQuickItem> m_item;
    bool m_keepClear = false;
};

// Where the notice may sit without covering an open sheet or dialog or a floating control: it
// keeps above every popup shown in the overlay (tooltips aside) and every shown control marked
// keepClear, and at the top when no room is left above.
class ToastRoom : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(ToastRoomAttached)
    Q_PROPERTY(QQuickItem *overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    // Changes whenever a popup or a kept-clear control opens, closes, moves or resizes, so
    // bindings ask again.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static constexpr qreal kGap = 12;

    explicit ToastRoom(QObject *parent = nullptr);
    ~ToastRoom() override;
    QQuickItem *overlay() const { return m_overlay; }
    void setOverlay(QQuickItem *overlay);
    int revision() const { return m_revision; }

    // Where a notice of that size that would like to sit at (x, wanted) goes, in overlay
    // coordinates: beside a floating control when the notice fits in the strip the control
    // stands in (pages keep that strip free), else above it; above every open popup.
    Q_INVOKABLE QPointF spot(qreal x, qreal width, qreal height, qreal wanted, int revision = 0) const;
    // Its y alone.
    Q_INVOKABLE qreal place(qreal x, qreal width, qreal height, qreal wanted, int revision = 0) const {
        return spot(x, width, height, wanted, revision).y();
    }

    static ToastRoomAttached *qmlAttachedProperties(QObject *object) { return new ToastRoomAttached(object); }
    // A kept-clear control came, went or moved: every room asks again.
    static void keptClearChanged();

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
