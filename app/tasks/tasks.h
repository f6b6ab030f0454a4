#pragma once
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QStringList>
#include <QVariant>

// Openers of the task sheets, over the window of `from`.
class Tasks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // callback(true) after a save, callback(undefined) when closed otherwise.
    Q_INVOKABLE QObject *showEditTask(QQuickItem *from, const QVariantMap &task, const QJSValue &callback) const;
    // opts: {eventId, source, items, existing, sessionId}; callback(count) after creating,
    // callback(undefined) when closed without.
    Q_INVOKABLE QObject *showCreateTasks(QQuickItem *from, const QVariantMap &opts, const QJSValue &callback) const;
    Q_INVOKABLE QString statusLabel(const QString &status) const;
    Q_INVOKABLE bool closed(const QString &status) const;
    Q_INVOKABLE QString status(const QVariantMap &task) const;
    Q_INVOKABLE QStringList statuses() const;
    Q_INVOKABLE QString norm(const QString &text) const;
};
