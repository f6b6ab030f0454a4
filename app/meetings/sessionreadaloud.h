#pragma once
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "app/meetings/sessionplayer.h"

class SessionPlayback;

// The spoken summary of a session: asked of the backend, waited for while it is made, then
// played in a player of its own; the recording pauses while it speaks. Pressed again, it
// pauses and resumes without asking the backend.
class SessionReadAloud : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session page")
    // "" (not asked), "preparing", "ready".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)

public:
    using ms = std::chrono::milliseconds;
    static constexpr int kChecks = 90;
    static constexpr ms kGap{2000};

    explicit SessionReadAloud(SessionPlayback *recording, QObject *parent = nullptr);
    ~SessionReadAloud() override;

    void setSessionId(const QString &id) { m_id = id; }
    QString state() const { return m_state; }
    bool playing() const { return m_playing; }
    SessionPlayer *player() const { return m_player; }

    // Waits between checks; tests replace it so they need not wait.
    std::function<QCoro::Task<>(ms)> sleeper;

    QCoro::Task<> listen();
    Q_INVOKABLE void toggle();

signals:
    void changed();

private:
    SessionPlayback *m_recording;
    QString m_id;
    QPointer<SessionPlayer> m_player;
    QString m_state;
    bool m_playing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
