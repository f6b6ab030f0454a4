#pragma once
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>

// Opens the share sheets over the window of `from`: for an event (its members) or one file.
class Sharing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static QObject *showShareSheet(QQuickItem *from, const QVariant &eventId, const QString &eventName);
    Q_INVOKABLE static QObject *showFileShareSheet(QQuickItem *from, const QVariant &docId, const QString &fileName);
};
