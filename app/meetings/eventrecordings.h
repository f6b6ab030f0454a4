#pragma once
// The event page's actions that add a session: a live recording handed to the recording
// screen, recording files uploaded as new sessions with their progress, and an empty draft
// session. Single-recording events need no form (Thai, executive summary); other events ask
// the session form. A press while one of them is under way is ignored.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>
#include <functional>
#include <optional>

#include "app/core/json.h"
#include "platform/filedialogs.h"

class EventRecordings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString eventId MEMBER m_eventId NOTIFY changed)
    // The event holds a single recording (before it has loaded: the flag the page was opened with).
    Q_PROPERTY(bool meeting MEMBER m_meeting NOTIFY changed)
    // The item the session form opens over.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // "record", "upload" or "new" while that action runs, else empty.
    Q_PROPERTY(QString running READ running NOTIFY changed)
    // Set from the first file's start to the end of the last one.
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY changed)
    Q_PROPERTY(double uploadFraction READ uploadFraction NOTIFY changed)

public:
    using QObject::QObject;
    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *p) {
        m_page = p;
        emit changed();
    }
    bool busy() const { return !m_running.isEmpty(); }
    QString running() const { return m_running; }
    QString uploadText() const { return m_uploadText; }
    double uploadFraction() const { return m_uploadFraction; }

    // How the session form is asked: (live, create) → the form's result, or nothing when it
    // was closed. Tests replace it; by default the sheet opens over `page`.
    std::function<QCoro::Task<std::optional<json::Body>>(bool live, bool create)> askForm;

    QCoro::Task<> startLive();
    QCoro::Task<> uploadFiles();
    QCoro::Task<> createDraft();
    // One accepted recording file from the open-file dialog, or nothing.
    QCoro::Task<std::optional<plat::PickedFile>> pickAudio();

    Q_INVOKABLE void record();
    Q_INVOKABLE void upload();
    Q_INVOKABLE void newSession();

    // The title a file is uploaded under: the form's, numbered when several files go at once;
    // the file's name without its extension when the form has none.
    static QString uploadTitle(const QString &formTitle, const QString &fileName, int i, int n);
    // "uploading" with the file's place and the percentage, halves rounded away from zero.
    static QString uploadLabel(int i, int n, double fraction);

signals:
    void changed();
    // The live session exists: the page opens the recording screen with it.
    void recordingReady(QVariantMap session);
    // A draft session exists: the page opens its session page.
    void sessionCreated(QString sessionId, QString title);
    // The page loads again.
    void reloadRequested();

private:
    struct Running;
    // The form's result without its files, which go to `files` when given.
    QCoro::Task<std::optional<json::Body>> form(bool live, bool create, QList<plat::PickedFile> *files = nullptr);
    QString m_eventId;
    bool m_meeting = false;
    QPointer<QQuickItem> m_page;
    QString m_running;
    QString m_uploadText;
    double m_uploadFraction = 0;
};
