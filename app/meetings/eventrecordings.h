#pragma once
// The event page's actions that add a recording: a live session started and handed to the
// recording screen. A press while one is under way is ignored.
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>

class EventRecordings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString eventId MEMBER m_eventId NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    using QObject::QObject;
    bool busy() const { return m_busy; }

    // Single-recording events record in Thai with the executive summary; other events pass
    // the session form's result.
    QCoro::Task<> startLive(QVariantMap form);
    Q_INVOKABLE void record(const QVariantMap &form = {});

signals:
    void changed();
    // The live session exists: the page opens the recording screen with it.
    void recordingReady(QVariantMap session);

private:
    QString m_eventId;
    bool m_busy = false;
};
