#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>
#include <memory>

// Questions about one session and the backend's answer: the newest question's answer is shown,
// a failure beside the answer before it.
class SessionQuestions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session page")
    // {answer, t}: the answer and the time mark it refers to.
    Q_PROPERTY(QVariantMap answer READ answer NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool asking READ asking NOTIFY changed)

public:
    using QObject::QObject;
    ~SessionQuestions() override;

    void setSessionId(const QString &id) { m_id = id; }
    QVariantMap answer() const { return m_answer; }
    QString error() const { return m_error; }
    bool asking() const { return m_asking > 0; }

    QCoro::Task<> askQuestion(QString q);
    // Handed to the ask button, which waits on it; it reports its own failure.
    Q_INVOKABLE QCoro::QmlTask ask(const QString &q);

signals:
    void changed();

private:
    QString m_id;
    QVariantMap m_answer;
    QString m_error;
    int m_asking = 0;
    // Overlapping questions: only the newest one applies its reply.
    quint64 m_gen = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
