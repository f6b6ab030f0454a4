#pragma once
#include <QObject>
#include <QQmlEngine>
#include <QString>

// Tells openers that an event page has gone (it was closed or its event deleted), so the
// list it was opened from reloads.
class EventPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static EventPages &i();
    static EventPages *create(QQmlEngine *, QJSEngine *);
signals:
    void closed(const QString &eventId);

private:
    explicit EventPages(QObject *parent = nullptr) : QObject(parent) {}
};
