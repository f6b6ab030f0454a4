#pragma once
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

// The session's own fields as the page shows them, read from the reply here alone: its title
// (the one it was opened with until it is loaded), its status, the line below the title, whether
// the user may only view it and whether its recording is gone.
class SessionHeader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session page")
    Q_PROPERTY(QString openTitle READ openTitle WRITE setOpenTitle NOTIFY changed)
    Q_PROPERTY(QVariantMap session READ session NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString head READ head NOTIFY changed)
    Q_PROPERTY(bool viewer READ viewer NOTIFY changed)
    Q_PROPERTY(bool audioExpired READ audioExpired NOTIFY changed)

public:
    using QObject::QObject;

    QString openTitle() const { return m_openTitle; }
    void setOpenTitle(const QString &t);
    // The session record; empty until a page was adopted.
    QVariantMap session() const { return m_session; }
    QString title() const;
    QString status() const;
    // Source, speaker and length, as the status line shows them.
    QString head() const;
    bool viewer() const { return m_viewer; }
    bool audioExpired() const { return m_audioExpired; }

    // Takes the page's reply in: its session, the user's access and the recording's expiry.
    void adopt(const QVariantMap &page);

signals:
    void changed();

private:
    QString m_openTitle;
    QVariantMap m_session;
    bool m_viewer = false;
    bool m_audioExpired = false;
};
