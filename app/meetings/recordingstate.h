#pragma once
// The recording screen: owns the live recorder, reloads the transcript every 5 s, switches
// the window to the compact bar once recording runs, and stops and summarises.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>
#include <memory>

#include "app/meetings/liverecorder.h"

class RecordingState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(int startIdx MEMBER m_startIdx NOTIFY sessionChanged)
    Q_PROPERTY(double startElapsed MEMBER m_startElapsed NOTIFY sessionChanged)
    Q_PROPERTY(QString title READ title NOTIFY sessionChanged)
    Q_PROPERTY(LiveRecorder *recorder READ recorder NOTIFY recorderChanged)
    Q_PROPERTY(QVariantList segments READ segments NOTIFY segmentsChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(bool stopping READ stopping NOTIFY changed)
    Q_PROPERTY(bool mini READ mini NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int leftPending READ leftPending NOTIFY changed)

public:
    static constexpr int kPollMs = 5000;

    explicit RecordingState(QObject *parent = nullptr);
    ~RecordingState() override;

    QVariantMap session() const { return m_session; }
    void setSession(const QVariantMap &s);
    QString title() const;
    LiveRecorder *recorder() const { return m_rec.get(); }
    QVariantList segments() const { return m_segs; }
    bool starting() const { return m_starting; }
    bool stopping() const { return m_stopping; }
    bool mini() const { return m_mini; }
    QString errorText() const { return m_error; }
    // Chunks still queued when the stop wait ran out: the user chooses to wait or finish.
    int leftPending() const { return m_leftPending; }

    QTimer &pollTimer() { return m_poll; }
    // Replaced by tests.
    RecClock *clock = nullptr;
    bool desktop = true;

    QCoro::Task<> startRecording();
    QCoro::Task<> loadSegs();
    QCoro::Task<> stopAndSummarize();
    QCoro::Task<> setMini(bool on);

    Q_INVOKABLE void begin();
    Q_INVOKABLE void stop();
    // After the stop wait ran out: wait once more, or finish with the chunks left behind.
    Q_INVOKABLE void keepWaiting();
    Q_INVOKABLE void finishAnyway();
    Q_INVOKABLE void showMini(bool on);
    // The application came back to the foreground.
    Q_INVOKABLE void resumed();
    // The app lock engaged: the compact bar would hide the lock screen, so the window goes back.
    Q_INVOKABLE void appLocked();

signals:
    void sessionChanged();
    void recorderChanged();
    void segmentsChanged();
    void changed();
    // The segment count changed: the list follows its end.
    void segmentsGrew();
    // The recording is finished: the screen makes way for the session.
    void finished(QString sessionId, QString title);
    // The stop wait ran out with chunks left (leftPending).
    void pendingLeft();
    // Everything left went out while the question was shown: the view closes it.
    void pendingCleared();

private:
    QCoro::Task<> finishNow();
    QCoro::Task<> waitMore();
    QCoro::Task<> afterWait(bool drained);
    void followPending();
    QString id() const;
    QVariantMap m_session;
    int m_startIdx = 0;
    double m_startElapsed = 0;
    std::unique_ptr<LiveRecorder> m_rec;
    QVariantList m_segs;
    QTimer m_poll;
    bool m_begun = false;
    bool m_starting = true;
    bool m_stopping = false;
    bool m_mini = false;
    bool m_finished = false;
    int m_leftPending = 0;
    QString m_error;
};
