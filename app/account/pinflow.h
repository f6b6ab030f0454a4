#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <memory>

// The PIN set-up, change and removal screen's state: its steps and what each entry does.
class PinFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PinMode mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(QString screenTitle READ screenTitle NOTIFY changed)
    Q_PROPERTY(QString padTitle READ padTitle NOTIFY changed)
    Q_PROPERTY(QString padSubtitle READ padSubtitle NOTIFY changed)

public:
    enum PinMode { Setup, Change, Off };
    Q_ENUM(PinMode)

    explicit PinFlow(QObject *parent = nullptr);
    ~PinFlow() override;

    PinMode mode() const { return m_mode; }
    void setMode(PinMode mode);
    QString step() const { return m_step; }
    QString screenTitle() const;
    QString padTitle() const;
    QString padSubtitle() const;

    // A complete entry of six digits: an error text for the pad, or nothing.
    QCoro::Task<QString> done(QString pin);
    Q_INVOKABLE QCoro::QmlTask submit(const QString &pin) { return done(pin); }

signals:
    void changed();
    // The mode's change was made; the screen closes with true.
    void finished();

private:
    void go(const QString &step);

    PinMode m_mode = Setup;
    QString m_step = QStringLiteral("create");
    QString m_first;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
