#pragma once
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <memory>
#include <optional>

// An audio file going into a session: what the page shows while it is sent.
class SessionUpload : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session page")
    // Empty while nothing is sent.
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)

public:
    using QObject::QObject;
    ~SessionUpload() override;

    QString label() const { return m_label.value_or(QString()); }
    double fraction() const { return m_fraction; }
    bool sending() const { return m_label.has_value(); }

    // Sends the file into the session with its progress shown until it ends, either way;
    // throws what the upload threw.
    QCoro::Task<> send(QString sessionId, QString path, QString name);

signals:
    void changed();

private:
    void show(double fraction);
    void clear();

    std::optional<QString> m_label;
    double m_fraction = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
