#pragma once
#include "app/core/textcap.h"
// The preview page of one document: how it is shown follows from its kind. PDFs are fetched
// into a private temporary folder first (the PDF view reads local files only). Builds without
// the PDF view hand that copy to the system's default PDF program instead.
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class DocPreviewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap record READ record WRITE setRecord NOTIFY changed)
    Q_PROPERTY(bool secure READ secure NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString url READ url NOTIFY changed)
    Q_PROPERTY(QString sourceUrl READ sourceUrl NOTIFY changed)
    Q_PROPERTY(QString officeUrl READ officeUrl NOTIFY changed)
    Q_PROPERTY(QString downloadUrl READ downloadUrl NOTIFY changed)
    Q_PROPERTY(QUrl localFile READ localFile NOTIFY changed)
    Q_PROPERTY(bool fetching READ fetching NOTIFY changed)
    Q_PROPERTY(bool fetchFailed READ fetchFailed NOTIFY changed)
    // Pages the view may show: the checked document's page count.
    Q_PROPERTY(int pages READ pages NOTIFY changed)
    // Each page's size in points, as the check read them (QSizeF).
    Q_PROPERTY(QVariantList pageSizes READ pageSizes NOTIFY changed)
    // PDFs go to the system's default program (the build has no PDF view).
    Q_PROPERTY(bool systemViewer READ systemViewer CONSTANT)
    // The default program was asked to open the copy: it took it, or there is none.
    Q_PROPERTY(bool openedOutside READ openedOutside NOTIFY changed)
    Q_PROPERTY(bool openFailed READ openFailed NOTIFY changed)

public:
    static constexpr qint64 kMaxPdfBytes = 512ll * 1024 * 1024;
    static constexpr std::chrono::milliseconds kPdfTimeout{300000};

    explicit DocPreviewState(QObject *parent = nullptr);
    ~DocPreviewState() override;

    QVariantMap record() const { return m_record; }
    void setRecord(const QVariantMap &r);
    // viewOnly, or no file address: the protected view instead.
    bool secure() const;
    QString kind() const;
    // As shown: bidirectional controls taken out.
    QString name() const { return shownFileName(m_record.value(QStringLiteral("name")).toString()); }
    QString url() const { return m_url; }
    // The address it was imported from, only when it is a web address (it comes from
    // another user and is opened in the browser).
    QString sourceUrl() const;
    QString officeUrl() const;
    QString downloadUrl() const;
    QUrl localFile() const { return m_local; }
    bool fetching() const { return m_fetching; }
    bool fetchFailed() const { return m_failed; }
    int pages() const { return m_pages; }
    QVariantList pageSizes() const { return m_pageSizes; }
    bool systemViewer() const { return m_system; }
    bool openedOutside() const { return m_openedOutside; }
    bool openFailed() const { return m_openFailed; }

    // Where PDFs are shown: always the default program in a build without the PDF view; the
    // other build's tests switch to it to check that path. Read when a page is made.
    static bool systemViewers();
    static void setSystemViewers(bool on);

    QCoro::Task<> fetchPdf();
    Q_INVOKABLE void start();
    Q_INVOKABLE void openExternal(const QString &address) const;
    // A link inside the document: only web addresses, and only once the user has confirmed
    // the address they are shown (linkConfirmed); every other link does nothing.
    Q_INVOKABLE void followLink(const QUrl &link);
    Q_INVOKABLE void linkConfirmed(const QString &address, bool yes) const;
    // The copy in the default program once more (fetched again when it is gone).
    Q_INVOKABLE void openAgain();

signals:
    void changed();
    // Asks the view to confirm the address before it is opened.
    void confirmLink(const QString &address);

private:
    QCoro::Task<> openOutside();

    QVariantMap m_record;
    QString m_url;
    QUrl m_local;
    bool m_fetching = false;
    bool m_failed = false;
    bool m_started = false;
    int m_pages = 0;
    QVariantList m_pageSizes;
    bool m_system = systemViewers();
    bool m_openedOutside = false;
    bool m_openFailed = false;
    std::unique_ptr<QTemporaryDir> m_dir;
};
