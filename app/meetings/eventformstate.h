#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <memory>

#include "app/core/json.h"

// The event form: creates an event or edits one. What the opener gave is set once before
// start(); the text fields stay in the view and are handed to save().
class EventFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap event READ event WRITE setEvent NOTIFY setUp)
    Q_PROPERTY(QVariantMap prefill READ prefill WRITE setPrefill NOTIFY setUp)
    Q_PROPERTY(bool editing READ editing NOTIFY setUp)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString name READ initialName NOTIFY setUp)
    Q_PROPERTY(QString venue READ initialVenue NOTIFY setUp)
    Q_PROPERTY(QString tag READ initialTag NOTIFY setUp)
    Q_PROPERTY(bool hasDate READ hasDate NOTIFY dateChanged)
    // The day the date picker opens on, as {year, month, day}.
    Q_PROPERTY(QVariantMap day READ day NOTIFY dateChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY dateChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit EventFormState(QObject *parent = nullptr);
    ~EventFormState() override;

    QVariantMap event() const { return m_event; }
    void setEvent(const QVariantMap &e);
    QVariantMap prefill() const { return m_prefill; }
    void setPrefill(const QVariantMap &p);
    bool editing() const { return !m_event.isEmpty(); }
    QString kind() const { return m_kind; }
    void setKind(const QString &k);
    QString initialName() const;
    QString initialVenue() const;
    QString initialTag() const;
    bool hasDate() const { return m_date.isValid(); }
    QVariantMap day() const;
    QString dateText() const;
    QString error() const { return m_error; }
    bool saving() const { return m_saving; }

    // Takes what the opener set: first kind, the first date.
    Q_INVOKABLE void start();
    Q_INVOKABLE void pickDay(const QVariant &day);
    // The date the form holds (invalid: none); the body is built from it.
    QDateTime date() const { return m_date; }

    // The first date of the form: the edited event's own date (time kept), a prefill's day at
    // 12:00 local, or now for a new form whose prefill holds no date (absent, null or empty);
    // invalid when there is none.
    static QDateTime initialDate(const QVariantMap &event, const QVariantMap &prefill, const QDateTime &now);
    // The request body, members in the order the backend expects.
    static json::Body body(const QString &name, const QString &venue, const QString &tag, const QDateTime &date,
                           const QString &kind);

    QCoro::Task<bool> submit(QString name, QString venue, QString tag);
    // Never throws: failures end in `error`.
    Q_INVOKABLE QCoro::QmlTask save(const QString &name, const QString &venue, const QString &tag) {
        return submit(name, venue, tag);
    }

signals:
    void setUp();
    void kindChanged();
    void dateChanged();
    void errorChanged();
    void savingChanged();
    // After a successful save: the event the backend returned.
    void saved(const QVariantMap &event);

private:
    const QVariantMap &source() const { return m_event.isEmpty() ? m_prefill : m_event; }
    QVariantMap m_event, m_prefill;
    QString m_kind = QStringLiteral("EVENT");
    QDateTime m_date;
    QString m_error;
    bool m_saving = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
