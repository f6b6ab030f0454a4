#pragma once
#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantMap>

// The backend's summary of a session, and how many parts of the recording it had to leave out.
// It has its own signal: a reload that leaves it as it was rebuilds nothing of the summary tab.
class SessionSummary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session page")
    Q_PROPERTY(QVariantMap content READ content NOTIFY changed)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(int partialCount READ partialCount NOTIFY changed)

public:
    using QObject::QObject;

    QVariantMap content() const;
    bool present() const { return m_value.typeId() == QMetaType::QVariantMap; }
    // -1: the summary is whole.
    int partialCount() const { return m_partial; }
    // The reply's summary member as it came, for the export.
    QVariant value() const { return m_value; }

    // Takes the page's reply in: its summary, and the session's error that counts missing parts.
    void adopt(const QVariantMap &page);

signals:
    void changed();

private:
    QVariant m_value;
    int m_partial = -1;
    bool m_adopted = false;
};
