#pragma once
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

// The one floating notice at the bottom of the window. A new notice replaces the one showing;
// each closes by itself after a few seconds. The view lives in the root, over everything, so
// notices survive page changes.
class Toast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool error READ error NOTIFY changed)
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    // Increases with every notice, so the view can replay its entry for a replacement.
    Q_PROPERTY(int serial READ serial NOTIFY changed)

public:
    static constexpr int kDisplayMs = 4000;

    static Toast &i();
    static Toast *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void show(const QString &text, bool error = false);
    Q_INVOKABLE void hide();

    QString text() const { return m_text; }
    bool error() const { return m_error; }
    bool showing() const { return m_showing; }
    int serial() const { return m_serial; }
    // The closing timer, so tests can end a notice without waiting for it.
    QTimer &timer() { return m_timer; }

signals:
    void changed();

private:
    explicit Toast(QObject *parent = nullptr);
    QString m_text;
    bool m_error = false;
    bool m_showing = false;
    int m_serial = 0;
    QTimer m_timer;
};
