#pragma once
// The document panel of one event, or of the stand-alone documents: the list, the delivery
// audience, uploads one file after another, link imports with the cloud-drive connection,
// and deletion.
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "app/core/json.h"

class EventDocsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant eventId READ eventId WRITE setEventId NOTIFY changed)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY changed)
    Q_PROPERTY(QVariantList docs READ docs NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(QString busyText READ busyText NOTIFY changed)
    // The Drive page is open in the system browser and the connection waits for it.
    Q_PROPERTY(bool browserWaiting READ browserWaiting NOTIFY changed)
    Q_PROPERTY(QString audience READ audience WRITE setAudience NOTIFY changed)
    Q_PROPERTY(QString emails READ emails WRITE setEmails NOTIFY changed)

public:
    // The audience record of an upload or an import: {everyone: true}, {emails}, or {}.
    struct Audience {
        json::Body body = json::Body::object();
        QVariantMap opts;
    };

    explicit EventDocsState(QObject *parent = nullptr);
    ~EventDocsState() override;

    QVariant eventId() const { return m_eventId; }
    void setEventId(const QVariant &id);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool r);
    QVariantList docs() const { return m_docs.value_or(QVariantList{}); }
    bool loaded() const { return m_docs.has_value(); }
    QString loadError() const { return m_loadError; }
    QString busyText() const { return m_busy; }
    QString audience() const { return m_audience; }
    void setAudience(const QString &a);
    QString emails() const { return m_emails; }
    void setEmails(const QString &e);

    // The record for the current audience; nothing (after the error toast) for "people"
    // without any address.
    std::optional<Audience> rec() const;
    // The delivery toast for an upload or import reply.
    void told(const QVariant &reply);

    QCoro::Task<> reload();
    // Sends each file in turn; files that cannot be read (gone, not on this machine, a name
    // the system cannot hand over) are named in one message at the end, after `unsent`.
    QCoro::Task<> uploadFiles(QStringList files, QStringList unsent = {});
    QCoro::Task<> importDoc(QString link, bool retried = false);
    QCoro::Task<bool> connectGoogle();
    QCoro::Task<> deleteDoc(QVariantMap record);

    Q_INVOKABLE void load();
    // Opens the open-file dialog and uploads what was picked.
    Q_INVOKABLE void upload();
    // The link dialog's answer: nothing for an empty text; a refused scheme is reported.
    Q_INVOKABLE void importLink(const QString &text);
    // After the confirmation of the view.
    Q_INVOKABLE void remove(const QVariantMap &record);
    // The cloud-drive dialog's answer.
    Q_INVOKABLE void answerConnect(bool connect);
    Q_INVOKABLE void cancelConnect();
    bool browserWaiting() const { return m_browserWaiting; }

signals:
    void changed();
    // After every successful load, with the number of documents.
    void counted(int n);
    // The cloud-drive dialog is to be shown; the view answers with answerConnect().
    void connectAsked();
    void connectAnswered(bool connect);
    // A link from the dialog was refused or could not be imported: the view gives the dialog
    // back with the address and the reason, so nothing typed is lost.
    void linkRefused(const QString &link, const QString &message);

private:
    QCoro::Task<> pickAndUpload();
    void setBusy(const QString &text);

    QVariant m_eventId;
    bool m_readOnly = false;
    std::optional<QVariantList> m_docs;
    QString m_loadError;
    QString m_busy;
    QString m_audience = QStringLiteral("none");
    QString m_emails;
    quint64 m_generation = 0;
    bool m_asking = false;
    bool m_browserWaiting = false;
    std::optional<bool> m_answer;
};
