#pragma once
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

// What the backend's session statuses and sources mean to this client, read in one place: the
// pages, the dashboard and the kit's status chips ask here instead of comparing the words.
class SessionStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SessionStatus *create(QQmlEngine *, QJSEngine *);

    // Created ahead of recording or upload: no audio yet.
    Q_INVOKABLE static bool isNew(const QString &status);
    Q_INVOKABLE static bool isRecording(const QString &status);
    // Waiting for processing, the only step whose progress means nothing.
    Q_INVOKABLE static bool isQueued(const QString &status);
    Q_INVOKABLE static bool isTranscribing(const QString &status);
    // Queued, transcribing or summarising: the backend works on it.
    Q_INVOKABLE static bool isProcessing(const QString &status);
    Q_INVOKABLE static bool isDone(const QString &status);
    Q_INVOKABLE static bool isFailed(const QString &status);
    // Recording or processing: what is shown changes without the user doing anything.
    Q_INVOKABLE static bool isActive(const QString &status);
    // A session's `source`: a live recording, as against an uploaded file.
    Q_INVOKABLE static bool isLive(const QVariant &source);

    // The status of a session record; empty when it has none.
    static QString of(const QVariant &session);
};
