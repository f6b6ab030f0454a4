#pragma once
// The voice sheet of a new event: one spoken sentence (at most 30 s) or a typed one, turned
// into event fields by the backend. A second press while a start or stop is under way is
// ignored; a recording that is not sent is deleted.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <memory>

#include "app/meetings/recclock.h"
#include "platform/audiocapture.h"

class VoiceCreateState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(double level READ level NOTIFY changed)
    Q_PROPERTY(int secs READ secs NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)

public:
    static constexpr int kMaxSecs = 30;
    static constexpr qint64 kLevelMs = 120;

    explicit VoiceCreateState(QObject *parent = nullptr);
    ~VoiceCreateState() override;

    QString phase() const { return m_phase; }
    QString error() const { return m_error; }
    double level() const { return m_level; }
    int secs() const { return m_secs; }
    QString status() const;
    QString path() const { return m_path; }

    // Replaced by tests.
    RecClock *clock = nullptr;

    QCoro::Task<> toggleRec();
    QCoro::Task<> stopRec();
    QCoro::Task<> sendText(QString text);

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void typed(const QString &text);

signals:
    void changed();
    // The backend understood the sentence: {event, heard}.
    void done(QVariantMap result);

private:
    QCoro::Task<> send(bool voice, QString text);
    void stopTimers();
    RecClock *clk() const { return clock ? clock : &RecClock::i(); }
    std::unique_ptr<plat::AudioRecorder> m_audio;
    QString m_phase = QStringLiteral("idle");
    QString m_error;
    QString m_path;
    double m_level = 0;
    int m_secs = 0;
    bool m_switching = false;  // a start or stop is under way
    ClockTimer m_second, m_levelTimer;
};
